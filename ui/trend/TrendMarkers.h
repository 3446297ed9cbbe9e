#pragma once

#include "TrendHistory.h"

#include <optional>

// The nearest tick (not a break) to a time, within the history; -1 when the
// history holds no tick.
int NearestTick(const TrendHistory& history, qint64 msecs);

// What lies between the trend's two markers, each on a tick: both ticks, the
// time between them and per channel the statistics of the ticks from the
// earlier to the later one (both included).
struct TrendMarkerReport {
    int indexA = -1;
    int indexB = -1;
    qint64 deltaMsecs = 0; // B - A
    std::array<TrendChannelStats, kTrendChannels> between{};

    const TrendSample& a(const TrendHistory& h) const { return h.at(indexA); }
    const TrendSample& b(const TrendHistory& h) const { return h.at(indexB); }
    // B's value less A's, when both have one.
    std::optional<double> delta(const TrendHistory& h, int ch) const;
};

// Null unless both markers' times are ticks of the history.
std::optional<TrendMarkerReport> MarkerReport(const TrendHistory& history, qint64 aMsecs,
                                              qint64 bMsecs);
