/*
 * Tallies what came of the requests, for the whole line and for the station written to last, and
 * formats the tallies as table cells and clipboard text. requestWritten names the station and
 * starts the clock; the next replyProcessed, noReply or portLost ends the wait, so bytes gathered
 * after that have no response time. Changes end in changed(), and the free functions at the end
 * read the record through its const accessors.
 */
#include "LineCounters.h"

#include "ModbusException.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <cmath>

void ResponseTimes::add(int ms) {
    // A negative time counts as 0 and 75000 as 60000, which keeps the histogram at 60001 entries
    // or fewer.
    const int value = std::clamp(ms, 0, kMaxMs);
    // The index is the time itself, so the vector grows only as far as the longest time: after a
    // single 12 ms it has 13 entries.
    if (perMs_.size() <= static_cast<size_t>(value))
        perMs_.resize(static_cast<size_t>(value) + 1, 0);
    ++perMs_[static_cast<size_t>(value)];
    // min_ is 0 before the first time, and comparing with it would keep the minimum at 0 for good;
    // so the first time replaces both bounds, and count_ goes up only after them.
    min_ = count_ == 0 ? value : std::min(min_, value);
    max_ = count_ == 0 ? value : std::max(max_, value);
    ++count_;
}

std::optional<int> ResponseTimes::min() const {
    return count_ ? std::optional<int>(min_) : std::nullopt;
}

std::optional<int> ResponseTimes::max() const {
    return count_ ? std::optional<int>(max_) : std::nullopt;
}

// For 10, 10, 30 and 50 ms the fraction 0.5 gives rank 2, and the running sum reaches 2 at 10 ms,
// so the result is 10. The 1e-9 absorbs rounding: a product a hair above 19 still gives rank 19,
// not 20.
std::optional<int> ResponseTimes::quantile(double fraction) const {
    if (count_ == 0)
        return std::nullopt;
    // Nearest rank: the ceil(fraction * n)-th smallest time, at least the first.
    const auto rank = std::max<quint64>(
        1, static_cast<quint64>(std::ceil(fraction * static_cast<double>(count_) - 1e-9)));
    quint64 seen = 0;
    // Entries below min_ are zero, so the walk can start there.
    for (size_t ms = static_cast<size_t>(min_); ms < perMs_.size(); ++ms) {
        seen += perMs_[ms];
        if (seen >= rank)
            return static_cast<int>(ms);
    }
    // Reached when the rank is above the count, as with a fraction greater than 1.
    return max_;
}

quint64 StationCounts::exceptionTotal() const {
    quint64 sum = 0;
    for (quint64 n : exceptions)
        sum += n;
    return sum;
}

quint64 StationCounts::failures() const {
    return exceptionTotal() + mismatches + badCrc + fragments + noReply + portLost;
}

// The change runs twice once a station is known, so it must not use up or alter what it captures.
// The [] creates a station's entry on its first request; before any request only the total moves.
template <typename Change> void LineCounters::count(Change change) {
    change(total_);
    if (haveStation_)
        change(stations_[lastStation_]);
    emit changed();
}

void LineCounters::requestWritten(uint8_t station, uint32_t tickMs) {
    // 0 means that no period has begun, so the first request begins it. After reset() the time is
    // already set and stays at the moment of the reset.
    if (since_ == 0)
        since_ = QDateTime::currentMSecsSinceEpoch();
    // The station must be set before count(), which books the request on lastStation_.
    lastStation_ = station;
    haveStation_ = true;
    awaiting_ = true;
    writtenTick_ = tickMs;
    count([](StationCounts& c) { ++c.requests; });
}

void LineCounters::replyProcessed(ReplyOutcome outcome, const QByteArray& reply,
                                  uint32_t lastByteTickMs) {
    std::optional<int> responseMs;
    // Written at tick 4294967290 with the last byte at tick 10, the unsigned difference is 16 ms.
    // The cap is applied before the cast to int, so a very long wait cannot turn negative.
    if (awaiting_) {
        // The tick wraps at 2^32 ms; the difference of two stays right.
        responseMs = static_cast<int>(
            std::min<uint32_t>(lastByteTickMs - writtenTick_, ResponseTimes::kMaxMs));
        awaiting_ = false;
    }
    // An exception reply: station, function | 0x80, code, CRC.
    const auto exceptionCode = static_cast<uint8_t>(reply.size() > 2 ? reply[2] : 0);
    count([&](StationCounts& c) {
        switch (outcome) {
        case ReplyOutcome::Decoded:
        case ReplyOutcome::EchoOnly:
            ++c.decoded;
            break;
        case ReplyOutcome::Exception:
            ++c.exceptions[exceptionCode];
            break;
        // A reply from another station is also booked on the station asked last, not on the one
        // that sent it.
        case ReplyOutcome::Mismatch:
        case ReplyOutcome::OtherStation:
            ++c.mismatches;
            break;
        case ReplyOutcome::BadCrc:
            ++c.badCrc;
            break;
        case ReplyOutcome::Fragment:
            ++c.fragments;
            break;
        case ReplyOutcome::NoReply:
            ++c.noReply;
            break;
        }
        // The time counts whatever the outcome, so exception and bad CRC replies enter the
        // quantiles too. A gathering without a time leaves lastResponseMs as it was.
        if (responseMs) {
            c.responseTimes.add(*responseMs);
            c.lastResponseMs = responseMs;
        }
    });
}

