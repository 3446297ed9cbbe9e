#pragma once

#include "SerialPortLayer.h"

#include <QElapsedTimer>
#include <cstdint>

// Passes every call to another port layer and notes when the last frame was
// written and when a read last gave bytes, on its own monotonic clock.
class TimestampingPortLayer : public SerialPortLayer {
public:
    explicit TimestampingPortLayer(SerialPortLayer& inner);

    // Nanoseconds on the layer's clock.
    int64_t now() const { return clock_.nsecsElapsed(); }
    int64_t lastWriteNs() const { return lastWriteNs_; }
    int64_t lastDataReadNs() const { return lastDataReadNs_; }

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

private:
    SerialPortLayer& inner_;
    QElapsedTimer clock_;
    int64_t lastWriteNs_ = -1;
    int64_t lastDataReadNs_ = -1;
};
