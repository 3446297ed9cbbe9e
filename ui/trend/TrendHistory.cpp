#include "TrendHistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool TrendSample::isValue(int ch) const {
    return !std::isnan(values[static_cast<size_t>(ch)]);
}

TrendHistory::TrendHistory(int capacity) : ring_(static_cast<size_t>(std::max(capacity, 1))) {}

namespace {

bool IsFailure(const TrendSample& s) {
    return !s.isBreak() && s.outcome != ReplyOutcome::Decoded;
}

} // namespace

void TrendHistory::append(TrendSample sample) {
    if (size_ > 0)
        sample.msecsSinceEpoch = std::max(sample.msecsSinceEpoch, latest().msecsSinceEpoch);
    if (size_ == 0 || latest().isBreak() || sample.isBreak())
        sample.followsPrevious = false;
    if (sample.isBreak())
        sample.values.fill(std::numeric_limits<double>::quiet_NaN());
    const int cap = capacity();
    failed_ += IsFailure(sample) ? 1 : 0;
    breaks_ += sample.isBreak() ? 1 : 0;
    if (size_ < cap) {
        ring_[static_cast<size_t>((head_ + size_) % cap)] = sample;
        ++size_;
    } else {
        // The oldest is dropped, and with it its failure or break, if it was one.
        TrendSample& oldest = ring_[static_cast<size_t>(head_)];
        failed_ -= IsFailure(oldest) ? 1 : 0;
        breaks_ -= oldest.isBreak() ? 1 : 0;
        oldest = sample;
        head_ = (head_ + 1) % cap;
        // The new oldest has nothing before it to follow.
        ring_[static_cast<size_t>(head_)].followsPrevious = false;
    }
}

void TrendHistory::clear() {
    head_ = 0;
    size_ = 0;
    failed_ = 0;
    breaks_ = 0;
}

const TrendSample& TrendHistory::at(int index) const {
    // No division: the redraw walks a day of samples twice per channel.
    int slot = head_ + index;
    if (slot >= capacity())
        slot -= capacity();
    return ring_[static_cast<size_t>(slot)];
}

TrendRange TrendHistory::rangeBetween(qint64 fromMsecs, qint64 toMsecs) const {
    // Time stamps never go down, so both ends are found by bisection.
    auto lowerBound = [this](qint64 t) {
        int lo = 0;
        int hi = size_;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (at(mid).msecsSinceEpoch < t)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    if (toMsecs < fromMsecs)
        return {};
    const int first = lowerBound(fromMsecs);
    const int last =
        toMsecs == std::numeric_limits<qint64>::max() ? size_ : lowerBound(toMsecs + 1);
    return {first, std::max(first, last)};
}

TrendChannelStats TrendHistory::stats(int channel, TrendRange range) const {
    return statsOfAll(range)[static_cast<size_t>(channel)];
}

std::array<TrendChannelStats, kTrendChannels> TrendHistory::statsOfAll(TrendRange range) const {
    std::array<TrendChannelStats, kTrendChannels> result{};
    if (range.isEmpty())
        return result;
    std::array<double, kTrendChannels> sum{};
    for (int i = range.first; i < range.last; ++i) {
        const TrendSample& sample = at(i);
        for (size_t ch = 0; ch < size_t(kTrendChannels); ++ch) {
            const double v = sample.values[ch];
            if (std::isnan(v))
                continue;
            TrendChannelStats& r = result[ch];
            r.decimals = std::max(r.decimals, static_cast<int>(sample.decimals));
            if (r.count == 0) {
                r.minimum = v;
                r.maximum = v;
            } else {
                r.minimum = std::min(r.minimum, v);
                r.maximum = std::max(r.maximum, v);
            }
            sum[ch] += v;
            ++r.count;
        }
    }
    // A break is no reading: the latest is the tick before it, if the range has one.
    int latest = range.last - 1;
    while (latest > range.first && at(latest).isBreak())
        --latest;
    for (size_t ch = 0; ch < size_t(kTrendChannels); ++ch) {
        if (result[ch].count > 0)
            result[ch].mean = sum[ch] / result[ch].count;
        result[ch].latest = &at(latest);
    }
    return result;
}
