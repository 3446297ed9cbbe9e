#include "ValueTexts.h"

#include <QCoreApplication>
#include <charconv>

namespace {

// Sign and magnitude of v split at a power of ten; 64 bits so INT32_MIN is safe.
// Written into a local buffer, so a field's text costs one string.
QString fixedPoint(int32_t v, int decimals) {
    const int64_t scale = decimals == 1 ? 10 : 100;
    const int64_t magnitude = v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    char text[24]; // "-21474836.48" at the longest
    char* const end = text + sizeof text;
    char* at = text;
    if (v < 0)
        *at++ = '-';
    at = std::to_chars(at, end, magnitude / scale).ptr;
    *at++ = '.';
    const int64_t fraction = magnitude % scale;
    if (decimals == 2 && fraction < 10)
        *at++ = '0';
    at = std::to_chars(at, end, fraction).ptr;
    return QString::fromLatin1(text, at - text);
}

} // namespace

QString BrokenSensorText() {
    return QCoreApplication::translate("ValueTexts", "错误");
}

QString TenthsText(int32_t v) {
    return fixedPoint(v, 1);
}

QString HundredthsText(int32_t v) {
    return fixedPoint(v, 2);
}

QString PlainTenthsText(int32_t v) {
    if (v % 10 == 0)
        return QString::number(v / 10);
    return TenthsText(v);
}

QString TemperatureText(int32_t raw, bool hundredths, bool broken) {
    if (broken)
        return BrokenSensorText();
    return hundredths ? HundredthsText(raw) : TenthsText(raw);
}
