/*
 * Turns the outcome of a temperature read into a sample, and the sample into a JSON payload with
 * the topic names that go with it. SampleOf settles the verdict once, in ok, status and error,
 * with its words from StatusWord; StateMessage then chooses by ok between the readings and the
 * error text. Nothing here keeps state between calls.
 */
#include "WatchSample.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kPortLost = QStringLiteral("port-lost");

} // namespace

QString StatusWord(MasterError::Kind kind) {
    switch (kind) {
    case MasterError::None:
        return QStringLiteral("ok");
    case MasterError::NoReply:
        return QStringLiteral("no-reply");
    case MasterError::Incomplete:
        return QStringLiteral("incomplete");
    case MasterError::CrcError:
        return QStringLiteral("crc-error");
    case MasterError::Garbled:
        return QStringLiteral("garbled");
    case MasterError::Exception:
        return QStringLiteral("exception");
    case MasterError::BadReply:
        return QStringLiteral("not-fitting");
    case MasterError::LineBusy:
        return QStringLiteral("busy");
    case MasterError::LineFault:
        return kPortLost;
    }
    // Reached only by a value outside the cases above; with no default label, a compiler that
    // checks switches can point out a new kind left without a word.
    return QStringLiteral("not-fitting");
}

WatchSample SampleOf(const QString& time, int station, bool hundredths,
                     const MasterResult<QVector<DeviceValues::Temperature>>& read, bool portLost,
                     int timeoutMs) {
    WatchSample s;
    s.time = time;
    s.station = station;
    s.hundredths = hundredths;
    // A lost port outweighs a sound reply: the sample is then not ok, its temperatures stay empty,
    // and the error is a fixed text because the read has no failure to describe.
    s.ok = !portLost && read.ok();
    if (s.ok) {
        s.temperatures = read.value;
        s.status = StatusWord(MasterError::None);
    } else if (portLost && read.ok()) {
        s.status = kPortLost;
        s.error = QStringLiteral("port lost");
    } else {
        // With portLost set, a NoReply read gets the status "port-lost", while the error still
        // carries the read's own description.
        s.status = portLost ? kPortLost : StatusWord(read.error.kind);
        s.error = read.error.describe(timeoutMs);
    }
    return s;
}

QByteArray StateMessage(const WatchSample& s) {
    // QJsonObject keeps its keys sorted, so the order of insertion does not show in the text.
    QJsonObject message{{QStringLiteral("time"), s.time},
                        {QStringLiteral("station"), s.station},
                        {QStringLiteral("status"), s.ok ? QStringLiteral("ok") : s.status},
                        {QStringLiteral("resolution"), s.hundredths ? 0.01 : 0.1}};
    if (s.ok) {
        QJsonObject temps;
        for (qsizetype i = 0; i < s.temperatures.size(); ++i) {
            const DeviceValues::Temperature& t = s.temperatures.at(i);
            temps.insert(QStringLiteral("CH%1").arg(i + 1),
                         t.broken ? QJsonValue(QJsonValue::Null) : QJsonValue(t.degrees()));
        }
        message.insert(QStringLiteral("temp"), temps);
    } else {
        message.insert(QStringLiteral("error"), s.error);
    }
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QString StateTopic(const QString& prefix, int station) {
    return QStringLiteral("%1/%2/state").arg(prefix).arg(station);
}

QString StationAvailabilityTopic(const QString& prefix, int station) {
    return QStringLiteral("%1/%2/availability").arg(prefix).arg(station);
}

QString AvailabilityTopic(const QString& prefix) {
    return prefix + QStringLiteral("/availability");
}

QString DroppedTopic(const QString& prefix) {
    return prefix + QStringLiteral("/dropped");
}

QString SetTopic(const QString& prefix, int station) {
    return QStringLiteral("%1/%2/set").arg(prefix).arg(station);
}

QString ResultTopic(const QString& prefix, int station) {
    return QStringLiteral("%1/%2/result").arg(prefix).arg(station);
}
