#pragma once

#include <QString>
#include <cstdint>

// Told what befalls an open port between the layer's calls.
class PortLossListener {
public:
    // The device went away (an adapter pulled out, the far end of a
    // pseudo-terminal closed).
    virtual void PortLost(int32_t port) = 0;
    // A read failed while the device is still there (another program on the
    // same device took the bytes that had arrived, say). The port stays open.
    virtual void PortReadFailed(int32_t port) { (void)port; }

protected:
    ~PortLossListener() = default;
};

// Why a port did not open, as far as the layer can tell.
struct PortOpenFailure {
    enum class Reason {
        None,         // it opened
        NoDevice,     // nothing at the device path, or no device behind it
        InUse,        // another program has the device
        NoPermission, // the user may not open the device
        LineSettings, // it opened but refused a line setting
        UnsupportedSpeed,
        // A network line: its connection was refused, did not come within the
        // connect time-out, its host name names no host, or no route leads there.
        ConnectionRefused,
        ConnectTimedOut,
        HostNotFound,
        NoRoute,
        Other,
    };
    Reason reason = Reason::None;
    // NoPermission: the group the device node admits, when the user is not in
    // it (so joining it would help); else empty.
    QString accessGroup;
};

// The operations the serial channel needs from a serial-port library. Every
// call takes the port number first (the N of "COMN"). Results: 0 is success
// wherever a result is looked at; failures are the negative codes below.
class SerialPortLayer {
public:
    enum Result : int32_t {
        SioOk = 0,
        SioBadPort = -1,  // no such port, or the port is not open here
        SioOpenFail = -2, // the device exists but refused to open
        SioBadParam = -3, // a speed code, mode word or flow word we cannot express
        SioIoError = -4,  // the device refused a setting or an I/O operation
    };

    // Framing mode word: data bits in bits 0-1, stop bits in bit 2, parity in bits 3-5.
    static constexpr int32_t kData5 = 0, kData6 = 1, kData7 = 2, kData8 = 3;
    static constexpr int32_t kStop1 = 0, kStop2 = 4;
    static constexpr int32_t kParityNone = 0, kParityOdd = 8, kParityEven = 24;
    // Flow-control word.
    static constexpr int32_t kFlowHardware = 3, kFlowSoftware = 12;
    // A port scan tries the numbers 1 to this.
    static constexpr int32_t kPortScanCount = 100;

    virtual ~SerialPortLayer() = default;

    virtual int32_t sio_open(int32_t port) = 0;
    virtual int32_t sio_close(int32_t port) = 0;
    // speedCode is a row of the line-speed table (Global).
    virtual int32_t sio_ioctl(int32_t port, int32_t speedCode, int32_t mode) = 0;
    virtual int32_t sio_flowctrl(int32_t port, int32_t flow) = 0;
    virtual int32_t sio_DTR(int32_t port, int32_t state) = 0;
    virtual int32_t sio_RTS(int32_t port, int32_t state) = 0;
    // Current speed in bits per second (0 when unknown).
    virtual int32_t sio_getbaud(int32_t port) = 0;
    // Never blocks: copies up to len bytes that have already arrived; the count, or <= 0 for none.
    virtual int32_t sio_read(int32_t port, char* buf, int32_t len) = 0;
    // Writes len bytes; how long it may take is bounded by the write time-out in force.
    virtual int32_t sio_write(int32_t port, const char* buf, int32_t len) = 0;
    virtual int32_t sio_SetWriteTimeouts(int32_t port, int32_t timeoutMs) = 0;
    virtual int32_t sio_GetWriteTimeouts(int32_t port, int32_t& timeoutMs) = 0;

    // A value that changes whenever the set of devices the port numbers name
    // changes (one plugged in, pulled out or linked anew). Cheap: no port is
    // opened, so a port list can be kept current without a scan each time it
    // is looked at. A layer that cannot tell gives the same value always.
    virtual uint64_t presentDevicesStamp() { return 0; }

    // Why the latest sio_open that failed did so; Other from a layer that cannot tell.
    virtual PortOpenFailure lastOpenFailure() const { return {PortOpenFailure::Reason::Other, {}}; }

    // One listener at a time; nullptr stops the reports.
    void setPortLossListener(PortLossListener* listener) { lossListener_ = listener; }
    PortLossListener* portLossListener() const { return lossListener_; }

protected:
    // Layers report from the event loop, never from inside one of their calls,
    // so the listener may call the layer back.
    void reportPortLost(int32_t port) {
        if (lossListener_)
            lossListener_->PortLost(port);
    }
    void reportPortReadFailed(int32_t port) {
        if (lossListener_)
            lossListener_->PortReadFailed(port);
    }

private:
    PortLossListener* lossListener_ = nullptr;
};
