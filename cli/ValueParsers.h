#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// The values a user gives on the command line or in a profile, checked
// against what the module accepts before anything is sent. A refusal is one
// line naming the accepted range.
template <typename T> struct Checked {
    std::optional<T> value;
    QString error;
    bool ok() const { return value.has_value(); }
};

namespace ValueParsers {

// A whole decimal number within min..max; what names it in the message.
Checked<int> WholeNumber(const QString& text, int min, int max, const QString& what);

Checked<int> StationAddress(const QString& text);    // 1..254
Checked<int> LineStation(const QString& text);       // 0..254: the module also answers 0
Checked<int> Channel(const QString& text);           // 1..6
Checked<int> BaudRate(const QString& text);          // the module's rates but 43000, 56000
Checked<uint8_t> BaudCode(const QString& text);      // the same, as the module's code
Checked<uint8_t> StopBitsCode(const QString& text);  // "1" or "2" -> code 0 or 2
Checked<uint8_t> ParityCode(const QString& text);    // none, odd, even
Checked<uint8_t> InputTypeCode(const QString& text); // a name of the window's list
Checked<int16_t> OffsetTenths(const QString& text);  // -12.8..12.7, halves to even
// Stations on one line: "3", "1-8,12". Each 1..254, none twice, in the order
// given; 0 (every module answers it) only alone.
Checked<QList<int>> StationList(const QString& text);
// A reference temperature in degrees, -999.9..9999.9 (a decimal number).
Checked<double> ReferenceDegrees(const QString& text);

} // namespace ValueParsers
