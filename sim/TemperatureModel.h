#pragma once

#include <array>
#include <cstdint>
#include <optional>

// What the module's sensors measure, before the offset: six channels in
// hundredths of a degree and the module's own (cold-junction) temperature in
// tenths. Each reading drifts slowly around a base value as a function of the
// elapsed time, so a fixed time gives fixed readings; a pinned value stops the
// drift. A channel's bias is the error of its sensor: added to whatever the
// channel would read, drifting or pinned, for the module's offset to correct.
class TemperatureModel {
public:
    static constexpr int kChannels = 6;

    TemperatureModel();

    int32_t channelHundredths(int ch, uint32_t elapsedMs) const;
    int16_t deviceTenths(uint32_t elapsedMs) const;

    void pinChannel(int ch, int32_t hundredths) { pinned_[ch] = hundredths; }
    void unpinChannel(int ch) { pinned_[ch].reset(); }
    void pinDevice(int16_t tenths) { pinnedDevice_ = tenths; }
    void setBias(int ch, int32_t hundredths) { bias_[ch] = hundredths; }
    int32_t bias(int ch) const { return bias_[ch]; }

private:
    struct Drift {
        int32_t baseHundredths;
        int32_t amplitudeHundredths;
        uint32_t periodMs;
        double phase;
    };
    static int32_t driftAt(const Drift& d, uint32_t elapsedMs);

    std::array<Drift, kChannels> channels_;
    Drift device_;
    std::array<std::optional<int32_t>, kChannels> pinned_;
    std::optional<int16_t> pinnedDevice_;
    std::array<int32_t, kChannels> bias_{};
};
