/*
 * Plays the serial port calls from a script kept in public fields, with no device behind them.
 * Calls other than sio_read go through record(), which logs them and looks up a scripted result;
 * open, speed, write and timeout calls then change state only on SioOk. The read queue, the
 * written bytes and the write timeout are shared by all ports.
 */
#include "FakePortLayer.h"

#include "Global.h"

#include <algorithm>
#include <cstring>

int FakePortLayer::count(const QString& op) const {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.op == op; }));
}

QList<FakePortLayer::Call> FakePortLayer::callsOf(const QString& op) const {
    QList<Call> out;
    for (const Call& c : calls)
        if (c.op == op)
            out.append(c);
    return out;
}

// Logs the call before looking up its result, so calls that are scripted to fail still show in
// count() and callsOf().
int32_t FakePortLayer::record(const QString& op, int32_t port, QVector<int32_t> args,
                              const QByteArray& data) {
    calls.append(Call{op, port, std::move(args), data});
    return failingOps.value(op, SioOk);
}

int32_t FakePortLayer::sio_open(int32_t port) {
    const int32_t result = record(QStringLiteral("sio_open"), port);
    // A scripted failure wins over openablePorts, and its default reason is Other, not NoDevice.
    if (result != SioOk) {
        lastOpenFailure_ = openFailures.value(port, {PortOpenFailure::Reason::Other, {}});
        return result;
    }
    if (!openablePorts.contains(port)) {
        lastOpenFailure_ = openFailures.value(port, {PortOpenFailure::Reason::NoDevice, {}});
        return SioBadPort;
    }
    lastOpenFailure_ = {};
    openPorts.insert(port);
    writeTimeout = initialWriteTimeout;
    return SioOk;
}

int32_t FakePortLayer::sio_close(int32_t port) {
    // Cleared whatever the result, so even a scripted sio_close failure leaves the port closed and
    // no longer lost.
    openPorts.remove(port);
    lostPorts.remove(port);
    return record(QStringLiteral("sio_close"), port);
}

int32_t FakePortLayer::sio_ioctl(int32_t port, int32_t speedCode, int32_t mode) {
    const int32_t result = record(QStringLiteral("sio_ioctl"), port, {speedCode, mode});
    // A refused call keeps the earlier code, which sio_getbaud goes on converting.
    if (result == SioOk)
        lastSpeedCode = speedCode;
    return result;
}

int32_t FakePortLayer::sio_flowctrl(int32_t port, int32_t flow) {
    return record(QStringLiteral("sio_flowctrl"), port, {flow});
}

int32_t FakePortLayer::sio_DTR(int32_t port, int32_t state) {
    return record(QStringLiteral("sio_DTR"), port, {state});
}

int32_t FakePortLayer::sio_RTS(int32_t port, int32_t state) {
    return record(QStringLiteral("sio_RTS"), port, {state});
}

int32_t FakePortLayer::sio_getbaud(int32_t port) {
    record(QStringLiteral("sio_getbaud"), port);
    if (reportedBaud >= 0)
        return reportedBaud;
    Global::InitTables();
    return Global::CodeToBaud(lastSpeedCode);
}

int32_t FakePortLayer::sio_read(int32_t port, char* buf, int32_t len) {
    // Reads are not recorded: the poll calls this every tick.
    lastReadPort = port;
    lastReadRoom = len;
    // Checked before the queue, so bytes queued for a lost port stay there.
    if (lostPorts.contains(port))
        return 0;
    if (pendingReads.isEmpty() || len <= 0)
        return idleReadResult;
    QByteArray& next = pendingReads.first();
    // A read never joins two chunks: 10 queued bytes read with room for 4 come out as 4, 4 and 2.
    const int32_t n = std::min<int32_t>(len, static_cast<int32_t>(next.size()));
    std::memcpy(buf, next.constData(), static_cast<size_t>(n));
    next.remove(0, n);
    if (next.isEmpty())
        pendingReads.removeFirst();
    return n;
}

int32_t FakePortLayer::sio_write(int32_t port, const char* buf, int32_t len) {
    const QByteArray bytes(buf, len);
    int32_t result = record(QStringLiteral("sio_write"), port, {len, writeTimeout}, bytes);
    // A lost port fails only writes that would have passed; a scripted failure keeps its own code.
    if (result == SioOk && lostPorts.contains(port))
        result = SioIoError;
    if (result == SioOk)
        written.append(bytes);
    return result == SioOk ? len : result;
}

int32_t FakePortLayer::sio_SetWriteTimeouts(int32_t port, int32_t timeoutMs) {
    const int32_t result = record(QStringLiteral("sio_SetWriteTimeouts"), port, {timeoutMs});
    if (result == SioOk)
        writeTimeout = timeoutMs;
    return result;
}

int32_t FakePortLayer::sio_GetWriteTimeouts(int32_t port, int32_t& timeoutMs) {
    const int32_t result = record(QStringLiteral("sio_GetWriteTimeouts"), port);
    timeoutMs = writeTimeout;
    return result;
}

void FakePortLayer::simulatePortLost(int32_t port) {
    if (!openPorts.contains(port) || lostPorts.contains(port))
        return;
    // Marked before the listener is told: if it closes the port in response, sio_close must find
    // the mark to remove it.
    lostPorts.insert(port);
    reportPortLost(port);
}

void FakePortLayer::simulateReadFailure(int32_t port) {
    if (openPorts.contains(port) && !lostPorts.contains(port))
        reportPortReadFailed(port);
}

uint64_t FakePortLayer::presentDevicesStamp() {
    ++stampReads;
    QList<int32_t> present(openablePorts.begin(), openablePorts.end());
    // QSet has no fixed order and the hash depends on order, so the ports are sorted to give equal
    // sets equal stamps.
    std::sort(present.begin(), present.end());
    uint64_t stamp = 1469598103934665603ULL;
    for (const int32_t port : present)
        stamp = (stamp ^ static_cast<uint32_t>(port)) * 1099511628211ULL;
    return stamp;
}
