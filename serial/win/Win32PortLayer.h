#pragma once

#include "OpenPortTable.h"
#include "PortLayerObject.h"

#include <QObject>
#include <QString>
#include <memory>

// The port layer on the Win32 communications API, for the Windows build: port
// N is the device COMN, opened as \\.\COMN (the only form that reaches COM10
// and above). It behaves as QtSerialPortLayer does on Linux:
//
// Nothing blocks: reads take only what the driver has already received, and
// writes are handed to the driver without waiting, with a deadline (the write
// time-out in force when they were made) after which output still pending is
// dropped.
//
// A device without modem lines (a virtual port, Wine's port on a
// pseudo-terminal) answers a DTR or RTS change with "not supported"; that is
// accepted, so such a port opens with every line setting. Any other refusal
// fails.
//
// When the device goes away under an open port (adapter unplugged) the port
// is closed at once and marked lost: reads give no data, writes and settings
// give SioIoError, until sio_close and a new sio_open.
class Win32PortLayer : public PortLayerObject {
    Q_OBJECT
public:
    explicit Win32PortLayer(QObject* parent = nullptr);
    explicit Win32PortLayer(const PortNameMap& names, QObject* parent = nullptr);
    ~Win32PortLayer() override;

    // "COM12" -> "\\.\COM12"; a name already in that form is kept.
    static QString deviceFileName(const QString& portName);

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
    // Follows the serial devices Windows lists as present (plug and play).
    uint64_t presentDevicesStamp() override;

private:
    struct OpenPort;

    int32_t setModemLine(int32_t port, bool dtr, int32_t state);
    // Hands the queued output to the driver; false when the device refused it.
    bool startWrite(int32_t port, OpenPort& open);
    void onWriteDone(int32_t port);
    void onWriteDeadline(int32_t port);
    void markLost(int32_t port, OpenPort& open);

    OpenPortTable<OpenPort> ports_;
};
