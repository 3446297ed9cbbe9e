/*
 * Thins trend samples to what a plot of a given pixel width can show: lines for runs of joined
 * readings, dots for lone ones and marks for broken ones. PointsForChannels walks the samples once
 * in time order and feeds one RunCutter per requested channel. A cutter gathers the current pixel
 * column in a Bucket, flushes it into the current run when the column changes, and moves the
 * finished run to the output in endRun. That call is also needed after the last sample, or the
 * last run is lost.
 */
#include "TrendDecimation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// As a y value it breaks the line between two runs, and marks a broken reading that has no earlier
// value to sit at.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

// The extremes of the readings of one run within one pixel column (or of a
// single reading at full resolution), with the order they were read in.
struct Bucket {
    int key = -1;
    QPointF lowest;
    QPointF highest;
    int lowestAt = 0;
    int highestAt = 0;
    bool empty = true;

    // Strict comparisons keep the earliest of equal readings, so a flat column has the same index
    // for both extremes and yields one point.
    void add(int index, qreal x, double v) {
        if (empty || v < lowest.y()) {
            lowest = QPointF(x, v);
            lowestAt = index;
        }
        if (empty || v > highest.y()) {
            highest = QPointF(x, v);
            highestAt = index;
        }
        empty = false;
    }

    // Emits the extremes in reading order, so the line does not step back in time: readings 20,
    // 25, 18 give 25, then 18.
    void flushInto(QList<QPointF>& points) {
        if (empty)
            return;
        if (lowestAt == highestAt) {
            points.append(lowest);
        } else if (lowestAt < highestAt) {
            points.append(lowest);
            points.append(highest);
        } else {
            points.append(highest);
            points.append(lowest);
        }
        empty = true;
    }
};

// Walks the samples once, cutting them into runs of joined readings.
class RunCutter {
public:
    RunCutter(TrendSeriesPoints& out, bool perColumn) : out_(out), perColumn_(perColumn) {}

    void reading(int index, int key, qreal x, double v, bool joinsPrevious) {
        if (!joinsPrevious)
            endRun();
        // Only the column ends here, not the run; the line goes on into the next bucket.
        if (!bucket_.empty && key != bucket_.key)
            bucket_.flushInto(run_);
        bucket_.key = key;
        bucket_.add(index, x, v);
        if (runLength_ == 0)
            first_ = QPointF(x, v);
        last_ = QPointF(x, v);
        ++runLength_;
    }

    void endRun() {
        if (runLength_ == 0)
            return;
        const int key = bucket_.key;
        bucket_.flushInto(run_);
        if (runLength_ == 1) {
            addLone(key, run_.first());
        } else {
            // A run is drawn from its first reading to its last, whatever its
            // columns' extremes are.
            if (run_.first() != first_)
                run_.prepend(first_);
            if (run_.last() != last_)
                run_.append(last_);
            // The gap point takes the x of the run that follows, so x does not decrease: runs
            // ending at x 2 and starting at x 5 are parted by (5, NaN).
            if (!out_.line.isEmpty())
                out_.line.append(QPointF(run_.first().x(), kGap));
            out_.line.append(run_);
        }
        run_.clear();
        runLength_ = 0;
    }

private:
    // Decimated, a column keeps its lowest and highest lone reading.
    void addLone(int key, QPointF p) {
        QList<QPointF>& lone = out_.lone;
        if (!perColumn_ || key != loneKey_) {
            loneKey_ = key;
            // An index rather than a pointer, since appending may move the list's storage.
            loneFirst_ = static_cast<int>(lone.size());
            lone.append(p);
            return;
        }
        const int inColumn = static_cast<int>(lone.size()) - loneFirst_;
        if (inColumn == 1) {
            // A second reading of the same height would add nothing to the dot already there.
            if (p.y() != lone[loneFirst_].y())
                lone.append(p);
            return;
        }
        // With two dots in the column the new one replaces an extreme or is dropped: to 20 and 25,
        // 22 changes nothing and 18 replaces 20. Replacing in place means the pair is not kept in
        // time order.
        QPointF& low = lone[loneFirst_].y() <= lone[loneFirst_ + 1].y() ? lone[loneFirst_]
                                                                        : lone[loneFirst_ + 1];
        QPointF& high = &low == &lone[loneFirst_] ? lone[loneFirst_ + 1] : lone[loneFirst_];
        if (p.y() < low.y())
            low = p;
        else if (p.y() > high.y())
            high = p;
    }

