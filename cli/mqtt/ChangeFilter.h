#pragma once

#include "WatchSample.h"

#include <QMap>
#include <chrono>

// Publishing on change: a station's sample goes out when one of its channels
// moved by at least the deadband since the last one that went out (a sensor
// broken or mended counts), when its status changed, or when the heartbeat
// is due; the rest is held back.
class ChangeFilter {
public:
    using Clock = std::chrono::steady_clock;
    ChangeFilter(double deadbandDegrees, std::chrono::milliseconds heartbeat)
        : deadband_(deadbandDegrees), heartbeat_(heartbeat) {}

    // True when the sample should be published; it then becomes the one
    // later samples are compared with.
    bool shouldPublish(const WatchSample& sample, Clock::time_point now);

private:
    struct Published {
        WatchSample sample;
        Clock::time_point at;
    };
    bool moved(const WatchSample& last, const WatchSample& now) const;

    double deadband_;
    std::chrono::milliseconds heartbeat_;
    QMap<int, Published> last_;
};
