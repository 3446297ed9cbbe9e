/*
 * Turns monitor text into stamped UTF-8 lines: LoggedLines for one added group, SavedMonitor for
 * the whole monitor. Both go through AppendLine, so captured and saved files have the same form.
 */
#include "MonitorLog.h"

#include <QDateTime>
#include <QStringView>

QString IsoLocalTime(qint64 msecsSinceEpoch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
    // With its offset the time is one instant wherever the file is read.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

namespace {

void AppendLine(QByteArray& out, const QString& stamp, QStringView line) {
    out += stamp.toUtf8();
    out += ' ';
    out += line.toUtf8();
    out += '\n';
}

} // namespace

QByteArray LoggedLines(qint64 msecsSinceEpoch, const QString& text) {
    const QString stamp = IsoLocalTime(msecsSinceEpoch);
    QByteArray out;
    // Empty parts are kept, so "a\n" gives two stamped lines, the second without text.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n')))
        AppendLine(out, stamp, line);
    return out;
}

QByteArray SavedMonitor(const QVector<MonitorBox::StampedLine>& lines) {
    QByteArray out;
    qint64 lastMsecs = -1;
    QString stamp;
    for (const MonitorBox::StampedLine& line : lines) {
        // Neighbouring lines with the same time reuse the stamp, which spares formatting it again.
        if (line.msecsSinceEpoch != lastMsecs) {
            lastMsecs = line.msecsSinceEpoch;
            stamp = IsoLocalTime(lastMsecs);
        }
        AppendLine(out, stamp, line.text);
    }
    return out;
}