    TrendSeriesPoints& out_;
    const bool perColumn_;
    Bucket bucket_;
    QList<QPointF> run_;
    QPointF first_;
    QPointF last_;
    int runLength_ = 0;
    int loneKey_ = std::numeric_limits<int>::min(); // no column yet (-1 is the one before)
    int loneFirst_ = 0;
};

} // namespace

std::array<TrendSeriesPoints, kTrendChannels> PointsForChannels(const TrendHistory& history,
                                                                unsigned channels, TrendRange range,
                                                                qint64 fromMsecs, qint64 toMsecs,
                                                                int columns) {
    columns = std::max(columns, 1);
    // A column yields up to two line points per run, so thinning starts above two samples per
    // column: with 800 columns, 1600 samples are kept whole and 1601 are thinned.
    const bool perColumn = range.size() > 2 * columns && toMsecs > fromMsecs;
    // One sample more on either side, where there is one, lets the line run on to the plot's
    // edges.
    const int first = std::max(range.first - 1, 0);
    const int last = std::min(range.last + 1, history.size());

    std::array<TrendSeriesPoints, kTrendChannels> out;
    // The cutters hold references into out, which therefore has to outlive their last endRun.
    std::vector<RunCutter> cutters;
    cutters.reserve(kTrendChannels);
    std::array<int, kTrendChannels> held{};
    int heldCount = 0;
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        if (!((channels >> ch) & 1u))
            continue;
        out[size_t(ch)].line.reserve(perColumn ? 2 * columns + 8 : last - first);
        cutters.emplace_back(out[size_t(ch)], perColumn);
        // Links the cutter at position k to its channel: for channels 2 and 5, held begins 2, 5.
        // The per-channel state below is indexed by k, the output by channel.
        held[size_t(heldCount++)] = ch;
    }
    // One walk over the samples for all channels: a day is 5 MB of them.
    const double span = static_cast<double>(toMsecs - fromMsecs) + 1.0;
    // The added 1 keeps toMsecs inside the last column: from 0 to 999 with 100 columns, 999 falls
    // in column 99 instead of 100.
    std::array<bool, kTrendChannels> previousHasValue{};
    std::array<double, kTrendChannels> lastValue;
    lastValue.fill(kGap);
    std::array<int, kTrendChannels> brokenKey;
    brokenKey.fill(std::numeric_limits<int>::min());
    for (int i = first; i < last; ++i) {
        const TrendSample& s = history.at(i);
        // At full resolution each sample is a column of its own, so no reading is merged.
        int key = i;
        if (perColumn) {
            const double offset = static_cast<double>(s.msecsSinceEpoch - fromMsecs);
            // Samples before the view share key -1 and those after it share key columns, so they
            // do not mix with the first or last visible column.
            key = std::clamp(static_cast<int>(std::floor(offset * columns / span)), -1, columns);
        }
        const auto x = static_cast<qreal>(s.msecsSinceEpoch);
        for (int k = 0; k < heldCount; ++k) {
            const int ch = held[size_t(k)];
            const double v = s.values[static_cast<size_t>(ch)];
            if (std::isnan(v)) {
                cutters[size_t(k)].endRun();
                previousHasValue[size_t(k)] = false;
                // At most one mark per column, at the height of the channel's last value. A break
                // is no sensor error and leaves none.
                if (s.isBroken(ch) && !s.isBreak() && brokenKey[size_t(k)] != key) {
                    brokenKey[size_t(k)] = key;
                    out[size_t(ch)].broken.append(QPointF(x, lastValue[size_t(k)]));
                }
                continue;
            }
            lastValue[size_t(k)] = v;
            // Joined only if this channel had a value at the sample just before; a NaN on one
            // channel cuts its line and leaves the others whole.
            cutters[size_t(k)].reading(i, key, x, v,
                                       previousHasValue[size_t(k)] && s.followsPrevious);
            previousHasValue[size_t(k)] = true;
        }
    }
    for (RunCutter& cutter : cutters)
        cutter.endRun();
    return out;
}

TrendSeriesPoints PointsForColumns(const TrendHistory& history, int channel, TrendRange range,
                                   qint64 fromMsecs, qint64 toMsecs, int columns) {
    // The channel is both bit number and array index, so it must lie in 0 to 5.
    return std::move(PointsForChannels(history, 1u << channel, range, fromMsecs, toMsecs,
                                       columns)[static_cast<size_t>(channel)]);
}
