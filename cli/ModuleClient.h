#pragma once

#include "DeviceValues.h"
#include "ModuleSettingsRecord.h"
#include "RegisterMaster.h"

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

    // The code registers read so far whose high byte was not 0 (it is shown
    // by its low byte alone), as warnings; they are forgotten here.
    QStringList takeHighByteNotes();

private:
    void noteHighByte(const QString& name, uint16_t raw);
    QStringList highBytes_;
    // A settings register's code (its low byte).
    MasterResult<uint8_t> readCode(uint16_t reg, const QString& name);
    RegisterMaster& master_;
};
