#pragma once

#include "ModuleQuantities.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <optional>

// The module's values as numbers and names rather than frame bytes: which
// registers hold a quantity, how a register value becomes degrees or a name,
// and the ranges a value to be written must keep. Built on the register map
// (Registers.h) and on the shown forms (ValueTexts.h), so the command line
// keeps no second copy of the map, the scaling, the texts or the code tables.
namespace DeviceValues {

// A run of holding registers.
struct RegisterSpan {
    uint16_t first = 0;
    uint16_t count = 0;
};

// Channels are numbered 1..6 here, as the window's "CH1".."CH6".
constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 6;

// One channel's temperature: one 0.1-degree register, or two 0.01-degree
// registers (high half first). Channel 1..6.
RegisterSpan ChannelTemperatureSpan(int channel, bool hundredths);
// All six, channel 1 first: 6 registers, or 12 in 0.01 degree.
RegisterSpan AllTemperaturesSpan(bool hundredths);
uint16_t InputTypeRegister(int channel);
uint16_t OffsetRegister(int channel);
bool IsInputTypeRegister(uint16_t reg); // one of the six
bool IsOffsetRegister(uint16_t reg);    // one of the six
// Whether a register holds what was written to it: an offset is the whole
// signed word, every other setting a code or address in the low byte.
bool HoldsWritten(uint16_t reg, uint16_t held, uint16_t written);

// A temperature as the module reports it. A broken sensor carries the error
// value of its register set and has no degrees.
struct Temperature {
    bool hundredths = false;
    int32_t raw = 0; // tenths or hundredths of a degree
    bool broken = false;

    double degrees() const { return hundredths ? raw / 100.0 : raw / 10.0; }
    // "25.0" / "25.34" with a point whatever the locale; "错误" when broken.
    QString text() const;
};

Temperature TemperatureFromTenths(uint16_t reg);
Temperature TemperatureFromHundredths(uint16_t highReg, uint16_t lowReg);
// The registers of AllTemperaturesSpan (or of ChannelTemperatureSpan) in order;
// empty when the count does not fit the resolution.
QVector<Temperature> TemperaturesFromRegisters(const QVector<uint16_t>& regs, bool hundredths);

// The module's own (cold-junction) temperature: tenths, with the same error value.
inline Temperature DeviceTemperatureFromRegister(uint16_t reg) {
    return TemperatureFromTenths(reg);
}

// Offsets are signed tenths of a degree, accepted from -12.8 to 12.7.
constexpr int16_t kOffsetMinTenths = static_cast<int16_t>(ModuleQuantities::kOffset.min);
constexpr int16_t kOffsetMaxTenths = static_cast<int16_t>(ModuleQuantities::kOffset.max);
inline int16_t OffsetTenthsFromRegister(uint16_t reg) {
    return static_cast<int16_t>(reg);
}
// Shortest decimal text: 15 -> "1.5", -10 -> "-1", 0 -> "0", -3 -> "-0.3".
QString OffsetText(int16_t tenths);
QString OffsetRangeText(); // "-12.8~12.7"

// Station addresses a module can be given.
constexpr int kStationMin = ModuleQuantities::kStationAddress.min;
constexpr int kStationMax = ModuleQuantities::kStationAddress.max;

// The module's baud-rate codes: the position in its list (300 .. 115200).
std::optional<int32_t> BaudRateOfCode(uint8_t code);
std::optional<uint8_t> BaudCodeOfRate(int32_t rate);
// The rates a module may be set to: its list without 43000 and 56000, which a
// PC cannot use.
QList<int32_t> SettableBaudRates();
bool IsSettableBaudRate(int32_t rate);
QString SettableBaudRatesText(); // "300, 600, ..., 115200"

// Stop-bit codes: 0 "1", 1 "1.5", 2 "2". A PC line cannot do 1.5, so only 1
// and 2 can be set.
std::optional<QString> StopBitsText(uint8_t code);
std::optional<uint8_t> StopBitsCodeOfText(const QString& text); // "1", "1.5", "2" (also "2.0")
bool IsSettableStopBitsCode(uint8_t code);

// Parity codes: 0 "none", 1 "odd", 2 "even" (any case accepted).
std::optional<QString> ParityText(uint8_t code);
std::optional<uint8_t> ParityCodeOfText(const QString& text);

// Input types by their names in the window's list ("PT100", "K", ...); names
// are matched without regard to case.
std::optional<QString> InputTypeName(uint8_t code);
std::optional<uint8_t> InputTypeCodeOfName(const QString& name);
QStringList InputTypeNames();

// The low byte holds a code; the high byte is 0.
inline uint8_t CodeOfRegister(uint16_t reg) {
    return static_cast<uint8_t>(reg & 0xFFu);
}

} // namespace DeviceValues
