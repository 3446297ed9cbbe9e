#pragma once

#include "SerialPortLayer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

// A scriptable port layer for tests: records every call, opens only the ports
// it is told to, reports the speed it is given and hands out queued reads.
class FakePortLayer : public SerialPortLayer {
public:
    struct Call {
        QString op; // "sio_open", "sio_ioctl", ...
        int32_t port = 0;
        QVector<int32_t> args; // the integer arguments after the port
        QByteArray data;       // bytes written by sio_write
    };

    // Script.
    QSet<int32_t> openablePorts;
    QHash<QString, int32_t> failingOps; // op name -> result it gives instead of 0
    int32_t reportedBaud = -1;          // -1: the speed of the last sio_ioctl code
    int32_t initialWriteTimeout = 0;

    // Queues bytes for one later sio_read each (a chunk per read, split at the room).
    void queueRead(const QByteArray& bytes) { pendingReads.append(bytes); }
    // What sio_read gives when nothing is queued: 0, or a failure such as SioBadPort.
    int32_t idleReadResult = 0;
    int pendingReadCount() const { return static_cast<int>(pendingReads.size()); }
    // The port and room of the latest sio_read (reads are too frequent to record as calls).
    int32_t lastReadPort = 0;
    int32_t lastReadRoom = 0;

    // The device of an open port goes away: the listener is told, reads give
    // nothing and writes fail until the port is closed. Nothing for a port that
    // is not open.
    void simulatePortLost(int32_t port);
    bool isLost(int32_t port) const { return lostPorts.contains(port); }
    // A read of an open port fails with the device still there: the listener
    // is told, the port stays as it is. Nothing for a port that is not open.
    void simulateReadFailure(int32_t port);
    // Why a port that is not openable does not open (NoDevice unless set here).
    QHash<int32_t, PortOpenFailure> openFailures;
    PortOpenFailure lastOpenFailure() const override { return lastOpenFailure_; }
    // The present devices are the openable ports: the stamp changes with that set.
    uint64_t presentDevicesStamp() override;
    int stampReads = 0;

    // Record.
    QList<Call> calls;
    QByteArray written;
    int32_t writeTimeout = 0;
    bool isOpen(int32_t port) const { return openPorts.contains(port); }
    int count(const QString& op) const;
    QList<Call> callsOf(const QString& op) const;
    void clearCalls() { calls.clear(); }

    int32_t sio_open(int32_t port) override;
    int32_t sio_close(int32_t port) override;
    int32_t sio_ioctl(int32_t port, int32_t speedCode, int32_t mode) override;
    int32_t sio_flowctrl(int32_t port, int32_t flow) override;
    int32_t sio_DTR(int32_t port, int32_t state) override;
    int32_t sio_RTS(int32_t port, int32_t state) override;
    int32_t sio_getbaud(int32_t port) override;
    int32_t sio_read(int32_t port, char* buf, int32_t len) override;
    int32_t sio_write(int32_t port, const char* buf, int32_t len) override;
    int32_t sio_SetWriteTimeouts(int32_t port, int32_t timeoutMs) override;
    int32_t sio_GetWriteTimeouts(int32_t port, int32_t& timeoutMs) override;

private:
    int32_t record(const QString& op, int32_t port, QVector<int32_t> args = {},
                   const QByteArray& data = {});
    QSet<int32_t> openPorts;
    QSet<int32_t> lostPorts;
    QList<QByteArray> pendingReads;
    int32_t lastSpeedCode = -1;
    PortOpenFailure lastOpenFailure_;
};
