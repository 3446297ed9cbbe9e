#include "QtSerialPortLayer.h"

#include "Fnv1a.h"
#include "Global.h"
#include "LineMode.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include "unix/DeviceProbe.h"
#include "unix/PseudoTerminal.h"
#endif
#ifdef Q_OS_WIN
#include <QSerialPortInfo>
#ifndef NOMINMAX
#define NOMINMAX // std::min and std::max, not the macros
#endif
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
// More than Qt's read chunk (32 KiB), which QIODevice reserves in the buffer
// before each read: with a smaller bound the layer's own reads find the buffer
// full and start no transfer, and only the driver's receive event does, which
// Wine 8 never delivers to Qt.
constexpr qint64 kReadBufferBytes = 65536;
#else
constexpr qint64 kReadBufferBytes = 20480; // what one gathering of the channel can hold
#endif

QSerialPort::Parity qtParity(LineMode::Parity parity) {
    switch (parity) {
    case LineMode::Parity::Odd:
        return QSerialPort::OddParity;
    case LineMode::Parity::Even:
        return QSerialPort::EvenParity;
    default:
        return QSerialPort::NoParity;
    }
}

QSerialPort::FlowControl qtFlow(LineMode::Flow flow) {
    switch (flow) {
    case LineMode::Flow::Hardware:
        return QSerialPort::HardwareControl;
    case LineMode::Flow::Software:
        return QSerialPort::SoftwareControl;
    default:
        return QSerialPort::NoFlowControl;
    }
}

bool isPseudoTerminal(const QSerialPort& serial, const QString& devicePath) {
#ifdef Q_OS_UNIX
    return PseudoTerminal::isSlave(static_cast<int>(serial.handle()), devicePath);
#elif defined(Q_OS_WIN)
    // A port whose driver has no modem lines says "not supported" to a look at
    // them: Wine's port on a pseudo-terminal. It is handled as the pty it is.
    Q_UNUSED(devicePath);
    DWORD lines = 0;
    return !GetCommModemStatus(serial.handle(), &lines) && GetLastError() == ERROR_NOT_SUPPORTED;
#else
    Q_UNUSED(serial);
    Q_UNUSED(devicePath);
    return false;
#endif
}

// Whether the device of an open port has gone away, as the platform tells:
// the terminal hung up, or its node is gone or names another device now.
// Anything else (a read that found the bytes taken by another program on the
// same device, a full output queue) leaves the device where it is.
bool deviceWentAway(const QSerialPort& serial, const QString& devicePath) {
#ifdef Q_OS_UNIX
    const int fd = static_cast<int>(serial.handle());
    return DeviceProbe::hasHungUp(fd) || !DeviceProbe::stillNames(devicePath, fd);
#else
    Q_UNUSED(serial);
    Q_UNUSED(devicePath);
    return true;
#endif
}

// Why QSerialPort could not open the device at path.
PortOpenFailure openFailureOf(const QSerialPort& serial, const QString& path) {
    switch (serial.error()) {
    case QSerialPort::DeviceNotFoundError:
        return {PortOpenFailure::Reason::NoDevice, {}};
    case QSerialPort::PermissionError:
        // Qt says so for a refused open and for a device that another program
        // holds (its lock, or the exclusive flag of a terminal).
#ifdef Q_OS_UNIX
        if (!DeviceProbe::mayReadWrite(path))
            return {PortOpenFailure::Reason::NoPermission, DeviceProbe::groupToJoin(path)};
#else
        Q_UNUSED(path);
#endif
        return {PortOpenFailure::Reason::InUse, {}};
    default:
        return {PortOpenFailure::Reason::Other, {}};
    }
}

} // namespace

// One open port. A QObject so that closing can leave its deletion to the event
// loop: whatever is on the stack when the port closes may still touch it.
struct QtSerialPortLayer::OpenPort : QObject {
    QSerialPort* serial = new QSerialPort(this);
    QTimer* writeDeadline = new QTimer(this);
    QString devicePath; // the canonical path it was opened by
    bool pseudoTerminal = false;
    bool lost = false;
    // Qt stopped reading after an error that did not lose the device.
    bool readingStopped = false;
    // Inside one of our own writes: a resource error there is the output queue's.
    bool writing = false;
    int32_t writeTimeoutMs = kDefaultWriteTimeoutMs;
    int32_t baud = 0;
    QByteArray salvaged; // bytes received before the device went away

    bool deviceOpen() const { return serial->isOpen(); }
};

QtSerialPortLayer::QtSerialPortLayer(QObject* parent)
    : QtSerialPortLayer(PortNameMap::forThisProgram(), parent) {}

QtSerialPortLayer::QtSerialPortLayer(const PortNameMap& names, QObject* parent)
    : PortLayerObject(names, parent) {}

QtSerialPortLayer::~QtSerialPortLayer() {
    ports_.forEach([this](OpenPort& open) {
        QObject::disconnect(open.serial, nullptr, this, nullptr);
        QObject::disconnect(open.writeDeadline, nullptr, this, nullptr);
        open.writeDeadline->stop();
        open.serial->close();
    });
    ports_.clear();
}

