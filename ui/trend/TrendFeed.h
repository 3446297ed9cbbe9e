#pragma once

#include "ReplyDecoder.h"
#include "TrendHistory.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

// What the trend needs of the main window: the port's state, whether a reply
// is still awaited, the "读取全部" request, and the six temperature fields.
class TrendFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool portOpen() const = 0;
    virtual bool awaitingReply() const = 0;
    // Asks for all six temperatures the way the user would.
    virtual void requestAllChannels() = 0;
    // The fields' texts, CH1 first.
    virtual std::array<QString, kTrendChannels> channelTexts() const = 0;

signals:
    // After each processed reply (fields already set) and on a reply time-out.
    void replyFinished(int32_t replyKind, ReplyOutcome outcome);
    void portOpenChanged(bool open);
};
