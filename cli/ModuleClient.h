#pragma once

#include "DeviceValues.h"
#include "RegisterMaster.h"

#include <array>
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

    bool isEmpty() const;
};

inline bool operator==(const ModuleSettingsRecord& a, const ModuleSettingsRecord& b) {
    return a.address == b.address && a.baudCode == b.baudCode && a.stopBits == b.stopBits &&
           a.parity == b.parity && a.inputType == b.inputType && a.offset == b.offset;
}

// The module's quantities over a register master: each read or write names a
// quantity, the register map and the scaling come from DeviceValues.
class ModuleClient {
public:
    explicit ModuleClient(RegisterMaster& master) : master_(master) {}
    RegisterMaster& master() { return master_; }

    MasterResult<uint16_t> readRegister(uint16_t reg);
    MasterResult<uint16_t> readId();
    MasterResult<int> readAddress();
    // The code the module holds; the rate is DeviceValues::BaudRateOfCode.
    MasterResult<uint8_t> readBaudCode();
    MasterResult<uint8_t> readStopBitsCode();
    MasterResult<uint8_t> readParityCode();
    MasterResult<DeviceValues::Temperature> readDeviceTemperature();
    // channel 1..6, or 0 for all six in one request.
    MasterResult<QVector<DeviceValues::Temperature>> readTemperatures(int channel, bool hundredths);
    MasterResult<QVector<uint8_t>> readInputTypes(int channel);
    MasterResult<QVector<int16_t>> readOffsets(int channel);

    // Everything a profile holds, read in full; the first failure ends it.
    MasterResult<ModuleSettingsRecord> readSettings();

private:
    RegisterMaster& master_;
};
