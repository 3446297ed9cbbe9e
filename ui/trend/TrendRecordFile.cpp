/*
 * Turns the text of a recorded trend into sample histories, one per station. The header line picks
 * a column layout, each later line is parsed under it into a sample, and the samples are grouped
 * by station before the gaps between them decide which ones join. An unknown header ends the parse
 * with an error, while a row that does not fit is only counted and passed over. No state outlives
 * a call: the record is filled locally and returned by value.
 */
#include "TrendRecordFile.h"

#include "SafeFile.h"
#include "TrendCsv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// False when the text ends too early or a non-digit turns up; value may then hold part of a
// number, so callers use it only on true.
bool Digits(QByteArrayView text, qsizetype at, int count, int& value) {
    if (at + count > text.size())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
qint64 DaysFromCivil(int y, int m, int d) {
    // January and February count as the last months of the year before, which puts a leap day at
    // the end of its year. 1970-01-01 becomes year 1969: era 4, year 369 of it, day 306, and the
    // sum below comes to 0.
    y -= m <= 2 ? 1 : 0;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// How a file's columns are laid out.
struct Layout {
    bool own = false;      // the trend's record: a last column says why a row has no values
    bool stations = false; // watch of several stations: the second column
    int firstChannel = 1;
};

// Two layouts have eight columns, so the count alone cannot tell them apart: the place of CH1
// does. The name of the time column is not checked, nor that of the reason column. layout is left
// alone on false.
bool ReadLayout(const QList<QByteArray>& header, Layout& layout) {
    auto channelsAt = [&](int first) {
        for (int ch = 0; ch < kTrendChannels; ++ch)
            if (header.value(first + ch).trimmed() != "CH" + QByteArray::number(ch + 1))
                return false;
        return true;
    };
    if (header.size() == 8 && header[1].trimmed() == "station" && channelsAt(2)) {
        layout = {false, true, 2};
        return true;
    }
    if (header.size() == 8 && channelsAt(1)) {
        layout = {true, false, 1};
        return true;
    }
    if (header.size() == 7 && channelsAt(1)) {
        layout = {false, false, 1};
        return true;
    }
    return false;
}

// A cell of a channel: a value with its digits, a broken sensor, or none.
void ReadCell(const QByteArray& cell, int ch, TrendSample& s, QString& failure) {
    bool number = false;
    const double v = cell.toDouble(&number);
    if (number && std::isfinite(v)) {
        s.values[size_t(ch)] = v;
        const qsizetype point = cell.indexOf('.');
        // "21.50" gives 2 digits and "21" gives 0; more than 3 count as 3.
        s.decimals = uint8_t(point < 0 ? 0 : std::min<qsizetype>(cell.size() - point - 1, 3));
        return;
    }
    const QString text = QString::fromUtf8(cell).trimmed();
    if (IsBrokenSensorText(text))
        s.brokenMask |= uint8_t(1u << ch);
    else if (!text.isEmpty() && failure.isEmpty())
        failure = text;
}

// What the command line writes in a row's cells when its reply is missing.
void ReadWatchFailure(const QString& failure, TrendSample& s) {
    if (failure.isEmpty())
        return;
    if (failure == QLatin1String("port lost"))
        s.interruption = TrendBreak::PortLost;
    else if (failure == QLatin1String("no reply"))
        s.outcome = ReplyOutcome::NoReply;
    else if (failure == QLatin1String("CRC error"))
        s.outcome = ReplyOutcome::BadCrc;
    else if (failure == QLatin1String("incomplete reply"))
        s.outcome = ReplyOutcome::Fragment;
    else if (failure.startsWith(QLatin1String("exception")))
        s.outcome = ReplyOutcome::Exception;
    else
        s.outcome = ReplyOutcome::Mismatch;
}

// One data row; false when it is not one of the layout's.
bool ReadRow(const QList<QByteArray>& cells, const Layout& layout, TrendSample& s, int& station) {
    // Seven cells for a plain watch, eight with a station or a reason column. The exact count also
    // keeps the cell indexes below in range.
    if (cells.size() != layout.firstChannel + kTrendChannels + (layout.own ? 1 : 0))
        return false;
    if (!ParseIsoTime(cells[0].trimmed(), s.msecsSinceEpoch))
        return false;
    station = 0;
    if (layout.stations) {
        bool ok = false;
        station = cells[1].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    // A cell without a number leaves its NaN in place, so no channel shows a made-up value.
    s.values.fill(NaN);
    QString failure;
    for (int ch = 0; ch < kTrendChannels; ++ch)
        ReadCell(cells[layout.firstChannel + ch], ch, s, failure);
    if (layout.own) {
        const QString why = QString::fromUtf8(cells.last()).trimmed();
        if (!why.isEmpty()) {
            // A reason that cannot be parsed becomes Mismatch without a break: the row is kept,
            // not skipped.
            const auto reason = ParseNoValueText(why);
            s.outcome = reason ? reason->outcome : ReplyOutcome::Mismatch;
            s.interruption = reason ? reason->reason : TrendBreak::None;
        }
    } else {
        ReadWatchFailure(failure, s);
    }
    return true;
}

// Joins each tick to the one before when it came in its usual time.
void JoinTicks(std::vector<TrendSample>& samples) {
    // Only gaps between two readings count, not those next to a break. The median keeps a few long
    // pauses from stretching the usual interval: gaps of 1000, 1000 and 5000 ms give 1000, so up
    // to 1500 ms joins and the 5000 ms gap does not.
    std::vector<qint64> gaps;
    for (size_t i = 1; i < samples.size(); ++i)
        if (!samples[i].isBreak() && !samples[i - 1].isBreak())
            gaps.push_back(samples[i].msecsSinceEpoch - samples[i - 1].msecsSinceEpoch);
    qint64 usual = 0;
    if (!gaps.empty()) {
        std::nth_element(gaps.begin(), gaps.begin() + qsizetype(gaps.size() / 2), gaps.end());
        usual = gaps[gaps.size() / 2];
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        const qint64 gap = i > 0 ? samples[i].msecsSinceEpoch - samples[i - 1].msecsSinceEpoch : 0;
        samples[i].followsPrevious =
            i > 0 && !samples[i].isBreak() && !samples[i - 1].isBreak() && gap <= usual + usual / 2;
    }
}

} // namespace

bool ParseIsoTime(QByteArrayView t, qint64& msecs) {
    int y, mo, d, h, mi, sec;
    // The length test comes before the first separator is indexed, so a short text is refused
    // without reading past its end.
    if (!Digits(t, 0, 4, y) || t.size() < 19 || t[4] != '-' || !Digits(t, 5, 2, mo) ||
        t[7] != '-' || !Digits(t, 8, 2, d) || (t[10] != 'T' && t[10] != ' ') ||
        !Digits(t, 11, 2, h) || t[13] != ':' || !Digits(t, 14, 2, mi) || t[16] != ':' ||
        !Digits(t, 17, 2, sec) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
        sec > 60)
        return false;
    qsizetype at = 19;
    int ms = 0;
    if (at < t.size() && t[at] == '.') {
        int scale = 100;
        // Digits after the third add nothing, as scale has reached 0: ".5" is 500 ms and ".2507"
        // is 250 ms.
        for (++at; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at, scale /= 10)
            ms += (t[at] - '0') * scale;
    }
    const qint64 local =
        ((DaysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60'000LL + sec * 1000LL + ms;
    if (at == t.size()) { // no offset: the local time of this machine
        const QDateTime dt(QDate(y, mo, d), QTime(h, mi, sec, ms));
        if (!dt.isValid())
            return false;
        msecs = dt.toMSecsSinceEpoch();
        return true;
    }
    if (t[at] == 'Z' && at + 1 == t.size()) {
        msecs = local;
        return true;
    }
    int oh, om;
    // Exactly six characters must remain, which rules out trailing text and makes the index of the
    // colon valid.
    if (at + 6 != t.size() || (t[at] != '+' && t[at] != '-') || !Digits(t, at + 1, 2, oh) ||
        t[at + 3] != ':' || !Digits(t, at + 4, 2, om))
        return false;
    const qint64 offset = (oh * 60 + om) * 60'000LL;
    // A zone ahead of UTC reads later than UTC, so its offset is taken off: 10:15+01:00 is 09:15
    // UTC.
    msecs = t[at] == '+' ? local - offset : local + offset;
    return true;
}

TrendRecord ParseTrendRecord(const QByteArray& text) {
    TrendRecord record;
    QByteArrayView body(text);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    QList<QByteArray> lines = QByteArray(body.data(), body.size()).split('\n');
    Layout layout;
    if (lines.isEmpty() || !ReadLayout(lines[0].trimmed().split(','), layout)) {
        record.error = QCoreApplication::translate(
            "frmTrend", "不是趋势记录: 第一行应为 时间,CH1,...,CH6,应答 或 time,CH1,...,CH6");
        return record;
    }
    // The map sorts by station number; order remembers which station the file named first.
    QMap<int, std::vector<TrendSample>> byStation;
    QList<int> order;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        // Also drops the CR of a CR LF line end, which would otherwise stick to the last cell.
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        TrendSample s;
        int station = 0;
        if (!ReadRow(line.split(','), layout, s, station)) {
            // n counts from 0 with the header at 0, so n + 1 is the line number an editor shows.
            if (record.skippedRows++ == 0)
                record.firstSkippedLine = int(n + 1);
            continue;
        }
        if (!byStation.contains(station))
            order << station;
        byStation[station].push_back(s);
        ++record.rows;
    }
    // Taken before the fallback below, so a station file without usable rows lists no station
    // rather than station 0.
    if (layout.stations)
        record.stations = order;
    // A valid header alone still yields one, empty, history.
    if (order.isEmpty())
        order << 0;
    for (int station : order) {
        std::vector<TrendSample>& samples = byStation[station];
        JoinTicks(samples);
        record.histories.emplace_back(int(std::max<size_t>(samples.size(), 1)));
        for (const TrendSample& s : samples)
            record.histories.back().append(s);
    }
    return record;
}

TrendRecord ReadTrendRecord(const QString& path) {
    QByteArray text;
    const FileResult read = ReadRegularFile(path, kMaxRecordBytes, text);
    TrendRecord record;
    if (!read.ok) {
        record.error = read.reason;
    } else {
        record = ParseTrendRecord(text);
    }
    // Set last because the assignment above replaces the whole record; a failed read carries its
    // path too.
    record.path = QFileInfo(path).absoluteFilePath();
    return record;
}
