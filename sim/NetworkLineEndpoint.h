#pragma once

#include "LineEndpoint.h"
#include "RegisterRequest.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <optional>

class QSocketNotifier;

// The module's end of a line behind Ethernet. The frame server reads and
// writes it as it does a pty (one end of a socket pair); the other end is
// bridged to the one TCP client, as a serial device server (RTU bytes as
// they are) or a Modbus TCP gateway (each request's MBAP header taken off,
// the frame given its CRC; the reply's CRC checked and taken off, the
// request's header put in front).
//
// One client at a time, as most device servers: a second connection is
// closed at once and told (clientRefused). A client that leaves frees the
// line for the next.
class NetworkLineEndpoint : public QObject, public LineEndpoint {
    Q_OBJECT
public:
    enum class Framing { RtuOverTcp, ModbusTcp };

    explicit NetworkLineEndpoint(Framing framing, QObject* parent = nullptr);
    ~NetworkLineEndpoint() override;

    // Port 0: a free one; url() names the one taken.
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    QString url() const;
    int fd() const override { return moduleSide_; }
    QString devicePath() const override { return url(); }
    // The gateway's serial side runs at the module's settings: nothing to set.
    bool applyLineSettings(const LineSettings&, QString*) override { return true; }

signals:
    void clientConnected(const QString& peer);
    void clientLeft(const QString& peer);
    void clientRefused(const QString& peer, const QString& current);
    // Modbus TCP: a reply the line gave that fails its CRC check is not passed on.
    void replyNotPassed(const QByteArray& bytes);

private:
    void onNewConnection();
    void onClientBytes();
    void onModuleBytes();
    void onClientGone();
    void passRequest(const QByteArray& adu);
    void endReplyGathering();
    void writeToModule(const QByteArray& bytes);
    static QString peerOf(const QTcpSocket& socket);

    Framing framing_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QString clientName_;
    int moduleSide_ = -1; // the frame server's end
    int bridgeSide_ = -1; // ours
    std::unique_ptr<QSocketNotifier> fromModule_;
    // Modbus TCP
    QByteArray fromClient_;
    QByteArray reply_;    // the line's reply as it comes
    QByteArray awaiting_; // the MBAP header of the request the line answers; empty: none
    std::optional<RegisterRequest> lineRequest_; // and that request, for its reply's length
    QTimer replyGap_;                            // ends a reply that never completes
};
