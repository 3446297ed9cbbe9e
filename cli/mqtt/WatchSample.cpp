#include "WatchSample.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray StateMessage(const WatchSample& s) {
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

QVector<RetainedMessage> HomeAssistantConfigs(const QString& prefix, const QString& portName,
                                              int station, bool hundredths) {
    const QString node = QStringLiteral("tqm6c250_%1_%2").arg(portName).arg(station);
    const QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{node}},
                             {QStringLiteral("name"),
                              QStringLiteral("TQM6C250 %1 station %2").arg(portName).arg(station)},
                             {QStringLiteral("model"), QStringLiteral("TQM6C250")}};
    const QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), AvailabilityTopic(prefix)}},
        QJsonObject{{QStringLiteral("topic"), StationAvailabilityTopic(prefix, station)}}};
    QVector<RetainedMessage> configs;
    for (int ch = 1; ch <= 6; ++ch) {
        const QString id = QStringLiteral("%1_ch%2").arg(node).arg(ch);
        // A sample without a reply has no "temp", a broken sensor is null:
        // both become "None", which Home Assistant shows as unknown.
        const QString value =
            QStringLiteral("{{ (value_json.temp | default({})).CH%1 | default(None) }}").arg(ch);
        const QJsonObject config{
            {QStringLiteral("name"), QStringLiteral("CH%1").arg(ch)},
            {QStringLiteral("unique_id"), id},
            {QStringLiteral("object_id"), id},
            {QStringLiteral("state_topic"), StateTopic(prefix, station)},
            {QStringLiteral("value_template"), value},
            {QStringLiteral("device_class"), QStringLiteral("temperature")},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            {QStringLiteral("unit_of_measurement"), QStringLiteral("°C")},
            {QStringLiteral("suggested_display_precision"), hundredths ? 2 : 1},
            {QStringLiteral("availability"), availability},
            {QStringLiteral("availability_mode"), QStringLiteral("all")},
            {QStringLiteral("device"), device}};
        configs.push_back({QStringLiteral("homeassistant/sensor/%1/ch%2/config").arg(node).arg(ch),
                           QJsonDocument(config).toJson(QJsonDocument::Compact)});
    }
    return configs;
}
