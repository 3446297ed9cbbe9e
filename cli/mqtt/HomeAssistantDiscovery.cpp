/*
 * Builds the messages from which Home Assistant creates one temperature sensor per channel of a
 * station. DiscoveryNodeId turns the station's identity into a single id, and the config topics,
 * unique ids and device block are all made from it. HomeAssistantConfigTopics and
 * HomeAssistantConfigs share configTopic, so for the same prefix and identity the bare topic list
 * matches the topics of the full configs.
 */
#include "HomeAssistantDiscovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#ifndef TQM_VERSION
#define TQM_VERSION "0"
#endif
#ifndef TQM_MAKER_NAME
#define TQM_MAKER_NAME "TQM"
#endif

namespace {

constexpr int kChannels = 6;

QString identifierText(const QString& text) {
    // Each refused character becomes one underscore, so "plant/line1" turns into "plant_line1".
    // The expression is static so that it is built only once.
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    QString id = text;
    return id.replace(other, QStringLiteral("_"));
}

QString configTopic(const QString& discoveryPrefix, const QString& node, int channel) {
    return QStringLiteral("%1/sensor/%2/ch%3/config").arg(discoveryPrefix, node).arg(channel);
}

QJsonObject deviceOf(const StationIdentity& who, const QString& node) {
    // The node id is the device's only identifier, and it is what makes Home Assistant group the
    // channels' sensors under one device.
    QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{node}},
                       {QStringLiteral("name"),
                        QStringLiteral("TQM6C250 %1 station %2").arg(who.prefix).arg(who.station)},
                       {QStringLiteral("manufacturer"), QStringLiteral(TQM_MAKER_NAME)},
                       {QStringLiteral("model"), QStringLiteral("TQM6C250")}};
    // The optional is tested, not the number, so a module ID of 0 is still reported.
    if (who.moduleId)
        device.insert(QStringLiteral("serial_number"), QString::number(*who.moduleId));
    return device;
}

} // namespace

QString DiscoveryNodeId(const StationIdentity& who) {
    const QString module =
        who.moduleId ? QString::number(*who.moduleId) : QStringLiteral("port_") + who.portName;
    // Prefix "plant/line1", station 2 and module 17 give "tqm6c250_plant_line1_2_17". A change in
    // any of the three parts gives Home Assistant a new device.
    return identifierText(
        QStringLiteral("tqm6c250_%1_%2_%3").arg(who.prefix).arg(who.station).arg(module));
}

QStringList HomeAssistantConfigTopics(const QString& discoveryPrefix, const StationIdentity& who) {
    const QString node = DiscoveryNodeId(who);
    QStringList topics;
    for (int ch = 1; ch <= kChannels; ++ch)
        topics << configTopic(discoveryPrefix, node, ch);
    return topics;
}

QVector<RetainedMessage> HomeAssistantConfigs(const QString& discoveryPrefix,
                                              const StationIdentity& who, bool hundredths) {
    const QString node = DiscoveryNodeId(who);
    const QJsonObject device = deviceOf(who, node);
    const QJsonObject origin{{QStringLiteral("name"), QStringLiteral("tqm6c250-cli")},
                             {QStringLiteral("sw_version"), QStringLiteral(TQM_VERSION)}};
    // Two topics, the program's and the station's; with the mode "all" below, a sensor counts as
    // available only while both say so.
    const QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), AvailabilityTopic(who.prefix)}},
        QJsonObject{{QStringLiteral("topic"), StationAvailabilityTopic(who.prefix, who.station)}}};
    QVector<RetainedMessage> configs;
    for (int ch = 1; ch <= kChannels; ++ch) {
        const QString id = QStringLiteral("%1_ch%2").arg(node).arg(ch);
        // A sample without a reply has no "temp", a broken sensor is null:
        // both become "None", which Home Assistant shows as unknown.
        const QString value =
            QStringLiteral("{{ (value_json.temp | default({})).CH%1 | default(None) }}").arg(ch);
        // The unique id keeps its case while the suggested entity id is lower-cased, as Home
        // Assistant's entity ids must be.
        const QJsonObject config{
            {QStringLiteral("name"), QStringLiteral("CH%1").arg(ch)},
            {QStringLiteral("unique_id"), id},
            {QStringLiteral("default_entity_id"), QStringLiteral("sensor.") + id.toLower()},
            {QStringLiteral("state_topic"), StateTopic(who.prefix, who.station)},
            {QStringLiteral("value_template"), value},
            {QStringLiteral("device_class"), QStringLiteral("temperature")},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            {QStringLiteral("unit_of_measurement"), QStringLiteral("°C")},
            {QStringLiteral("suggested_display_precision"), hundredths ? 2 : 1},
            {QStringLiteral("availability"), availability},
            {QStringLiteral("availability_mode"), QStringLiteral("all")},
            {QStringLiteral("device"), device},
            {QStringLiteral("origin"), origin}};
        configs.push_back({configTopic(discoveryPrefix, node, ch),
                           QJsonDocument(config).toJson(QJsonDocument::Compact)});
    }
    return configs;
}
