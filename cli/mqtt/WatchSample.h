#pragma once

#include "DeviceValues.h"
#include "RegisterMaster.h"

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
    QString status;                                  // a word of StatusWords()
    QString error; // what went wrong in the program's words; empty when ok
};

// The word of a sample's status for a request's outcome, one of a short fixed
// set that a time-series database can tag on: "ok", "no-reply", "incomplete",
// "crc-error", "garbled", "exception", "not-fitting", "busy", "port-lost".
QString StatusWord(MasterError::Kind kind);

// The sample of a request's outcome: its values when it was sound, else its
// status word and the failure as the program's messages name it.
WatchSample SampleOf(const QString& time, int station, bool hundredths,
                     const MasterResult<QVector<DeviceValues::Temperature>>& read, bool portLost,
                     int timeoutMs);

// The sample as its state message: one compact JSON object,
// {"time":...,"station":1,"status":"ok","resolution":0.1,
//  "temp":{"CH1":25.3,...,"CH6":null}}; a broken sensor is null, and a
// sample without a reply has no "temp" but an "error".
QByteArray StateMessage(const WatchSample& sample);

// The topics under a prefix.
QString StateTopic(const QString& prefix, int station);
QString StationAvailabilityTopic(const QString& prefix, int station);
QString AvailabilityTopic(const QString& prefix); // the program's own, also its last will
QString DroppedTopic(const QString& prefix);
QString SetTopic(const QString& prefix, int station);
QString ResultTopic(const QString& prefix, int station);

struct RetainedMessage {
    QString topic;
    QByteArray payload;
};
