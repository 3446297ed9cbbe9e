/*
 * Turns text typed by a user into typed values within known limits, or into a one-line refusal. A
 * parser first checks the shape of the text, by a pattern or a table lookup, and only then
 * converts it and compares it with its range, so conversion never meets stray characters.
 * WholeNumber carries this out for stations, channels and station lists, while BaudCode relies on
 * BaudRate. Callers must test ok() before they read value, which stays empty after a refusal.
 * Nothing is kept between calls except the compiled patterns.
 */
#include "ValueParsers.h"

#include "DeviceValues.h"
#include "NumberReading.h"

#include <QLocale>
#include <QRegularExpression>

using namespace DeviceValues;

namespace ValueParsers {

namespace {

// T cannot be deduced from the message, so callers name it, as in refuse<int>. The value stays
// empty, which is what makes ok() false.
template <typename T> Checked<T> refuse(const QString& error) {
    Checked<T> c;
    c.error = error;
    return c;
}

template <typename T> Checked<T> accept(T value) {
    Checked<T> c;
    c.value = value;
    return c;
}

} // namespace

Checked<int> WholeNumber(const QString& text, int min, int max, const QString& what) {
    // Nine digits at most keep the number at 999999999 or less, within a 32-bit int, so toInt
    // cannot overflow. A ten-digit number is therefore refused as not a whole number, not as
    // outside the range.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    const QString range = QStringLiteral("%1~%2").arg(min).arg(max);
    if (!whole.match(text).hasMatch())
        return refuse<int>(
            QStringLiteral("%1 '%2' is not a whole number (accepted: %3)").arg(what, text, range));
    const int n = QLocale::c().toInt(text);
    if (n < min || n > max)
        return refuse<int>(QStringLiteral("%1 %2 is outside %3").arg(what).arg(n).arg(range));
    return accept(n);
}

Checked<int> StationAddress(const QString& text) {
    return WholeNumber(text, kStationMin, kStationMax, QStringLiteral("station address"));
}

Checked<int> LineStation(const QString& text) {
    return WholeNumber(text, 0, kStationMax, QStringLiteral("--address"));
}

Checked<int> Channel(const QString& text) {
    // "CH3" and "ch3" pass on the captured "3", and a plain "3" goes through as it is. "CHx" does
    // not match, so WholeNumber gets the whole text and quotes it in its refusal.
    static const QRegularExpression named(QStringLiteral("^[Cc][Hh]([0-9]+)$"));
    const auto m = named.match(text);
    return WholeNumber(m.hasMatch() ? m.captured(1) : text, kFirstChannel, kLastChannel,
                       QStringLiteral("channel"));
}

Checked<int> BaudRate(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,7}$"));
    const QString accepted = QStringLiteral("accepted: %1").arg(SettableBaudRatesText());
    // The pattern comes first in the test, so toInt sees one to seven digits without a sign.
    if (!digits.match(text).hasMatch() || !IsSettableBaudRate(text.toInt()))
        return refuse<int>(QStringLiteral("baud rate '%1' is not one the module can be set to (%2)")
                               .arg(text, accepted));
    return accept(text.toInt());
}

Checked<uint8_t> BaudCode(const QString& text) {
    const Checked<int> rate = BaudRate(text);
    if (!rate.ok())
        return refuse<uint8_t>(rate.error);
    // The outer dereference needs a code for every rate that BaudRate accepts; keep the two tables
    // in step.
    return accept(*BaudCodeOfRate(*rate.value));
}

Checked<uint8_t> StopBitsCode(const QString& text) {
    const auto code = StopBitsCodeOfText(text);
    // The null test must stand first, because the second test dereferences the code. A text may
    // have a code and still be refused as not settable.
    if (!code || !IsSettableStopBitsCode(*code))
        return refuse<uint8_t>(
            QStringLiteral("stop bits '%1' are not accepted (accepted: 1, 2; a PC line has no 1.5)")
                .arg(text));
    return accept(*code);
}

