#pragma once

#include "ReplyDecoder.h"

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <vector>

constexpr int kTrendChannels = 6;

// Why reading stopped: a row of its own in the history, so no line is drawn
// across the time nothing was read and an export says what happened.
// PortLost: the device went away under the open port (the user did not close it).
enum class TrendBreak : uint8_t { None, Paused, PortClosed, WindowClosed, PortLost };

// One tick of the trend: when it asked, what came of it and the six readings.
// A reading that is not a number (a broken sensor, or no decoded reply at
// all) is NaN, so it can never be mistaken for a value. A break is no tick:
// no values, and only its time and reason count.
struct TrendSample {
    qint64 msecsSinceEpoch = 0;
    std::array<double, kTrendChannels> values{};
    ReplyOutcome outcome = ReplyOutcome::Decoded;
    uint8_t brokenMask = 0; // bit ch: the field showed "错误"
    uint8_t decimals = 1;   // digits after the point the fields showed (one resolution a reply)
    // The tick right after the one before it in one run of reading (no tick
    // missed, no break between): only then does a line join their values.
    bool followsPrevious = false;
    TrendBreak interruption = TrendBreak::None;

    bool isValue(int ch) const;
    bool isBroken(int ch) const { return (brokenMask >> ch) & 1u; }
    bool isBreak() const { return interruption != TrendBreak::None; }
};

// Latest, minimum, maximum and mean of one channel over a range of samples.
struct TrendChannelStats {
    int count = 0; // samples with a value
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
    int decimals = 0; // the most digits after the point among the values
    // The range's last tick (a break only when the range holds nothing else),
    // whatever it holds; null when the range is empty.
    const TrendSample* latest = nullptr;
};

// Index range [first, last) of the samples in the history.
struct TrendRange {
    int first = 0;
    int last = 0;
    bool isEmpty() const { return first >= last; }
    int size() const { return last - first; }
};

// The samples the trend has read, oldest first, in a ring of fixed capacity:
// once full, each new sample drops the oldest, so memory stays bounded however
// long the trend runs. No widgets; the window draws from it.
class TrendHistory {
public:
    // 24 hours at the shortest interval, 0.5 s.
    static constexpr int kDefaultCapacity = 2 * 24 * 60 * 60;

    explicit TrendHistory(int capacity = kDefaultCapacity);

    // Time stamps are kept in order: one earlier than the last (a clock set
    // back) is taken as the last one's. A sample after a break, or the first,
    // follows nothing.
    void append(TrendSample sample);
    void clear();

    int size() const { return size_; }
    int capacity() const { return static_cast<int>(ring_.size()); }
    bool isEmpty() const { return size_ == 0; }
    // Kept ticks whose outcome is not Decoded, and kept breaks; kept up to
    // date, as the status line asks on every tick and a full ring is a day.
    int failedCount() const { return failed_; }
    int breakCount() const { return breaks_; }
    int tickCount() const { return size_ - breaks_; }
    // index 0 is the oldest kept sample.
    const TrendSample& at(int index) const;
    const TrendSample& latest() const { return at(size_ - 1); }

    // The samples with from <= time <= to.
    TrendRange rangeBetween(qint64 fromMsecs, qint64 toMsecs) const;
    TrendRange all() const { return {0, size_}; }

    TrendChannelStats stats(int channel, TrendRange range) const;
    // All six at once, in one walk over the range.
    std::array<TrendChannelStats, kTrendChannels> statsOfAll(TrendRange range) const;

private:
    std::vector<TrendSample> ring_;
    int head_ = 0; // index of the oldest sample in ring_
    int size_ = 0;
    int failed_ = 0;
    int breaks_ = 0;
};
