#pragma once

#include "ReplyDecoder.h"
#include "TrendHistory.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <cstdint>

// Where the readings come from, for the header of an exported picture.
struct TrendSource {
    QString port;     // "COM90", empty while none is open
    QString station;  // the station address asked, "7"
    QString moduleId; // the module's ID as last read, empty until read
};

// What the trend needs of the main window: the port's state, whether a reply
// is still awaited, the "读取全部" request, and the temperatures its reply
// carried as the decoder gave them.
class TrendFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool portOpen() const = 0;
    virtual bool awaitingReply() const = 0;
    // Asks for all six temperatures the way the user would.
    virtual void requestAllChannels() = 0;
    // The temperatures of the reply just finished, typed (valid while
    // replyFinished is handled).
    virtual QVector<TemperatureReading> temperatures() const = 0;
    virtual TrendSource source() const { return {}; }
    // While portOpenChanged(false) is handled: the device went away (not closed by the user).
    virtual bool portLost() const { return false; }

signals:
    // After each processed reply (fields already set) and on a reply time-out.
    void replyFinished(int32_t replyKind, ReplyOutcome outcome);
    void portOpenChanged(bool open);
};

// The feed of a window that reads nothing (a recorded run): no port, nothing asked.
class NoLineFeed : public TrendFeed {
public:
    bool portOpen() const override { return false; }
    bool awaitingReply() const override { return false; }
    void requestAllChannels() override {}
    QVector<TemperatureReading> temperatures() const override { return {}; }
};
