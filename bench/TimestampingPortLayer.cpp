/*
 * Wraps a port layer so that a benchmark can see when bytes last went out and came in. Calls go
 * straight to the inner layer with their results unchanged; only sio_write and sio_read also note
 * a time, both on the one clock started at construction, so the two can be subtracted.
 */
#include "TimestampingPortLayer.h"

// The inner layer is borrowed and must outlive this one. The clock has to run before now() is
// first asked.
TimestampingPortLayer::TimestampingPortLayer(SerialPortLayer& inner) : inner_(inner) {
    clock_.start();
}

int32_t TimestampingPortLayer::sio_open(int32_t port) {
    return inner_.sio_open(port);
}

int32_t TimestampingPortLayer::sio_close(int32_t port) {
    return inner_.sio_close(port);
}

int32_t TimestampingPortLayer::sio_ioctl(int32_t port, int32_t speedCode, int32_t mode) {
    return inner_.sio_ioctl(port, speedCode, mode);
}

int32_t TimestampingPortLayer::sio_flowctrl(int32_t port, int32_t flow) {
    return inner_.sio_flowctrl(port, flow);
}

int32_t TimestampingPortLayer::sio_DTR(int32_t port, int32_t state) {
    return inner_.sio_DTR(port, state);
}

int32_t TimestampingPortLayer::sio_RTS(int32_t port, int32_t state) {
    return inner_.sio_RTS(port, state);
}

int32_t TimestampingPortLayer::sio_getbaud(int32_t port) {
    return inner_.sio_getbaud(port);
}

int32_t TimestampingPortLayer::sio_read(int32_t port, char* buf, int32_t len) {
    const int32_t count = inner_.sio_read(port, buf, len);
    // Reads that give nothing or fail leave the time alone, so polling an idle port does not move
    // it.
    if (count > 0)
        lastDataReadNs_ = now();
    return count;
}

int32_t TimestampingPortLayer::sio_write(int32_t port, const char* buf, int32_t len) {
    // Noted before the call, so time spent inside the inner write counts towards the reply; a
    // failed write is noted too.
    lastWriteNs_ = now();
    return inner_.sio_write(port, buf, len);
}

int32_t TimestampingPortLayer::sio_SetWriteTimeouts(int32_t port, int32_t timeoutMs) {
    return inner_.sio_SetWriteTimeouts(port, timeoutMs);
}

int32_t TimestampingPortLayer::sio_GetWriteTimeouts(int32_t port, int32_t& timeoutMs) {
    return inner_.sio_GetWriteTimeouts(port, timeoutMs);
}
