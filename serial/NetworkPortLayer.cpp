#include "NetworkPortLayer.h"

#include "Global.h"
#include "MbapFrame.h"
#include "NetworkFailure.h"

#include <QEventLoop>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstring>

struct NetworkPortLayer::OpenPort {
    std::unique_ptr<QTcpSocket> socket;
    NetworkLineLock lock;
    NetworkPortName line;
    bool lost = false;
    int32_t baud = 0;
    int32_t writeTimeoutMs = 1000;
    // Id of the last request written. It is raised before use, so the first request carries 1, and
    // after 65535 comes 0.
    uint16_t transaction = 0;
    QByteArray fromGateway; // tcp://: MBAP bytes not yet whole
    QByteArray replies;     // tcp://: the RTU frames they stand for, for sio_read
    bool deviceOpen() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }
};

NetworkPortLayer::NetworkPortLayer(CrcAppender appendCrc, QObject* parent)
    : QObject(parent), appendCrc_(std::move(appendCrc)) {}

NetworkPortLayer::~NetworkPortLayer() {
    // The sockets' signals must not reach a layer half gone.
    ports_.forEach([](OpenPort& open) {
        if (open.socket)
            open.socket->disconnect();
    });
}

void NetworkPortLayer::setLines(const QList<NetworkPortName>& lines) {
    lines_ = lines;
}

// Port 1001 is index 0; with two lines set, 1003 gives index 2 and so nullopt.
std::optional<NetworkPortName> NetworkPortLayer::lineOf(int32_t port) const {
    const int index = port - kFirstPort;
    if (index < 0 || index >= lines_.size())
        return std::nullopt;
    return lines_[index];
}

int32_t NetworkPortLayer::refuseOpen(PortOpenFailure::Reason reason) {
    lastOpenFailure_ = {reason, {}};
    return SioOpenFail;
}

// The method's name hides QObject::connect, hence the qualified calls. The connections end when
// the local loop is destroyed on return.
PortOpenFailure::Reason NetworkPortLayer::connect(OpenPort& open, const NetworkPortName& line) {
    QTcpSocket& socket = *open.socket;
    QEventLoop wait;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &wait, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &wait, &QEventLoop::quit);
    socket.connectToHost(line.host, line.port);
    deadline.start(connectTimeoutMs_);
    // The attempt may already be settled here. A quit() that comes before exec() is lost, so
    // waiting then would last until the deadline.
    if (socket.state() != QAbstractSocket::ConnectedState &&
        socket.state() != QAbstractSocket::UnconnectedState)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (socket.state() == QAbstractSocket::ConnectedState)
        return PortOpenFailure::Reason::None;
    // A single-shot timer that has fired is no longer active. If it still runs, the socket itself
    // reported the error that ended the wait.
    const NetworkFailure failure =
        deadline.isActive() ? NetworkFailureOf(socket.error()) : NetworkFailure::TimedOut;
    socket.abort();
    return OpenFailureReasonOf(failure);
}

int32_t NetworkPortLayer::sio_open(int32_t port) {
    const std::optional<NetworkPortName> line = lineOf(port);
    if (!line)
        return refuseOpen(PortOpenFailure::Reason::NoDevice);
    // connect() runs an event loop, so another sio_open can arrive during the wait. connecting_
    // refuses it for whatever port it names, as the port being opened is not in ports_ yet.
    if (ports_.find(port) || connecting_)
        return refuseOpen(PortOpenFailure::Reason::InUse);
    auto open = std::make_unique<OpenPort>();
    open->line = *line;
    // Taken before connecting, so a line locked by another program is never dialled. Each failing
    // return below destroys open and frees the lock with it.
    if (!open->lock.acquire(*line))
        return refuseOpen(PortOpenFailure::Reason::InUse);
    open->socket = std::make_unique<QTcpSocket>();
    connecting_ = true;
    const PortOpenFailure::Reason failed = connect(*open, *line);
    connecting_ = false;
    if (failed != PortOpenFailure::Reason::None)
        return refuseOpen(failed);
    // Turns off the socket's gathering of small writes, so a short request goes out without
    // waiting for more data.
    open->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Hooked up only after the connection came, so a failed attempt is not reported as a lost
    // port. The handlers capture the port number, not the entry, and look it up on each call,
    // since the entry may be closed by then.
    QObject::connect(open->socket.get(), &QTcpSocket::readyRead, this,
                     [this, port] { onReadyRead(port); });
    QObject::connect(open->socket.get(), &QTcpSocket::disconnected, this,
                     [this, port] { onDropped(port); });
    QObject::connect(open->socket.get(), &QTcpSocket::errorOccurred, this,
                     [this, port] { onDropped(port); });
    ports_.add(port, std::move(open));
    lastOpenFailure_ = {};
    return SioOk;
}

int32_t NetworkPortLayer::sio_close(int32_t port) {
    std::unique_ptr<OpenPort> open = ports_.take(port);
    if (!open)
        return SioBadPort;
    // Must come before abort(), whose disconnected signal would otherwise reach onDropped. The
    // lock is freed on return, when the connection is already closed.
    open->socket->disconnect(this);
    open->socket->abort();
    // The socket may be inside one of its own signals: it goes from the event loop.
    open->socket.release()->deleteLater();
    return SioOk;
}