bool QtSerialPortLayer::isPortLost(int32_t port) const {
    return ports_.isLost(port);
}

PortOpenFailure QtSerialPortLayer::lastOpenFailure() const {
    return lastOpenFailure_;
}

int32_t QtSerialPortLayer::refuseOpen(PortOpenFailure::Reason reason, int32_t result) {
    lastOpenFailure_ = {reason, {}};
    return result;
}

int32_t QtSerialPortLayer::sio_open(int32_t port) {
    if (ports_.find(port)) // already open here; the device allows one user
        return refuseOpen(PortOpenFailure::Reason::InUse, SioOpenFail);
    const QString device = names_.devicePath(port);
    if (device.isEmpty())
        return refuseOpen(PortOpenFailure::Reason::NoDevice, SioBadPort);
#ifdef Q_OS_WIN
    // COMn is no path; Windows opens a port for one handle only, which keeps a
    // second owner out.
    const QString opened = device;
#else
    // Every level of links resolved: QSerialPort names the lock after the path
    // it is given, and one device must have one lock whatever the way to it
    // (root passes the exclusive-open flag, so the lock is all that stops a
    // second owner). A link that points nowhere has no canonical path.
    const QString opened = QFileInfo(device).canonicalFilePath();
    if (opened.isEmpty())
        return refuseOpen(PortOpenFailure::Reason::NoDevice, SioBadPort);
#endif

    auto open = std::make_unique<OpenPort>();
    open->serial->setPortName(opened);
    open->devicePath = opened;
    // The channel drains at most 1024 bytes per 50 ms poll; a virtual port or a very
    // fast line can deliver more, so bound what piles up here (the device keeps the rest).
    open->serial->setReadBufferSize(kReadBufferBytes);
    if (!open->serial->open(QIODevice::ReadWrite)) {
        lastOpenFailure_ = openFailureOf(*open->serial, opened);
#ifdef Q_OS_WIN
        // A COMn that is not there is no port, as a missing node is elsewhere.
        if (lastOpenFailure_.reason == PortOpenFailure::Reason::NoDevice)
            return SioBadPort;
#endif
        return SioOpenFail;
    }
    lastOpenFailure_ = {};
    open->pseudoTerminal = isPseudoTerminal(*open->serial, opened);
    open->baud = open->serial->baudRate();
    open->writeDeadline->setSingleShot(true);

    connect(open->serial, &QSerialPort::errorOccurred, this,
            [this, port](QSerialPort::SerialPortError error) { onPortError(port, error); });
    connect(open->writeDeadline, &QTimer::timeout, this, [this, port] { onWriteDeadline(port); });
    ports_.add(port, std::move(open));
    return SioOk;
}

void QtSerialPortLayer::release(std::unique_ptr<OpenPort> open) {
    open->writeDeadline->stop();
    open->serial->close();
    open.release()->deleteLater();
}

int32_t QtSerialPortLayer::sio_close(int32_t port) {
    std::unique_ptr<OpenPort> open = ports_.take(port);
    if (!open)
        return SioBadPort;
    QObject::disconnect(open->serial, nullptr, this, nullptr);
    QObject::disconnect(open->writeDeadline, nullptr, this, nullptr);
    release(std::move(open));
    return SioOk;
}

int32_t QtSerialPortLayer::settingResult(OpenPort& open, bool applied) {
    if (applied)
        return SioOk;
    if (open.pseudoTerminal) {
        open.serial->clearError();
        return SioOk;
    }
    return SioIoError;
}

int32_t QtSerialPortLayer::sio_ioctl(int32_t port, int32_t speedCode, int32_t mode) {
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open)
        return result;
    const int32_t baud = Global::CodeToBaud(speedCode);
    const std::optional<LineMode> line = LineMode::decode(mode);
    if (baud <= 0 || !line)
        return SioBadParam;

    // Every device, virtual or not, must take the speed: it is what sio_getbaud
    // reports and what the write time-outs are worked out from.
    if (!open->serial->setBaudRate(baud))
        return SioIoError;
    open->baud = baud;
    const auto dataBits = static_cast<QSerialPort::DataBits>(line->dataBits); // Data5 is 5 ...
    const QSerialPort::StopBits stopBits =
        line->twoStopBits ? QSerialPort::TwoStop : QSerialPort::OneStop;
    if ((result = settingResult(*open, open->serial->setDataBits(dataBits))) != SioOk)
        return result;
    if ((result = settingResult(*open, open->serial->setStopBits(stopBits))) != SioOk)
        return result;
    return settingResult(*open, open->serial->setParity(qtParity(line->parity)));
}

int32_t QtSerialPortLayer::sio_flowctrl(int32_t port, int32_t flow) {
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open)
        return result;
    const std::optional<LineMode::Flow> control = LineMode::decodeFlow(flow);
    if (!control)
        return SioBadParam;
    return settingResult(*open, open->serial->setFlowControl(qtFlow(*control)));
}

