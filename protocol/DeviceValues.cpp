/*
 * Maps channels and settings to register addresses, and register words to degrees, texts and
 * codes, and back, keeping no state. A caller takes a span or register address from here, reads or
 * writes it elsewhere, and passes the words back to be decoded. Baud, stop-bit and parity codes
 * are positions in the device entry lists, so reordering such a list changes which code a text
 * stands for. Lookups that find no match return nullopt, and what can be decoded is kept apart
 * from what may be set.
 */
#include "DeviceValues.h"

#include "Registers.h"
#include "ValueTexts.h"

namespace DeviceValues {

// The channel is not range-checked, so callers must pass 1 to 6. For channel 3, ch is 2: the span
// is REG_TEMP_0_01 + 4 with two registers, or REG_TEMP_0_1 + 2 with one.
RegisterSpan ChannelTemperatureSpan(int channel, bool hundredths) {
    const int ch = channel - kFirstChannel;
    if (hundredths)
        return {static_cast<uint16_t>(REG_TEMP_0_01 + 2 * ch), 2};
    return {static_cast<uint16_t>(REG_TEMP_0_1 + ch), 1};
}

RegisterSpan AllTemperaturesSpan(bool hundredths) {
    return hundredths ? RegisterSpan{REG_TEMP_0_01, 2 * kChannelCount}
                      : RegisterSpan{REG_TEMP_0_1, kChannelCount};
}

uint16_t InputTypeRegister(int channel) {
    return static_cast<uint16_t>(REG_INPUT_TYPE + channel - kFirstChannel);
}

uint16_t OffsetRegister(int channel) {
    return static_cast<uint16_t>(REG_OFFSET + channel - kFirstChannel);
}

bool IsInputTypeRegister(uint16_t reg) {
    return reg >= InputTypeRegister(kFirstChannel) && reg <= InputTypeRegister(kLastChannel);
}

bool IsOffsetRegister(uint16_t reg) {
    return reg >= OffsetRegister(kFirstChannel) && reg <= OffsetRegister(kLastChannel);
}

// Offsets need the whole word, because 0xFFFF (-1) and 0x00FF (255) share a low byte. For other
// registers a held 0x0103 matches a written 0x0003.
bool HoldsWritten(uint16_t reg, uint16_t held, uint16_t written) {
    return IsOffsetRegister(reg) ? held == written
                                 : CodeOfRegister(held) == CodeOfRegister(written);
}

// The texts the window's fields show for the same values.
QString Temperature::text() const {
    return TemperatureText(raw, hundredths, broken);
}

Temperature TemperatureFromTenths(uint16_t reg) {
    Temperature t;
    // The cast to int16_t comes before the widening to keep the sign: 0xFFF6 becomes -10, which is
    // -1.0 degree, not 65526.
    t.raw = static_cast<int16_t>(reg);
    t.broken = t.raw == TEMP_0_1_ERROR;
    return t;
}

Temperature TemperatureFromHundredths(uint16_t highReg, uint16_t lowReg) {
    Temperature t;
    t.hundredths = true;
    // Both halves are joined unsigned and the sign is taken last: 0xFFFF and 0xFF9C give
    // 0xFFFFFF9C, which is -100 or -1.00 degree.
    t.raw = static_cast<int32_t>(static_cast<uint32_t>(highReg) << 16 | lowReg);
    t.broken = t.raw == TEMP_0_01_ERROR;
    return t;
}

QVector<Temperature> TemperaturesFromRegisters(const QVector<uint16_t>& regs, bool hundredths) {
    QVector<Temperature> out;
    if (hundredths) {
        // An odd count would leave half a value at the end, so the whole set is refused instead of
        // decoding the complete pairs.
        if (regs.isEmpty() || regs.size() % 2 != 0)
            return out;
        for (qsizetype i = 0; i + 1 < regs.size(); i += 2)
            out << TemperatureFromHundredths(regs[i], regs[i + 1]);
    } else {
        for (uint16_t reg : regs)
            out << TemperatureFromTenths(reg);
    }
    return out;
}

QString OffsetText(int16_t tenths) {
    return PlainTenthsText(tenths);
}

QString OffsetRangeText() {
    return OffsetText(kOffsetMinTenths) + QLatin1Char('~') + OffsetText(kOffsetMaxTenths);
}

std::optional<int32_t> BaudRateOfCode(uint8_t code) {
    const QStringList rates = DeviceBaudEntries();
    if (code >= rates.size())
        return std::nullopt;
    return rates.at(code).toInt();
}

// This also finds 43000 and 56000, so a caller about to write the code must check
// IsSettableBaudRate first.
std::optional<uint8_t> BaudCodeOfRate(int32_t rate) {
    const QStringList rates = DeviceBaudEntries();
    for (qsizetype i = 0; i < rates.size(); ++i) {
        if (rates.at(i).toInt() == rate)
            return static_cast<uint8_t>(i);
    }
    return std::nullopt;
}

QList<int32_t> SettableBaudRates() {
    QList<int32_t> out;
    const QStringList rates = DeviceBaudEntries();
    for (qsizetype code = 0; code < rates.size(); ++code) {
        // Skipping by position leaves the other codes unshifted, but an index into the returned
        // list is not a baud code.
        if (code != kBaudCode43000 && code != kBaudCode56000)
            out << rates.at(code).toInt();
    }
    return out;
}

bool IsSettableBaudRate(int32_t rate) {
    return SettableBaudRates().contains(rate);
}

QString SettableBaudRatesText() {
    QStringList texts;
    for (int32_t r : SettableBaudRates())
        texts << QString::number(r);
    return texts.join(QStringLiteral(", "));
}

std::optional<QString> StopBitsText(uint8_t code) {
    switch (code) {
    case 0:
        return QStringLiteral("1");
    case 1:
        return QStringLiteral("1.5");
    case 2:
        return QStringLiteral("2");
    default:
        return std::nullopt;
    }
}

std::optional<uint8_t> StopBitsCodeOfText(const QString& text) {
    // Also the window's own entries "1.0", "1.5", "2.0".
    const QStringList entries = DeviceStopBitEntries();
    for (uint8_t code = 0; code < entries.size(); ++code) {
        // The match is exact, without trimming: "2" and "2.0" both give 2, while "2 " gives
        // nullopt.
        if (text == entries.at(code) || text == StopBitsText(code))
            return code;
    }
    return std::nullopt;
}

// StopBitsCodeOfText accepts "1.5" as code 1, so that parse alone does not show that a code may be
// written.
bool IsSettableStopBitsCode(uint8_t code) {
    return code == 0 || code == 2;
}

std::optional<QString> ParityText(uint8_t code) {
    const QStringList entries = DeviceParityEntries();
    if (code >= entries.size())
        return std::nullopt;
    return entries.at(code).toLower();
}

std::optional<uint8_t> ParityCodeOfText(const QString& text) {
    const QStringList entries = DeviceParityEntries();
    for (uint8_t code = 0; code < entries.size(); ++code) {
        if (text.compare(entries.at(code), Qt::CaseInsensitive) == 0)
            return code;
    }
    return std::nullopt;
}

std::optional<QString> InputTypeName(uint8_t code) {
    uint8_t position = 0xFF;
    type_to_ListIndex(code, position);
    // A position still at 0xFF after the call means no name; any other value goes straight to
    // at(), which needs it inside the list.
    if (position == 0xFF)
        return std::nullopt;
    return InputTypeEntries().at(position);
}

std::optional<uint8_t> InputTypeCodeOfName(const QString& name) {
    const QStringList names = InputTypeEntries();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (name.compare(names.at(i), Qt::CaseInsensitive) == 0) {
            uint8_t code = 0;
            // The list position is not the register code here, unlike parity, so it has to be
            // translated.
            ListIndex_to_type(static_cast<uint8_t>(i), code);
            return code;
        }
    }
    return std::nullopt;
}

QStringList InputTypeNames() {
    return InputTypeEntries();
}

} // namespace DeviceValues
