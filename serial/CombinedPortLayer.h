/*
 * Puts one interface in front of two layers: of() chooses a layer from the port number, and the
 * call goes on to it with its arguments unchanged. Losses travel the other way, from either layer
 * through the private listener methods to whoever listens to this object. It holds references
 * only, so both layers must outlive it.
 */
#pragma once

#include "NetworkPortLayer.h"
#include "SerialPortLayer.h"

// The window's one port layer: the serial ports (numbers 1-100) through their
// layer, the network lines (from NetworkPortLayer::kFirstPort) through theirs.
// Each one's losses reach whoever listens here.
class CombinedPortLayer : public SerialPortLayer, private PortLossListener {
public:
    CombinedPortLayer(SerialPortLayer& serial, NetworkPortLayer& network);
    ~CombinedPortLayer() override;

    NetworkPortLayer& network() { return network_; }

    int32_t sio_open(int32_t port) override;
    int32_t sio_close(int32_t port) override { return of(port).sio_close(port); }
    int32_t sio_ioctl(int32_t port, int32_t speedCode, int32_t mode) override {
        return of(port).sio_ioctl(port, speedCode, mode);
    }
    int32_t sio_flowctrl(int32_t port, int32_t flow) override {
        return of(port).sio_flowctrl(port, flow);
    }
    int32_t sio_DTR(int32_t port, int32_t state) override { return of(port).sio_DTR(port, state); }
    int32_t sio_RTS(int32_t port, int32_t state) override { return of(port).sio_RTS(port, state); }
    int32_t sio_getbaud(int32_t port) override { return of(port).sio_getbaud(port); }
    int32_t sio_read(int32_t port, char* buf, int32_t len) override {
        return of(port).sio_read(port, buf, len);
    }
    int32_t sio_write(int32_t port, const char* buf, int32_t len) override {
        return of(port).sio_write(port, buf, len);
    }
    int32_t sio_SetWriteTimeouts(int32_t port, int32_t timeoutMs) override {
        return of(port).sio_SetWriteTimeouts(port, timeoutMs);
    }
    int32_t sio_GetWriteTimeouts(int32_t port, int32_t& timeoutMs) override {
        return of(port).sio_GetWriteTimeouts(port, timeoutMs);
    }
    // Only the serial layer is asked, so a change in the list of network lines does not alter this
    // stamp.
    uint64_t presentDevicesStamp() override { return serial_.presentDevicesStamp(); }
    // Asks the layer of the last failed open, or the serial layer before any has failed. A later
    // success does not change which layer is asked.
    PortOpenFailure lastOpenFailure() const override { return lastFailedBy_->lastOpenFailure(); }

private:
    // Port 1000 goes to serial_ and 1001 to network_. Zero and negative numbers go to serial_ too.
    SerialPortLayer& of(int32_t port) {
        return NetworkPortLayer::isNetworkPort(port) ? static_cast<SerialPortLayer&>(network_)
                                                     : serial_;
    }
    void PortLost(int32_t port) override { reportPortLost(port); }
    void PortReadFailed(int32_t port) override { reportPortReadFailed(port); }

    SerialPortLayer& serial_;
    NetworkPortLayer& network_;
    SerialPortLayer* lastFailedBy_;
};