Checked<uint8_t> ParityCode(const QString& text) {
    const auto code = ParityCodeOfText(text);
    if (!code)
        return refuse<uint8_t>(
            QStringLiteral("parity '%1' is not accepted (accepted: none, odd, even)").arg(text));
    return accept(*code);
}

Checked<uint8_t> InputTypeCode(const QString& text) {
    const auto code = InputTypeCodeOfName(text);
    if (!code)
        return refuse<uint8_t>(QStringLiteral("input type '%1' is not one of %2")
                                   .arg(text, InputTypeNames().join(QStringLiteral(", "))));
    return accept(*code);
}

Checked<int16_t> OffsetTenths(const QString& text) {
    const NumberReading<int16_t> reading = OffsetValue(text);
    if (reading.error == NumberError::NotANumber)
        return refuse<int16_t>(QStringLiteral("offset '%1' is not a decimal number (accepted: %2)")
                                   .arg(text, DeviceValues::OffsetRangeText()));
    // Other reading errors share the range message. The value is in tenths, so "1.5" is compared
    // as 15.
    if (!reading.ok() || reading.value < kOffsetMinTenths || reading.value > kOffsetMaxTenths)
        return refuse<int16_t>(
            QStringLiteral("offset %1 is outside %2").arg(text, DeviceValues::OffsetRangeText()));
    return accept(reading.value);
}

Checked<QList<int>> StationList(const QString& text) {
    // "1-8" captures 1 and 8, while "12" leaves the second capture empty. An empty piece, as in
    // "1,,2", does not match and refuses the whole list.
    static const QRegularExpression piece(
        QStringLiteral("^\\s*([0-9]+)\\s*(?:-\\s*([0-9]+)\\s*)?$"));
    const QString what = QStringLiteral("--address");
    QList<int> stations;
    const QStringList pieces = text.split(QLatin1Char(','));
    for (const QString& p : pieces) {
        const auto m = piece.match(p);
        if (!m.hasMatch())
            return refuse<QList<int>>(
                QStringLiteral("--address '%1' is not a station or a list such as 1-8,12")
                    .arg(text));
        // The pattern limits neither the digits nor the size, so each end is still checked here.
        const Checked<int> first = WholeNumber(m.captured(1), 0, kStationMax, what);
        if (!first.ok())
            return refuse<QList<int>>(first.error);
        int last = *first.value;
        if (!m.captured(2).isEmpty()) {
            const Checked<int> end = WholeNumber(m.captured(2), 0, kStationMax, what);
            if (!end.ok())
                return refuse<QList<int>>(end.error);
            last = *end.value;
            if (last < *first.value)
                return refuse<QList<int>>(
                    QStringLiteral("--address: %1 is above %2").arg(*first.value).arg(last));
        }
        // A single station runs as a range of one. Overlaps count as duplicates: "1-3,2" is
        // refused at the second 2.
        for (int s = *first.value; s <= last; ++s) {
            if (stations.contains(s))
                return refuse<QList<int>>(
                    QStringLiteral("--address: station %1 is given twice").arg(s));
            stations << s;
        }
    }
    // Tested on the finished list, so "0-3" is refused just like "0,5", while "0" alone passes.
    if (stations.size() > 1 && stations.contains(0))
        return refuse<QList<int>>(
            QStringLiteral("--address: 0 reaches whichever module is there; it goes alone, "
                           "not in a list"));
    return accept(stations);
}

Checked<double> ReferenceDegrees(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]{1,4}(\\.[0-9]{1,3})?$"));
    if (!decimal.match(text).hasMatch())
        return refuse<double>(
            QStringLiteral("--reference '%1' is not a temperature in degrees (e.g. 25.00)")
                .arg(text));
    const double t = QLocale::c().toDouble(text);
    // The pattern still lets through values such as -5000 or 9999.95, so the limits are needed as
    // well.
    if (t < -999.9 || t > 9999.9)
        return refuse<double>(QStringLiteral("--reference %1 is outside -999.9~9999.9").arg(text));
    return accept(t);
}

} // namespace ValueParsers
