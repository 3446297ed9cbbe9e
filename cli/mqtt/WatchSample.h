#pragma once

#include "DeviceValues.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// One reading of one station as `watch` took it: the same values its CSV row
// shows, for the messages beside it.
struct WatchSample {
    QString time; // ISO-8601 UTC with milliseconds, the row's own stamp
    int station = 1;
    bool hundredths = false;
    bool ok = false;
    QVector<DeviceValues::Temperature> temperatures; // six when ok
    QString status;                                  // "ok", or the failure as named in messages
};

// The sample as its state message: one compact JSON object,
// {"time":...,"station":1,"status":"ok","resolution":0.1,
//  "temp":{"CH1":25.3,...,"CH6":null}}; a broken sensor is null, and a
// sample without a reply has no "temp".
QByteArray StateMessage(const WatchSample& sample);

// The topics under a prefix.
QString StateTopic(const QString& prefix, int station);
QString StationAvailabilityTopic(const QString& prefix, int station);
QString AvailabilityTopic(const QString& prefix); // the program's own, also its last will
QString DroppedTopic(const QString& prefix);

struct RetainedMessage {
    QString topic;
    QByteArray payload;
};

// Home Assistant's discovery configs for one station: each channel a
// temperature sensor reading its state message, unavailable when the program
// or the station is.
QVector<RetainedMessage> HomeAssistantConfigs(const QString& prefix, const QString& portName,
                                              int station, bool hundredths);
