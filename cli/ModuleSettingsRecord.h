#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The module's settings as one record: what a profile holds and what
// `dump` reads. A missing item is left out of a profile.
struct ModuleSettingsRecord {
    std::optional<int> address;
    std::optional<uint8_t> baudCode; // position in the module's list (DeviceValues::BaudRateOfCode)
    std::optional<uint8_t> stopBits; // code: 0 "1", 1 "1.5", 2 "2"
    std::optional<uint8_t> parity;   // code: 0 none, 1 odd, 2 even
    std::array<std::optional<uint8_t>, 6> inputType; // input-type code per channel
    std::array<std::optional<int16_t>, 6> offset;    // tenths per channel

    bool isEmpty() const {
        if (address || baudCode || stopBits || parity)
            return false;
        for (int i = 0; i < 6; ++i) {
            if (inputType[i] || offset[i])
                return false;
        }
        return true;
    }
};

inline bool operator==(const ModuleSettingsRecord& a, const ModuleSettingsRecord& b) {
    return a.address == b.address && a.baudCode == b.baudCode && a.stopBits == b.stopBits &&
           a.parity == b.parity && a.inputType == b.inputType && a.offset == b.offset;
}
