#pragma once

#include "NetworkLineLock.h"
#include "NetworkPortName.h"
#include "OpenPortTable.h"
#include "SerialPortLayer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

// The port layer of lines behind Ethernet, on QTcpSocket: port number
// kFirstPort + i is the i-th line of setLines. The channel above sees an RTU
// line whatever the kind: rtu+tcp:// passes the bytes as they are; tcp://
// takes each frame the channel writes apart (the station as unit id, the PDU
// behind a new MBAP header, the CRC dropped) and gives each reply of the last
// transaction back as the RTU frame it stands for (its CRC made here, through
// the appender it is given); a reply to an earlier transaction is dropped.
//
// sio_open connects within the connect time-out while the event loop runs on
// without user input, so the window repaints and nothing is clicked twice.
// A refused, timed-out or unresolved connection is named in lastOpenFailure.
// A connection that drops is a lost port: closed at once, the listener told
// from the event loop. Line settings are the gateway's serial side: taken as
// they are, the speed kept for sio_getbaud.
class NetworkPortLayer : public QObject, public SerialPortLayer {
    Q_OBJECT
public:
    static constexpr int32_t kFirstPort = 1001; // above every COM number
    static constexpr int kDefaultConnectTimeoutMs = 3000;
    using CrcAppender = std::function<QByteArray(QByteArray)>;

    explicit NetworkPortLayer(CrcAppender appendCrc, QObject* parent = nullptr);
    ~NetworkPortLayer() override;

    // The lines the port numbers name; open ones keep theirs until closed.
    void setLines(const QList<NetworkPortName>& lines);
    const QList<NetworkPortName>& lines() const { return lines_; }
    std::optional<NetworkPortName> lineOf(int32_t port) const;
    static bool isNetworkPort(int32_t port) { return port >= kFirstPort; }
    void setConnectTimeoutMs(int ms) { connectTimeoutMs_ = ms; }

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
    PortOpenFailure lastOpenFailure() const override { return lastOpenFailure_; }

signals:
    // tcp://: the MBAP header of a request written or a reply taken, for the monitor.
    void mbapHeader(int32_t port, const QByteArray& header, bool sent);
    void portLost(int32_t port);

private:
    struct OpenPort;
    int32_t refuseOpen(PortOpenFailure::Reason reason);
    // Waits for the connection; the reason it failed, None when it came.
    PortOpenFailure::Reason connect(OpenPort& open, const NetworkPortName& line);
    void onReadyRead(int32_t port);
    void onDropped(int32_t port);
    void takeMbapReplies(int32_t port, OpenPort& open);

    CrcAppender appendCrc_;
    QList<NetworkPortName> lines_;
    OpenPortTable<OpenPort> ports_;
    PortOpenFailure lastOpenFailure_;
    int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    bool connecting_ = false;
};
