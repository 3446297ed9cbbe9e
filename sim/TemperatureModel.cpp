#include "TemperatureModel.h"

#include <cmath>

TemperatureModel::TemperatureModel()
    // A room, a warmer spot, a cooler one, a hot water loop, an oven and a
    // freezer: signs and magnitudes a commissioning engineer meets.
    : channels_{{{2534, 40, 90000, 0.0},
                 {2610, 25, 120000, 1.0},
                 {2187, 30, 75000, 2.0},
                 {6550, 80, 150000, 3.0},
                 {18025, 150, 200000, 4.0},
                 {-1830, 20, 110000, 5.0}}},
      device_{2860, 30, 180000, 0.5} {}

int32_t TemperatureModel::driftAt(const Drift& d, uint32_t elapsedMs) {
    const double turn =
        2.0 * M_PI * static_cast<double>(elapsedMs % d.periodMs) / static_cast<double>(d.periodMs);
    return d.baseHundredths +
           static_cast<int32_t>(std::lround(d.amplitudeHundredths * std::sin(turn + d.phase)));
}

int32_t TemperatureModel::channelHundredths(int ch, uint32_t elapsedMs) const {
    return (pinned_[ch] ? *pinned_[ch] : driftAt(channels_[ch], elapsedMs)) + bias_[ch];
}

int16_t TemperatureModel::deviceTenths(uint32_t elapsedMs) const {
    if (pinnedDevice_) {
        return *pinnedDevice_;
    }
    return static_cast<int16_t>(std::lround(driftAt(device_, elapsedMs) / 10.0));
}