int32_t QtSerialPortLayer::sio_DTR(int32_t port, int32_t state) {
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open)
        return result;
    return settingResult(*open, open->serial->setDataTerminalReady(state != 0));
}

int32_t QtSerialPortLayer::sio_RTS(int32_t port, int32_t state) {
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open)
        return result;
    return settingResult(*open, open->serial->setRequestToSend(state != 0));
}

int32_t QtSerialPortLayer::sio_getbaud(int32_t port) {
    return ports_.baud(port);
}

int32_t QtSerialPortLayer::sio_read(int32_t port, char* buf, int32_t len) {
    OpenPort* open = ports_.find(port);
    if (!open)
        return SioBadPort;
    if (!buf || len <= 0)
        return 0;
    if (!open->salvaged.isEmpty()) {
        const int32_t n = std::min(len, static_cast<int32_t>(open->salvaged.size()));
        std::memcpy(buf, open->salvaged.constData(), static_cast<size_t>(n));
        open->salvaged.remove(0, n);
        return n;
    }
    if (open->lost || !open->serial->isOpen())
        return 0;
    if (open->readingStopped) {
        // Started again here, once a poll, so a device that keeps failing its
        // reads costs a try every 50 ms and no more.
        open->readingStopped = false;
        open->serial->setReadBufferSize(kReadBufferBytes); // Qt reads on again
    }
    // Only the buffer the event loop has filled: this never waits.
    const qint64 n = open->serial->read(buf, len);
    return n > 0 ? static_cast<int32_t>(n) : 0;
}

int32_t QtSerialPortLayer::sio_write(int32_t port, const char* buf, int32_t len) {
    int32_t result = SioOk;
    OpenPort* open = ports_.usable(port, result);
    if (!open)
        return result;
    if (len < 0 || (!buf && len > 0))
        return SioBadParam;
    if (len == 0)
        return 0;
    open->writing = true;
    const qint64 queued = open->serial->write(buf, len);
    // Hand over what the driver takes now, without waiting for the event loop.
    if (queued == len)
        open->serial->flush();
    open->writing = false;
    if (queued != len)
        return SioIoError;
    if (open->serial->bytesToWrite() > 0)
        open->writeDeadline->start(std::max(open->writeTimeoutMs, 0));
    return len;
}

void QtSerialPortLayer::onWriteDeadline(int32_t port) {
    OpenPort* open = ports_.find(port);
    if (!open || open->lost || !open->serial->isOpen())
        return;
    open->writing = true;
    open->serial->flush();
    open->writing = false;
    // Output that could not be handed over in time is dropped, so a stalled
    // line cannot hold frames back without bound.
    if (open->serial->bytesToWrite() > 0)
        open->serial->clear(QSerialPort::Output);
}

int32_t QtSerialPortLayer::sio_SetWriteTimeouts(int32_t port, int32_t timeoutMs) {
    return ports_.setWriteTimeout(port, timeoutMs);
}

int32_t QtSerialPortLayer::sio_GetWriteTimeouts(int32_t port, int32_t& timeoutMs) {
    return ports_.writeTimeout(port, timeoutMs);
}

void QtSerialPortLayer::onPortError(int32_t port, QSerialPort::SerialPortError error) {
    OpenPort* open = ports_.find(port);
    if (!open || open->lost || !open->serial->isOpen())
        return;
    const bool readFailed =
        error == QSerialPort::ReadError || (error == QSerialPort::ResourceError && !open->writing);
    if (!readFailed)
        return; // a full output queue: its pending output is left to the write deadline
    if (!deviceWentAway(*open->serial, open->devicePath)) {
        // The device is still there (another program on it took the bytes,
        // say): the port stays open and the host is told.
        open->serial->clearError();
        if (error == QSerialPort::ResourceError)
            open->readingStopped = true; // Qt stops reading after one
        reportReadFailedLater(port);
        return;
    }
    // Qt keeps reporting a vanished device in a tight loop while the port
    // stays open; closing it is the only way to stop that.
    open->lost = true;
    open->salvaged += open->serial->readAll();
    open->writeDeadline->stop();
    open->serial->close();
    reportPortLostLater(port);
}

uint64_t QtSerialPortLayer::presentDevicesStamp() {
    Fnv1a hash;
#ifdef Q_OS_UNIX
    for (int32_t port = 1; port <= kPortScanCount; ++port) {
        const std::optional<DeviceProbe::NodeIdentity> node =
            DeviceProbe::identify(names_.devicePath(port));
        if (!node)
            continue;
        hash.addNumber(static_cast<uint64_t>(port));
        hash.addNumber(node->fileSystem);
        hash.addNumber(node->inode);
        hash.addNumber(node->device);
        hash.addNumber(node->type);
    }
#elif defined(Q_OS_WIN)
    // The system's own list of serial ports, with no open: plug and play.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QByteArray name = info.portName().toUtf8();
        hash.addNumber(static_cast<uint64_t>(name.size()));
        hash.addBytes(name.constData(), static_cast<size_t>(name.size()));
    }
#endif
    return hash.value();
}
