#pragma once

#include "TrendHistory.h"

#include <QByteArray>
#include <QString>
#include <vector>

// A recorded run read back for review: the trend's own record or export
// (时间,CH1..CH6,应答, local times with their offset), or the command line's
// `watch --output` (time,CH1..CH6 in UTC, with a station column when it read
// several). A history per station, in the order the file names them.
struct TrendRecord {
    QString path;
    QList<int> stations; // empty: the file names none (one station)
    std::vector<TrendHistory> histories;
    int rows = 0;        // rows read
    int skippedRows = 0; // rows that could not be read
    int firstSkippedLine = 0;
    QString error; // why nothing could be read; empty when read

    bool ok() const { return error.isEmpty(); }
};

// Reads a record's text (UTF-8, with or without a byte-order mark, LF or CR LF).
// Two readings join in a line only when the later one came no more than one and
// a half of the record's usual interval (the median) after the earlier one.
TrendRecord ParseTrendRecord(const QByteArray& text);
// Reads a regular file at path (at most kMaxRecordBytes).
TrendRecord ReadTrendRecord(const QString& path);

constexpr qint64 kMaxRecordBytes = 512LL * 1024 * 1024;

// Milliseconds since the epoch of an ISO 8601 time ("2026-12-31T10:15:02.250+01:00",
// "...Z", or local time without an offset); false when it is none.
bool ParseIsoTime(QByteArrayView text, qint64& msecs);
