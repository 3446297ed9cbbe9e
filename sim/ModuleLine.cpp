/*
 * Translates between the module's register codes and real line settings, and derives from a speed
 * how long a silence ends a frame.
 */
#include "ModuleLine.h"

#include "Registers.h"
#include "SimulatedModule.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kMinQuietGapMs = 5;
}

std::optional<uint8_t> ModuleBaudCode(int baud) {
    const QStringList entries = DeviceBaudEntries();
    for (int code = 0; code < entries.size(); ++code) {
        if (entries[code].toInt() == baud) {
            return static_cast<uint8_t>(code);
        }
    }
    return std::nullopt;
}

int ModuleBaud(uint8_t code) {
    const QStringList entries = DeviceBaudEntries();
    // A code past the table gives 0, which QuietGapMs answers with its minimum.
    return code < entries.size() ? entries[code].toInt() : 0;
}

LineSettings ModuleLineSettings(const SimulatedModule& module) {
    LineSettings line;
    line.baud = ModuleBaud(module.baudCode());
    line.stopBits = module.stopBitsCode() == 0 ? 1 : 2;
    static constexpr char kParity[] = {'N', 'O', 'E'};
    // Codes above 2 are served as even.
    line.parity = kParity[std::min<int>(module.parityCode(), 2)];
    return line;
}

int QuietGapMs(int baud) {
    if (baud <= 0) {
        return kMinQuietGapMs;
    }
    // At 2400 bit/s this is 38500 / 2400 = 16.04, rounded up to 17 ms; at 9600 it gives 5.
    const int gap = static_cast<int>(std::ceil(3.5 * 11.0 * 1000.0 / baud));
    return std::max(gap, kMinQuietGapMs);
}
