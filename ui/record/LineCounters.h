#pragma once

#include "ReplyDecoder.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// Response times in whole milliseconds, kept as a histogram so that the
// median and the 95th percentile are exact however long the line runs.
class ResponseTimes {
public:
    // Times above this count as this.
    static constexpr int kMaxMs = 60000;

    void add(int ms);
    quint64 count() const { return count_; }
    // Each nullopt while nothing was added.
    std::optional<int> min() const;
    std::optional<int> max() const;
    // The smallest time that at least the fraction of the times do not exceed
    // (0.5: the median, 0.95: the 95th percentile; nearest rank).
    std::optional<int> quantile(double fraction) const;

private:
    std::vector<quint64> perMs_;
    quint64 count_ = 0;
    int min_ = 0;
    int max_ = 0;
};

// What came of the requests to one station address (or, summed, of the line).
struct StationCounts {
    quint64 requests = 0; // requests written
    quint64 decoded = 0;  // replies that fit their request (a read decoded, a write echoed)
    QMap<uint8_t, quint64> exceptions; // exception replies by their code
    quint64 mismatches = 0;            // a right CRC, but not fitting the request
    quint64 badCrc = 0;
    quint64 fragments = 0; // too short to be a frame
    quint64 noReply = 0;
    quint64 late = 0;     // replies that came after their request's time-out
    quint64 portLost = 0; // the port went away while the request waited
    ResponseTimes responseTimes;
    std::optional<int> lastResponseMs;

    quint64 exceptionTotal() const;
    // Every failed request or gathering, of all classes.
    quint64 failures() const;
};

// The record of the line since the port was opened or the user cleared it:
// requests written and what the decoder made of every gathering and time-out,
// per station address and for the whole line. Fed by the main window from the
// request it wrote and the decoder's outcome, never from monitor texts; read by
// the statistics window and the line view.
//
// A gathering is put down to the station of the request written last, which
// the reply answers. The response time runs from the end of the request's
// write to the last byte of the gathered reply; only the first gathering after
// a request has one.
class LineCounters : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // tickMs: the channel's millisecond tick when the write returned.
    void requestWritten(uint8_t station, uint32_t tickMs);
    // What the judge made of a gathering: its outcome and, for an exception
    // reply, its code. lastByteTickMs: the tick of the gathering's last byte.
    // answersRequest: false for bytes no request awaited (counted, with no
    // response time).
    void replyProcessed(ReplyOutcome outcome, uint8_t exceptionCode, uint32_t lastByteTickMs,
                        bool answersRequest = true);
    void noReply();
    // A reply came after the time-out of the request it answers: late, for
    // that request's station, with no response time.
    void lateReply();
    void portLost();
    // Everything back to nothing, "since" now.
    void reset();

    const StationCounts& total() const { return total_; }
    const QMap<uint8_t, StationCounts>& stations() const { return stations_; }
    // Null for a station nothing was sent to.
    const StationCounts* station(uint8_t address) const;
    qint64 sinceMsecsSinceEpoch() const { return since_; }

signals:
    void changed();

private:
    // Both the line's and the station's counts, in one step.
    template <typename Change> void count(Change change);

    StationCounts total_;
    QMap<uint8_t, StationCounts> stations_;
    uint8_t lastStation_ = 0;
    bool haveStation_ = false;
    bool awaiting_ = false;
    uint32_t writtenTick_ = 0;
    qint64 since_ = 0;
};

// The record as a table: the column titles, a row's cells ("-" for a time not
// yet measured; exceptions as "3 (02:2, 03:1)"), the rows of the whole line
// ("全部") and of each station, lowest address first.
QStringList CountsColumnTitles();
QStringList CountsCells(const QString& who, const StationCounts& counts);
QList<QStringList> CountsRows(const LineCounters& counters);
// "自 2026-12-31 14:09:08", the start of the record.
QString SinceText(const LineCounters& counters);
// The table as text for the clipboard: a title line with the period, then the
// column titles and the rows, cells separated by tabs.
QString CountersText(const LineCounters& counters);
