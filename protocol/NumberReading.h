#pragma once

#include <QString>
#include <cstdint>

// Reading the numbers typed into the address and offset fields. Accepted text:
// blanks around, an optional sign, digits, and optionally a '.' followed by
// more digits. Never locale dependent; anything else (empty text, exponents,
// ',' separators, doubled signs) is refused so that no frame is composed from it.

enum class NumberError {
    None,
    NotANumber, // the text is not a decimal number
    OutOfRange, // a number, but beyond what the field can hold
};

template <typename T> struct NumberReading {
    NumberError error = NumberError::NotANumber;
    T value{};
    // When refused: ready-made message naming the field and its accepted range,
    // e.g. "偏移值不是有效的数字，允许范围: -3276.8~3276.7". Empty when accepted.
    QString message;

    bool ok() const { return error == NumberError::None; }
};

// Slaveaddr: whole number (halves to even) within 32-bit signed; the result is
// its low 8 bits in two's complement (300 -> 0x2C, -1 -> 0xFF).
NumberReading<uint8_t> StationAddressByte(const QString& text);

// fhGPRSaddr: n (halves to even) within 32-bit signed. High byte = low 8 bits of
// trunc(n / 256), low byte = low 8 bits of n % 256 (sign of n); the value is
// high << 8 | low (300 -> 0x012C, 70000 -> 0x1170, -1 -> 0x00FF).
NumberReading<uint16_t> NewStationAddressValue(const QString& text);

// TM_User_revise: text * 10 in double precision, halves to even, within
// -32768..32767 (i.e. -3276.8..3276.7); sent as 16-bit two's complement.
NumberReading<int16_t> OffsetValue(const QString& text);

// The accepted ranges as shown in the messages above.
QString StationAddressRangeText(); // "-2147483648~2147483647"
QString OffsetRangeText();         // "-3276.8~3276.7"
