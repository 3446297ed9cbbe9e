#pragma once

#include "WatchSample.h"

#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

// Who a station is for Home Assistant: the topic prefix it is published
// under, its address, and the module's ID as read at the start (the port
// name stands in where none could be read).
struct StationIdentity {
    QString prefix;
    int station = 1;
    std::optional<uint16_t> moduleId;
    QString portName;
};

// The node id of the station's device: "tqm6c250_<prefix>_<station>_<id>", or
// "..._<station>_port_<port name>" without an ID, with everything but
// [a-zA-Z0-9_-] as '_' (Home Assistant ignores a config whose node id holds
// anything else).
QString DiscoveryNodeId(const StationIdentity& identity);

// The discovery config topics of a station under discoveryPrefix.
QStringList HomeAssistantConfigTopics(const QString& discoveryPrefix,
                                      const StationIdentity& identity);

// Home Assistant's discovery configs for one station: each channel a
// temperature sensor reading its state message, unavailable when the program
// or the station is.
QVector<RetainedMessage> HomeAssistantConfigs(const QString& discoveryPrefix,
                                              const StationIdentity& identity, bool hundredths);