// One drop can raise both errorOccurred and disconnected; the lost flag lets only the first
// schedule a report.
void NetworkPortLayer::onDropped(int32_t port) {
    OpenPort* open = ports_.find(port);
    if (!open || open->lost)
        return;
    open->lost = true;
    // Told from the event loop, never from inside a layer call.
    QTimer::singleShot(0, this, [this, port] {
        // The port may have been closed, or closed and opened again, before this runs; then there
        // is no loss left to report.
        if (!ports_.isLost(port))
            return;
        emit portLost(port);
        reportPortLost(port);
    });
}

int32_t NetworkPortLayer::sio_ioctl(int32_t port, int32_t speedCode, int32_t mode) {
    Q_UNUSED(mode);
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open)
        return result;
    // Code 12 gives 9600. Until Global::InitTables has run the names are empty, so each code
    // yields 0 and is refused.
    const int32_t baud = Global::CodeToBaud(speedCode);
    if (baud <= 0)
        return SioBadParam;
    open->baud = baud;
    return SioOk;
}

// The flow value is ignored; usable() is called just for the result it sets. sio_DTR and sio_RTS
// work the same way.
int32_t NetworkPortLayer::sio_flowctrl(int32_t port, int32_t) {
    int32_t result = SioOk;
    ports_.usable(port, result);
    return result;
}

int32_t NetworkPortLayer::sio_DTR(int32_t port, int32_t) {
    int32_t result = SioOk;
    ports_.usable(port, result);
    return result;
}

int32_t NetworkPortLayer::sio_RTS(int32_t port, int32_t) {
    int32_t result = SioOk;
    ports_.usable(port, result);
    return result;
}

int32_t NetworkPortLayer::sio_getbaud(int32_t port) {
    return ports_.baud(port);
}

// An unusable port and a failed socket read both return 0, the same as no data yet.
int32_t NetworkPortLayer::sio_read(int32_t port, char* buf, int32_t len) {
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open || len <= 0)
        return 0;
    if (open->line.kind == NetworkPortName::Kind::RtuOverTcp)
        return static_cast<int32_t>(std::max<qint64>(0, open->socket->read(buf, len)));
    // A reply longer than len is given out in pieces: with 8 bytes waiting and len 5, one call
    // returns 5 and the next 3.
    const int32_t n = std::min<int32_t>(len, static_cast<int32_t>(open->replies.size()));
    std::memcpy(buf, open->replies.constData(), static_cast<size_t>(n));
    open->replies.remove(0, n);
    return n;
}

void NetworkPortLayer::onReadyRead(int32_t port) {
    OpenPort* open = ports_.find(port);
    if (!open || open->line.kind != NetworkPortName::Kind::ModbusTcp)
        return;
    open->fromGateway.append(open->socket->readAll());
    takeMbapReplies(port, *open);
}

void NetworkPortLayer::takeMbapReplies(int32_t port, OpenPort& open) {
    // TCP keeps no frame borders: one arrival can hold several frames or part of one, so this
    // loops until the rest is incomplete.
    for (;;) {
        const int length = Mbap::FrameLength(open.fromGateway);
        if (length < 0) {
            // No Modbus TCP: handed on as it came, for the judge to name.
            open.replies.append(open.fromGateway);
            open.fromGateway.clear();
            return;
        }
        if (length == 0 || open.fromGateway.size() < length)
            return;
        const QByteArray adu = open.fromGateway.left(length);
        open.fromGateway.remove(0, length);
        const Mbap::Header header = *Mbap::ReadHeader(adu);
        // Emitted before the transaction check, so the monitor sees late replies too.
        emit mbapHeader(port, adu.left(Mbap::kHeaderBytes), false);
        if (header.transaction != open.transaction)
            continue; // the answer to an earlier request: nobody's now
        // Starts at the unit id, the header's last byte: from 00 01 00 00 00 05 01 03 02 00 FA it
        // keeps 01 03 02 00 FA and adds the CRC.
        open.replies.append(appendCrc_(adu.mid(Mbap::kHeaderBytes - 1)));
    }
}

int32_t NetworkPortLayer::sio_write(int32_t port, const char* buf, int32_t len) {
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open)
        return result;
    QByteArray out(buf, len);
    if (open->line.kind == NetworkPortName::Kind::ModbusTcp) {
        // A frame is station, PDU, CRC: the gateway makes its own CRC.
        if (len < 4)
            return SioBadParam;
        // An 8-byte request has one station byte, a 5-byte PDU (8 - 3) and two CRC bytes, and
        // leaves as 12 bytes.
        out = Mbap::Frame(++open->transaction, static_cast<uint8_t>(buf[0]),
                          QByteArrayView(buf + 1, len - 3));
        emit mbapHeader(port, out.left(Mbap::kHeaderBytes), true);
    }
    // The socket buffers the data, so success means it was accepted, not that the gateway received
    // it.
    if (open->socket->write(out) != out.size())
        return SioIoError;
    // The caller's own count, not the size of the wrapped frame: 8 for the request that left as 12
    // bytes.
    return len;
}

int32_t NetworkPortLayer::sio_SetWriteTimeouts(int32_t port, int32_t timeoutMs) {
    return ports_.setWriteTimeout(port, timeoutMs);
}

int32_t NetworkPortLayer::sio_GetWriteTimeouts(int32_t port, int32_t& timeoutMs) {
    return ports_.writeTimeout(port, timeoutMs);
}
