#pragma once

#include "DeviceValues.h"
#include "FuzzCheck.h"
#include "ModuleSettingsRecord.h"

// What a profile or a plan accepted must keep to: every setting within what
// the module can be set to.
inline void CheckSettable(const ModuleSettingsRecord& s) {
    using namespace DeviceValues;
    if (s.address)
        FUZZ_CHECK(*s.address >= kStationMin && *s.address <= kStationMax);
    if (s.baudCode) {
        const auto rate = BaudRateOfCode(*s.baudCode);
        FUZZ_CHECK(rate && IsSettableBaudRate(*rate));
    }
    if (s.stopBits)
        FUZZ_CHECK(IsSettableStopBitsCode(*s.stopBits));
    if (s.parity)
        FUZZ_CHECK(ParityText(*s.parity).has_value());
    for (int i = 0; i < 6; ++i) {
        if (s.inputType[i])
            FUZZ_CHECK(InputTypeName(*s.inputType[i]).has_value());
        if (s.offset[i])
            FUZZ_CHECK(*s.offset[i] >= kOffsetMinTenths && *s.offset[i] <= kOffsetMaxTenths);
    }
}
