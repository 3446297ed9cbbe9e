/*
 * Bridges the local end that the frame server uses to a TCP client. Client bytes arrive in
 * onClientBytes and go through writeToModule into bridgeSide_; the module's bytes wake fromModule_
 * and reach the client from onModuleBytes. With RTU framing both ways copy bytes unchanged. With
 * Modbus TCP, passRequest keeps the request and its header, and onModuleBytes gathers bytes until
 * the reply's length is reached, then checks and reframes them. listen() must succeed before a
 * client can come, and client_ decides whether the line is taken.
 */
#include "NetworkLineEndpoint.h"

#include "FrameCodec.h"
#include "MbapFrame.h"
#include "RegisterRequest.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Flags already set are kept. The loops over bridgeSide_ need an error return, not a wait, to end.
bool nonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

NetworkLineEndpoint::NetworkLineEndpoint(Framing framing, QObject* parent)
    : QObject(parent), framing_(framing) {
    int pair[2] = {-1, -1};
    // The two ends are stored when the pair exists and both are non-blocking; otherwise
    // moduleSide_ stays -1, which listen() reports.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0 && nonBlocking(pair[0]) &&
        nonBlocking(pair[1])) {
        moduleSide_ = pair[0];
        bridgeSide_ = pair[1];
        fromModule_ = std::make_unique<QSocketNotifier>(bridgeSide_, QSocketNotifier::Read);
        connect(fromModule_.get(), &QSocketNotifier::activated, this,
                &NetworkLineEndpoint::onModuleBytes);
    }
    connect(&server_, &QTcpServer::newConnection, this, &NetworkLineEndpoint::onNewConnection);
    replyGap_.setSingleShot(true);
    // Longer than any pause within one reply the faults make, short enough
    // that the client's next request does not wait on it.
    replyGap_.setInterval(200);
    connect(&replyGap_, &QTimer::timeout, this, &NetworkLineEndpoint::endReplyGathering);
}

NetworkLineEndpoint::~NetworkLineEndpoint() {
    // The client is the server's child: left to the server's destructor it
    // would tell its disconnection to members already destroyed.
    if (client_) {
        client_->disconnect(this);
        client_->abort();
        delete client_;
    }
    server_.close();
    // The notifier goes before its descriptor is closed, so that it does not watch a closed one.
    fromModule_.reset();
    if (moduleSide_ >= 0)
        ::close(moduleSide_);
    if (bridgeSide_ >= 0)
        ::close(bridgeSide_);
}

bool NetworkLineEndpoint::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (moduleSide_ < 0) {
        *error = QStringLiteral("no socket pair: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (!server_.listen(address, port)) {
        *error = server_.errorString();
        return false;
    }
    return true;
}

QString NetworkLineEndpoint::url() const {
    const QHostAddress address = server_.serverAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1://%2:%3")
        .arg(framing_ == Framing::RtuOverTcp ? QStringLiteral("rtu+tcp") : QStringLiteral("tcp"),
             host)
        .arg(server_.serverPort());
}

QString NetworkLineEndpoint::peerOf(const QTcpSocket& socket) {
    return QStringLiteral("%1:%2").arg(socket.peerAddress().toString()).arg(socket.peerPort());
}

