#include "NumberReading.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>
#include <limits>
#include <optional>

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Strict decimal syntax: [blanks][+|-]digits[.digits][blanks]. A number too
// long for a double is still a number (OutOfRange), not garbage.
enum class Syntax { Bad, Number, Overflow };

Syntax parseDecimal(const QString& text, double& out) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    qsizetype i = begin;
    if (i < end && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    const qsizetype intStart = i;
    while (i < end && isDigit(text.at(i)))
        ++i;
    if (i == intStart)
        return Syntax::Bad;
    if (i < end && text.at(i) == QLatin1Char('.')) {
        ++i;
        const qsizetype fracStart = i;
        while (i < end && isDigit(text.at(i)))
            ++i;
        if (i == fracStart)
            return Syntax::Bad;
    }
    if (i != end)
        return Syntax::Bad;

    bool converted = false;
    const double value =
        QLocale::c().toDouble(QStringView(text).mid(begin, end - begin), &converted);
    if (converted && std::isfinite(value)) {
        out = value;
        return Syntax::Number;
    }
    // Qt refuses a number beyond the doubles either way: too large gives
    // infinity, too close to zero to tell from it ("0.000...0003") gives 0.
    // Only the first is out of range; the second is zero, as strtod has it.
    if (!converted && value == 0.0) {
        out = 0.0;
        return Syntax::Number;
    }
    return Syntax::Overflow;
}

// Round half to even, independent of the floating-point environment.
double roundHalfEven(double x) {
    const double floorX = std::floor(x);
    const double diff = x - floorX;
    if (diff < 0.5)
        return floorX;
    if (diff > 0.5)
        return floorX + 1.0;
    return std::fmod(floorX, 2.0) == 0.0 ? floorX : floorX + 1.0;
}

template <typename T>
NumberReading<T> refused(NumberError error, const QString& field, const QString& range) {
    NumberReading<T> r;
    r.error = error;
    // One text per case, so that a translation may order the parts as its language needs.
    r.message =
        (error == NumberError::OutOfRange
             ? QCoreApplication::translate("NumberReading", "%1超出范围，允许范围: %2")
             : QCoreApplication::translate("NumberReading", "%1不是有效的数字，允许范围: %2"))
            .arg(field, range);
    return r;
}

template <typename T> NumberReading<T> accepted(T value) {
    NumberReading<T> r;
    r.error = NumberError::None;
    r.value = value;
    return r;
}

// Whole number within 32-bit signed, or the reason it is not.
struct WholeNumber {
    NumberError error;
    int32_t value;
};

WholeNumber readWhole32(const QString& text) {
    double x = 0;
    switch (parseDecimal(text, x)) {
    case Syntax::Bad:
        return {NumberError::NotANumber, 0};
    case Syntax::Overflow:
        return {NumberError::OutOfRange, 0};
    case Syntax::Number:
        break;
    }
    const double n = roundHalfEven(x);
    if (n < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        n > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return {NumberError::OutOfRange, 0};
    return {NumberError::None, static_cast<int32_t>(n)};
}

uint8_t low8(int32_t v) {
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu);
}

} // namespace

QString StationAddressRangeText() {
    return QStringLiteral("-2147483648~2147483647");
}

QString OffsetRangeText() {
    return QStringLiteral("-3276.8~3276.7");
}

NumberReading<uint8_t> StationAddressByte(const QString& text) {
    const WholeNumber n = readWhole32(text);
    if (n.error != NumberError::None)
        return refused<uint8_t>(n.error, QCoreApplication::translate("NumberReading", "地址"),
                                StationAddressRangeText());
    return accepted<uint8_t>(low8(n.value));
}

NumberReading<uint16_t> NewStationAddressValue(const QString& text) {
    const WholeNumber n = readWhole32(text);
    if (n.error != NumberError::None)
        return refused<uint16_t>(n.error, QCoreApplication::translate("NumberReading", "站地址"),
                                 StationAddressRangeText());
    // C++ division truncates toward zero and the remainder takes the sign of n.
    const uint8_t high = low8(n.value / 256);
    const uint8_t low = low8(n.value % 256);
    return accepted<uint16_t>(static_cast<uint16_t>(high << 8 | low));
}

NumberReading<int16_t> OffsetValue(const QString& text) {
    double x = 0;
    switch (parseDecimal(text, x)) {
    case Syntax::Bad:
        return refused<int16_t>(NumberError::NotANumber,
                                QCoreApplication::translate("NumberReading", "偏移值"),
                                OffsetRangeText());
    case Syntax::Overflow:
        return refused<int16_t>(NumberError::OutOfRange,
                                QCoreApplication::translate("NumberReading", "偏移值"),
                                OffsetRangeText());
    case Syntax::Number:
        break;
    }
    // The product is rounded as a double, so 0.25 gives 2 and 0.75 gives 8.
    const double tenths = roundHalfEven(x * 10.0);
    if (tenths < -32768.0 || tenths > 32767.0)
        return refused<int16_t>(NumberError::OutOfRange,
                                QCoreApplication::translate("NumberReading", "偏移值"),
                                OffsetRangeText());
    return accepted<int16_t>(static_cast<int16_t>(tenths));
}
