#include "TrendDecimation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

// Appends a gap unless the series already ends in one (or is empty).
void appendGap(QList<QPointF>& points, qreal x) {
    if (!points.isEmpty() && !std::isnan(points.last().y()))
        points.append(QPointF(x, kGap));
}

QList<QPointF> everySample(const TrendHistory& history, int channel, TrendRange range) {
    QList<QPointF> points;
    points.reserve(range.size());
    for (int i = range.first; i < range.last; ++i) {
        const TrendSample& s = history.at(i);
        const double v = s.values[static_cast<size_t>(channel)];
        const auto x = static_cast<qreal>(s.msecsSinceEpoch);
        if (std::isnan(v))
            appendGap(points, x);
        else
            points.append(QPointF(x, v));
    }
    return points;
}

// The extremes of one pixel column, with where they were read.
struct Column {
    bool hasSamples = false;
    bool hasValue = false;
    QPointF lowest;
    QPointF highest;
    int lowestAt = 0;
    int highestAt = 0;
    qreal lastX = 0;

    void add(int index, qreal x, double v) {
        hasSamples = true;
        lastX = x;
        if (std::isnan(v))
            return;
        if (!hasValue || v < lowest.y()) {
            lowest = QPointF(x, v);
            lowestAt = index;
        }
        if (!hasValue || v > highest.y()) {
            highest = QPointF(x, v);
            highestAt = index;
        }
        hasValue = true;
    }

    void flushInto(QList<QPointF>& points) const {
        if (!hasSamples)
            return;
        if (!hasValue) {
            appendGap(points, lastX);
            return;
        }
        if (lowestAt == highestAt) {
            points.append(lowest);
        } else if (lowestAt < highestAt) {
            points.append(lowest);
            points.append(highest);
        } else {
            points.append(highest);
            points.append(lowest);
        }
    }
};

} // namespace

QList<QPointF> DecimateForColumns(const TrendHistory& history, int channel, TrendRange range,
                                  qint64 fromMsecs, qint64 toMsecs, int columns) {
    columns = std::max(columns, 1);
    if (range.size() <= 2 * columns || toMsecs <= fromMsecs)
        return everySample(history, channel, range);

    QList<QPointF> points;
    points.reserve(2 * columns + 2);
    const double span = static_cast<double>(toMsecs - fromMsecs) + 1.0;
    Column column;
    int columnIndex = -1;
    for (int i = range.first; i < range.last; ++i) {
        const TrendSample& s = history.at(i);
        const double offset = static_cast<double>(s.msecsSinceEpoch - fromMsecs);
        const int c = std::clamp(static_cast<int>(offset * columns / span), 0, columns - 1);
        if (c != columnIndex) {
            column.flushInto(points);
            column = Column{};
            columnIndex = c;
        }
        column.add(i, static_cast<qreal>(s.msecsSinceEpoch),
                   s.values[static_cast<size_t>(channel)]);
    }
    column.flushInto(points);
    return points;
}