void NetworkLineEndpoint::onNewConnection() {
    while (QTcpSocket* incoming = server_.nextPendingConnection()) {
        // The first of two pending connections sets client_ below, so the second is refused in the
        // same loop.
        if (client_) {
            emit clientRefused(peerOf(*incoming), clientName_);
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        client_ = incoming;
        clientName_ = peerOf(*incoming);
        client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(client_, &QTcpSocket::readyRead, this, &NetworkLineEndpoint::onClientBytes);
        connect(client_, &QTcpSocket::disconnected, this, &NetworkLineEndpoint::onClientGone);
        emit clientConnected(clientName_);
    }
}

void NetworkLineEndpoint::onClientGone() {
    if (!client_)
        return;
    // Copied because the name is cleared before clientLeft is emitted, so that a listener finds
    // the line already free.
    const QString gone = clientName_;
    client_->deleteLater();
    client_ = nullptr;
    clientName_.clear();
    fromClient_.clear();
    awaiting_.clear();
    reply_.clear();
    emit clientLeft(gone);
}

void NetworkLineEndpoint::onClientBytes() {
    if (!client_)
        return;
    const QByteArray bytes = client_->readAll();
    if (framing_ == Framing::RtuOverTcp) {
        writeToModule(bytes);
        return;
    }
    fromClient_.append(bytes);
    // TCP keeps no message borders: one read may bring half a request or two of them. A length of
    // 0, or more than has come, leaves the bytes for the next read.
    for (;;) {
        const int length = Mbap::FrameLength(fromClient_);
        if (length < 0) {
            // No Modbus TCP at all: a gateway closes such a connection.
            fromClient_.clear();
            client_->disconnectFromHost();
            return;
        }
        if (length == 0 || fromClient_.size() < length)
            return;
        passRequest(fromClient_.left(length));
        fromClient_.remove(0, length);
    }
}

void NetworkLineEndpoint::passRequest(const QByteArray& adu) {
    // One request at a time on the line: a new one ends the wait for the last.
    awaiting_ = adu.left(Mbap::kHeaderBytes);
    reply_.clear();
    replyGap_.stop();
    // The header's last byte is the unit id, which is also the station address that opens an RTU
    // frame. 00 01 00 00 00 06 01 03 00 00 00 02 thus goes out as 01 03 00 00 00 02 and its CRC.
    const QByteArray frame = WithCrc(adu.mid(Mbap::kHeaderBytes - 1));
    lineRequest_ = RegisterRequest::ofFrame(frame);
    writeToModule(frame);
}

void NetworkLineEndpoint::writeToModule(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(bridgeSide_, bytes.constData() + done,
                                  static_cast<size_t>(bytes.size() - done));
        if (n <= 0 && errno != EINTR)
            return; // the server does not drain its end: lost, as on a wire
        if (n > 0)
            done += n;
    }
}

void NetworkLineEndpoint::onModuleBytes() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(bridgeSide_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        const QByteArray bytes(buffer, static_cast<qsizetype>(n));
        if (!client_)
            continue; // nobody listens: the line's bytes fall on the floor
        if (framing_ == Framing::RtuOverTcp) {
            client_->write(bytes);
            continue;
        }
        if (awaiting_.isEmpty())
            continue; // noise between requests
        reply_.append(bytes);
        // Restarted by each piece, so the timeout counts from the last bytes that came.
        replyGap_.start();
        // The request tells the reply's length, as a gateway's own framing does.
        const int length = lineRequest_ ? lineRequest_->replyLength(reply_) : 0;
        if (length > 0 && reply_.size() >= length) {
            const QByteArray frame = reply_.left(length);
            reply_.clear();
            replyGap_.stop();
            if (!CheckCRC(frame, static_cast<int32_t>(frame.size()))) {
                // The client gets no answer; with awaiting_ empty, further bytes count as noise
                // until its next request.
                emit replyNotPassed(frame);
                awaiting_.clear();
                continue;
            }
            const Mbap::Header request = *Mbap::ReadHeader(awaiting_);
            awaiting_.clear();
            // The frame's first byte becomes the unit id again, and size - 3 leaves out that byte
            // and the two of the CRC: a 9-byte reply gives 6 bytes. The request's transaction
            // number lets the client match the answer.
            client_->write(Mbap::Frame(request.transaction, static_cast<uint8_t>(frame[0]),
                                       frame.mid(1, frame.size() - 3)));
        }
    }
}

// Runs when a reply stays short of its length, or when no length is known. awaiting_ is kept, so
// bytes that come later are still gathered for the same request.
void NetworkLineEndpoint::endReplyGathering() {
    if (!reply_.isEmpty())
        emit replyNotPassed(reply_);
    reply_.clear();
}
