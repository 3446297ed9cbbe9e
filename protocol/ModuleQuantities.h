#pragma once

#include "Registers.h"

#include <array>
#include <cstdint>

// The module's quantities once: where each lives in the register map, how a
// write to it is checked, its codes and their names, its resolution. The
// window's lists, the command line's values and the simulator's range checks
// and exception replies all read this table.
namespace ModuleQuantities {

enum class Access { Read, ReadWrite, Write };

// A code a register holds and its name as the window's list shows it.
struct Code {
    uint8_t code;
    const char* name;
};

// Baud-rate codes are positions in this list.
constexpr std::array<Code, kDeviceBaudCount> kBaudCodes{{
    {0, "300"},
    {1, "600"},
    {2, "1200"},
    {3, "2400"},
    {4, "4800"},
    {5, "9600"},
    {6, "19200"},
    {7, "38400"},
    {8, "43000"},
    {9, "56000"},
    {10, "57600"},
    {11, "115200"},
}};
constexpr std::array<Code, kDeviceStopBitCount> kStopBitCodes{{{0, "1.0"}, {1, "1.5"}, {2, "2.0"}}};
constexpr std::array<Code, kDeviceParityCount> kParityCodes{{{0, "NONE"}, {1, "ODD"}, {2, "EVEN"}}};
// Resistance thermometers take 0x00..0x0A, thermocouples 0x10..0x17; the
// module has no types at 0x0B..0x0F. The window's list is in this order.
constexpr std::array<Code, kInputTypeCount> kInputTypeCodes{{
    {0x00, "PT100"}, {0x01, "PT1000"}, {0x02, "PT10"},  {0x03, "PT500"}, {0x04, "PT800"},
    {0x05, "CU10"},  {0x06, "CU50"},   {0x07, "CU100"}, {0x08, "BA1"},   {0x09, "BA2"},
    {0x0A, "G53"},   {0x10, "K"},      {0x11, "J"},     {0x12, "R"},     {0x13, "S"},
    {0x14, "T"},     {0x15, "E"},      {0x16, "B"},     {0x17, "N"},
}};

struct Quantity {
    const char* name;
    uint16_t first;   // its (first channel's) register
    uint8_t width;    // registers per value: 2 for a 32-bit reading
    uint8_t channels; // 1, or 6 for a value per channel
    Access access;
    int32_t min; // a write keeps min..max (signed for the offset)
    int32_t max;
    uint8_t decimals;  // 1 tenths, 2 hundredths of a degree, 0 a plain number
    const Code* codes; // the codes a write may carry, or none
    uint8_t codeCount;

    uint16_t registerCount() const { return static_cast<uint16_t>(width * channels); }
    bool holds(uint16_t reg) const { return reg >= first && reg < first + registerCount(); }
    // Whether a write of this value is taken (in range and, for a code, known).
    bool accepts(uint16_t value) const;
};

constexpr Quantity kStopBits{
    "stop bits",          REG_STOP_BITS,      1, 1, Access::ReadWrite, 0, 2, 0,
    kStopBitCodes.data(), kDeviceStopBitCount};
constexpr Quantity kParity{
    "parity",          REG_PARITY, 1, 1, Access::ReadWrite, 0, 2, 0, kParityCodes.data(),
    kDeviceParityCount};
// 0 is the address every module hears, 255 none takes.
constexpr Quantity kStationAddress{
    "station address", REG_STATION_ADDR, 1, 1, Access::ReadWrite, 1, 254, 0, nullptr, 0};
constexpr Quantity kBaud{
    "baud", REG_BAUD, 1, 1, Access::ReadWrite, 0, 11, 0, kBaudCodes.data(), kDeviceBaudCount};
constexpr Quantity kDeviceTemperature{
    "device temperature", REG_DEVICE_TEMP, 1, 1, Access::Read, INT16_MIN, INT16_MAX, 1, nullptr, 0};
constexpr Quantity kDeviceId{"id", REG_DEVICE_ID, 1, 1, Access::Read, 0, UINT16_MAX, 0, nullptr, 0};
// Only the restart code restarts the module.
constexpr Quantity kRestart{"restart",    REG_RESTART,  1, 1,       Access::Write,
                            RESTART_CODE, RESTART_CODE, 0, nullptr, 0};
constexpr Quantity kTemperatureTenths{"temperature", REG_TEMP_0_1, 1, kChannelCount, Access::Read,
                                      INT16_MIN,     INT16_MAX,    1, nullptr,       0};
constexpr Quantity kInputType{"input type",           REG_INPUT_TYPE, 1,    kChannelCount,
                              Access::ReadWrite,      0x00,           0x17, 0,
                              kInputTypeCodes.data(), kInputTypeCount};
constexpr Quantity kTemperatureHundredths{
    "temperature", REG_TEMP_0_01, 2, kChannelCount, Access::Read,
    INT32_MIN,     INT32_MAX,     2, nullptr,       0};
// Signed tenths of a degree: -12.8 to 12.7.
constexpr Quantity kOffset{"offset", REG_OFFSET, 1, kChannelCount, Access::ReadWrite,
                           -128,     127,        1, nullptr,       0};

constexpr std::array<const Quantity*, 11> kAll{
    &kStopBits, &kParity,  &kStationAddress,    &kBaud,      &kDeviceTemperature,
    &kDeviceId, &kRestart, &kTemperatureTenths, &kInputType, &kTemperatureHundredths,
    &kOffset,
};

// The quantity one of whose registers this is; nullptr where the map has none.
const Quantity* At(uint16_t reg);

} // namespace ModuleQuantities
