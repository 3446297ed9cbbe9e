#pragma once

#include "Global.h"
#include "SerialPortLayer.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// The port layer of the channel target: the reads of the test fake (queued
// chunks, one per read, split at the room; the idle result when nothing is
// queued; reads answer whether the port is open or not), without its record of
// every call. That record costs a string and a list per call and nothing in the
// target looks at it; here a call is a few comparisons.
class FuzzPortLayer : public SerialPortLayer {
public:
    // Ports 1 and 2 open, every other number does not.
    static bool openable(int32_t port) { return port == 1 || port == 2; }

    FuzzPortLayer() { pending_.reserve(64); } // most runs queue fewer chunks
    void queueRead(const QByteArray& bytes) { pending_.push_back(bytes); }
    int32_t idleReadResult = 0;

    int32_t sio_open(int32_t port) override { return openable(port) ? SioOk : SioBadPort; }
    int32_t sio_close(int32_t) override { return SioOk; }
    int32_t sio_ioctl(int32_t, int32_t speedCode, int32_t) override {
        baud_ = speedOfCode(speedCode);
        return SioOk;
    }
    int32_t sio_flowctrl(int32_t, int32_t) override { return SioOk; }
    int32_t sio_DTR(int32_t, int32_t) override { return SioOk; }
    int32_t sio_RTS(int32_t, int32_t) override { return SioOk; }
    // The speed of the last speed code set, as the fake reports it.
    int32_t sio_getbaud(int32_t) override { return baud_; }
    int32_t sio_read(int32_t, char* buf, int32_t len) override {
        if (front_ == pending_.size() || len <= 0)
            return idleReadResult;
        const QByteArray& next = pending_[front_];
        const auto left = static_cast<int32_t>(next.size() - frontRead_);
        const int32_t n = std::min(len, left);
        std::memcpy(buf, next.constData() + frontRead_, static_cast<size_t>(n));
        frontRead_ += n;
        if (frontRead_ == next.size()) {
            ++front_;
            frontRead_ = 0;
        }
        return n;
    }
    int32_t sio_write(int32_t, const char*, int32_t len) override { return len; }
    int32_t sio_SetWriteTimeouts(int32_t, int32_t timeoutMs) override {
        writeTimeout_ = timeoutMs;
        return SioOk;
    }
    int32_t sio_GetWriteTimeouts(int32_t, int32_t& timeoutMs) override {
        timeoutMs = writeTimeout_;
        return SioOk;
    }

private:
    // CodeToBaud of every code, read once: it parses the speed out of its name,
    // and a run sets a speed on every open. The table never changes in a run.
    static int32_t speedOfCode(int32_t code) {
        static const std::array<int32_t, Global::kBaudTableSize> speeds = [] {
            Global::InitTables();
            std::array<int32_t, Global::kBaudTableSize> s{};
            for (int32_t c = 0; c < Global::kBaudTableSize; ++c)
                s[static_cast<size_t>(c)] = Global::CodeToBaud(c);
            return s;
        }();
        if (code < 0 || code >= Global::kBaudTableSize)
            return Global::CodeToBaud(code);
        return speeds[static_cast<size_t>(code)];
    }

    // Chunks in the order queued; those before front_ are read. A vector, not a
    // deque: a deque allocates its map and a block even when nothing is queued.
    std::vector<QByteArray> pending_;
    size_t front_ = 0;
    qsizetype frontRead_ = 0; // bytes of the front chunk already read
    int32_t baud_ = 0;        // no speed code set: CodeToBaud finds none
    int32_t writeTimeout_ = 0;
};
