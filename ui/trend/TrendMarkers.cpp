#include "TrendMarkers.h"

#include <algorithm>
#include <limits>

int NearestTick(const TrendHistory& history, qint64 msecs) {
    const int after = history.rangeBetween(msecs, std::numeric_limits<qint64>::max()).first;
    int best = -1;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    // The first tick at or after the time and the last before it.
    for (int i = after; i < history.size(); ++i) {
        if (!history.at(i).isBreak()) {
            best = i;
            bestDistance = history.at(i).msecsSinceEpoch - msecs;
            break;
        }
    }
    for (int i = std::min(after, history.size()) - 1; i >= 0; --i) {
        if (history.at(i).isBreak())
            continue;
        if (msecs - history.at(i).msecsSinceEpoch <= bestDistance)
            best = i;
        break;
    }
    return best;
}

std::optional<double> TrendMarkerReport::delta(const TrendHistory& h, int ch) const {
    if (!a(h).isValue(ch) || !b(h).isValue(ch))
        return std::nullopt;
    return b(h).values[size_t(ch)] - a(h).values[size_t(ch)];
}

std::optional<TrendMarkerReport> MarkerReport(const TrendHistory& history, qint64 aMsecs,
                                              qint64 bMsecs) {
    const TrendRange atA = history.rangeBetween(aMsecs, aMsecs);
    const TrendRange atB = history.rangeBetween(bMsecs, bMsecs);
    if (atA.isEmpty() || atB.isEmpty())
        return std::nullopt;
    TrendMarkerReport report;
    // Several samples can share a time stamp (a clock set back): the tick among them.
    auto tickIn = [&](TrendRange r) {
        for (int i = r.first; i < r.last; ++i)
            if (!history.at(i).isBreak())
                return i;
        return -1;
    };
    report.indexA = tickIn(atA);
    report.indexB = tickIn(atB);
    if (report.indexA < 0 || report.indexB < 0)
        return std::nullopt;
    report.deltaMsecs = bMsecs - aMsecs;
    report.between = history.statsOfAll(
        history.rangeBetween(std::min(aMsecs, bMsecs), std::max(aMsecs, bMsecs)));
    return report;
}
