#pragma once

#include "MonitorBox.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The monitor's lines as they are written to a file: each line on its own,
// after its local time in ISO 8601 with milliseconds and the offset from UTC
// ("2026-12-31T14:09:08.123+08:00 发送: "), UTF-8, LF line ends.

QString IsoLocalTime(qint64 msecsSinceEpoch);
// Every line of an added group (LF between lines), each with the group's time.
QByteArray LoggedLines(qint64 msecsSinceEpoch, const QString& text);
// What "保存..." writes.
QByteArray SavedMonitor(const QVector<MonitorBox::StampedLine>& lines);
