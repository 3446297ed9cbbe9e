#pragma once

#include "ReplyDecoder.h"
#include "Requests.h"

#include <QObject>
#include <cstdint>

class LineCounters;

// What the line view needs of the main window, which owns the port: its
// state, the request path (every frame echoed in the monitor, no field
// filled), the decoded replies, the line's counters, and "地址".
class LineFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool portOpen() const = 0;
    // True while the line is not free: a request, the user's or ours, on it
    // or waiting for it.
    virtual bool awaitingReply() const = 0;
    // Writes the request; its number, or 0 when it was not written.
    // timeoutMs above 0 replaces the window's reply time-out.
    virtual quint64 send(const Request& request, int32_t timeoutMs) = 0;
    // The number of the request written last (the user's or ours).
    virtual quint64 lastRequestNumber() const = 0;
    virtual const LineCounters& counters() const = 0;
    // Puts the station address into "地址".
    virtual void chooseAddress(uint8_t address) = 0;
    // Bytes per second on the line at the port's settings (0 when closed).
    virtual int32_t lineBytesPerSecond() const = 0;

signals:
    // After each processed gathering: the request it answers (0: none).
    void replyDecoded(quint64 requestNumber, const DecodeResult& result);
    // After each processed gathering and on a reply time-out (NoReply).
    void replyFinished(int32_t replyKind, ReplyOutcome outcome);
    void portOpenChanged(bool open);
};