// Ending the wait here keeps bytes that arrive after the time-out from being timed against the old
// request.
void LineCounters::noReply() {
    awaiting_ = false;
    count([](StationCounts& c) { ++c.noReply; });
}

void LineCounters::portLost() {
    // Put down to the station only when its request was still waiting.
    const bool waited = awaiting_;
    awaiting_ = false;
    // count() would charge the last station even when its request had already been answered, so
    // the two tallies are raised separately.
    ++total_.portLost;
    if (waited && haveStation_)
        ++stations_[lastStation_].portLost;
    emit changed();
}

// A request still waiting is forgotten, so its reply will have no time and, until the next
// request, counts for the line alone. lastStation_ can keep its old value because haveStation_
// guards it.
void LineCounters::reset() {
    total_ = StationCounts{};
    stations_.clear();
    haveStation_ = false;
    awaiting_ = false;
    since_ = QDateTime::currentMSecsSinceEpoch();
    emit changed();
}

// Looks up without creating an entry, as [] would. The pointer leads into stations_ and can dangle
// after reset(), so it is not for keeping.
const StationCounts* LineCounters::station(uint8_t address) const {
    const auto it = stations_.constFind(address);
    return it == stations_.constEnd() ? nullptr : &it.value();
}

namespace {

// The dash keeps "not measured" apart from a measured 0.
QString Ms(const std::optional<int>& value) {
    return value ? QString::number(*value) : QStringLiteral("-");
}

QString ExceptionCell(const StationCounts& c) {
    QString text = QString::number(c.exceptionTotal());
    if (c.exceptions.isEmpty())
        return text;
    QStringList codes;
    // Upper-casing falls between the two arg calls: code 0x0b seen 4 times becomes "0b:%2", then
    // "0B:%2", then "0B:4".
    for (auto it = c.exceptions.constBegin(); it != c.exceptions.constEnd(); ++it)
        codes << QStringLiteral("%1:%2")
                     .arg(it.key(), 2, 16, QLatin1Char('0'))
                     .toUpper()
                     .arg(it.value());
    return text + QStringLiteral(" (") + codes.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

// The order must match CountsCells cell for cell, since nothing else ties a title to its value.
QStringList CountsColumnTitles() {
    return {QCoreApplication::translate("LineCounters", "地址"),
            QCoreApplication::translate("LineCounters", "发送"),
            QCoreApplication::translate("LineCounters", "应答"),
            QCoreApplication::translate("LineCounters", "异常"),
            QCoreApplication::translate("LineCounters", "不符"),
            QCoreApplication::translate("LineCounters", "校验错误"),
            QCoreApplication::translate("LineCounters", "不完整"),
            QCoreApplication::translate("LineCounters", "无应答"),
            QCoreApplication::translate("LineCounters", "断开"),
            QCoreApplication::translate("LineCounters", "最小(ms)"),
            QCoreApplication::translate("LineCounters", "中值(ms)"),
            QStringLiteral("P95(ms)"),
            QCoreApplication::translate("LineCounters", "最大(ms)")};
}

QStringList CountsCells(const QString& who, const StationCounts& c) {
    const ResponseTimes& t = c.responseTimes;
    return {who,
            QString::number(c.requests),
            QString::number(c.decoded),
            ExceptionCell(c),
            QString::number(c.mismatches),
            QString::number(c.badCrc),
            QString::number(c.fragments),
            QString::number(c.noReply),
            QString::number(c.portLost),
            Ms(t.min()),
            Ms(t.quantile(0.5)),
            Ms(t.quantile(0.95)),
            Ms(t.max())};
}

QString SinceText(const LineCounters& counters) {
    const qint64 since = counters.sinceMsecsSinceEpoch();
    return since ? QCoreApplication::translate("LineCounters", "自 ") +
                       QDateTime::fromMSecsSinceEpoch(since).toString(
                           QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                 : QCoreApplication::translate("LineCounters", "自 -");
}

// The line's own row is there even before any station has one, so the table is never empty.
QList<QStringList> CountsRows(const LineCounters& counters) {
    QList<QStringList> rows;
    rows << CountsCells(QCoreApplication::translate("LineCounters", "全部"), counters.total());
    for (auto it = counters.stations().constBegin(); it != counters.stations().constEnd(); ++it)
        rows << CountsCells(QString::number(it.key()), it.value());
    return rows;
}

QString CountersText(const LineCounters& counters) {
    QStringList lines;
    lines << QCoreApplication::translate("LineCounters", "通信统计 ") + SinceText(counters) +
                 QCoreApplication::translate("LineCounters", " 至 ") +
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    lines << CountsColumnTitles().join(QLatin1Char('\t'));
    for (const QStringList& row : CountsRows(counters))
        lines << row.join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
