#pragma once

#include "OpenPortTable.h"
#include "PortLayerObject.h"

#include <QObject>
#include <QSerialPort>
#include <memory>

class QTimer;

// The port layer on QSerialPort. Port numbers become devices through a
// PortNameMap; speed codes are rows of the line table (Global).
//
// Nothing here blocks: reads hand out what the event loop has already
// received, and writes are queued with a deadline (the write time-out in force
// when they were made) after which output still pending is dropped.
//
// A pseudo-terminal cannot carry parity, data bits, stop bits, flow control or
// modem lines; settings of that kind that it refuses are accepted, so a virtual
// port opens with every line setting. A real port that refuses one fails.
//
// When the device goes away under an open port (adapter unplugged, far end of
// a pty closed: the terminal hangs up, or its node goes or names another
// device) the port is closed at once and marked lost: reads give no data,
// writes and settings give SioIoError, until sio_close and a new sio_open.
// The port-loss listener and the portLost signal are told. A read that fails
// while the device is still there (a second program reading the same device
// takes the bytes) leaves the port open and reading; the listener's
// PortReadFailed and the readFailed signal are told.
//
// A device is opened by its canonical path (every link resolved), so QSerialPort
// names its lock file after the device itself: reached through a comN link, a
// /dev/serial/by-id link or directly, one device has one lock and one owner.
// On Windows port N is COMN, which Windows itself opens for one owner only; a
// port whose driver says it has no modem lines (Wine's port on a pty) is taken
// as the pseudo-terminal it is.
class QtSerialPortLayer : public PortLayerObject {
    Q_OBJECT
public:
    explicit QtSerialPortLayer(QObject* parent = nullptr);
    explicit QtSerialPortLayer(const PortNameMap& names, QObject* parent = nullptr);
    ~QtSerialPortLayer() override;

    // True once the open port's device has gone away; false after sio_close.
    bool isPortLost(int32_t port) const;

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
    // From a look at the nodes of ports 1-100 (links followed), not an open; on
    // Windows from the system's list of serial ports.
    uint64_t presentDevicesStamp() override;
    PortOpenFailure lastOpenFailure() const override;

private:
    struct OpenPort;

    // A refused setting counts as done on a pty; clears the port's error then.
    static int32_t settingResult(OpenPort& open, bool applied);
    void onPortError(int32_t port, QSerialPort::SerialPortError error);
    void onWriteDeadline(int32_t port);
    static void release(std::unique_ptr<OpenPort> open);
    int32_t refuseOpen(PortOpenFailure::Reason reason, int32_t result);

    OpenPortTable<OpenPort> ports_;
    PortOpenFailure lastOpenFailure_;
};
