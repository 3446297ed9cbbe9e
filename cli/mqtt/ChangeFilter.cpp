/*
 * Decides for each station whether a sample goes out. The comparison is with the last sample
 * published, not the last one seen, so a slow drift adds up until it reaches the deadband.
 */
#include "ChangeFilter.h"

#include <cmath>

namespace {

// Tenths and hundredths as doubles: 25.3 - 25.2 is not quite 0.1.
constexpr double kRounding = 1e-9;

} // namespace

bool ChangeFilter::moved(const WatchSample& last, const WatchSample& now) const {
    if (last.status != now.status || last.temperatures.size() != now.temperatures.size())
        return true;
    for (qsizetype i = 0; i < now.temperatures.size(); ++i) {
        const DeviceValues::Temperature& a = last.temperatures.at(i);
        const DeviceValues::Temperature& b = now.temperatures.at(i);
        if (a.broken != b.broken)
            return true;
        if (!b.broken && std::fabs(b.degrees() - a.degrees()) + kRounding >= deadband_)
            return true;
    }
    return false;
}

bool ChangeFilter::shouldPublish(const WatchSample& sample, Clock::time_point now) {
    const auto it = last_.find(sample.station);
    // A first sample, a due heartbeat or a move each let it through; holding one back leaves last_
    // untouched.
    if (it != last_.end() && now - it->at < heartbeat_ && !moved(it->sample, sample))
        return false;
    last_.insert(sample.station, {sample, now});
    return true;
}
