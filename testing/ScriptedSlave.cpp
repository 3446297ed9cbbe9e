/*
 * Runs a Modbus RTU slave on a thread of its own at the master end of a pseudo-terminal. The
 * thread cuts the incoming bytes into 8-byte requests, takes the next scripted delay, waits it out
 * and writes the reply, so requests are answered strictly in order. The delays are shared with the
 * test's thread under a mutex; the request count and the stop flag are atomics.
 */
#include "ScriptedSlave.h"

#include "FrameCodec.h"

#include <chrono>

namespace {

constexpr int kRequestBytes = 8; // station, function, two words, CRC: 03 and 06 alike

// High byte first, so 00 1E gives 30. Without the inner casts a byte of 0x80 or more could be
// sign-extended and spoil the word.
uint16_t word(const QByteArray& bytes, int at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 1]));
}

} // namespace

ScriptedSlave::ScriptedSlave(QMap<uint16_t, uint16_t> registers, int station)
    : registers_(std::move(registers)), station_(station) {
    if (pty_.isOpen())
        thread_ = std::thread([this] { serve(); });
}

ScriptedSlave::~ScriptedSlave() {
    // Set before the join, because serve() returns only on this flag.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void ScriptedSlave::setDelays(const QList<int>& delaysMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    delays_ = delaysMs;
}

QByteArray ScriptedSlave::replyTo(const QByteArray& request) {
    const auto function = static_cast<uint8_t>(request[1]);
    const uint16_t first = word(request, 2);
    QByteArray body;
    body.append(static_cast<char>(station_));
    if (function == 0x06) {
        registers_[first] = word(request, 4);
        return WithCrc(body + request.mid(1, 5));
    }
    const uint16_t count = word(request, 4);
    body.append(static_cast<char>(0x03)).append(static_cast<char>(2 * count));
    for (uint16_t i = 0; i < count; ++i) {
        // An address missing from the map reads as 0 and is not added to it.
        const uint16_t v = registers_.value(static_cast<uint16_t>(first + i));
        body.append(static_cast<char>(v >> 8)).append(static_cast<char>(v & 0xFF));
    }
    return WithCrc(body);
}

void ScriptedSlave::serve() {
    QByteArray pending;
    while (!stopping_) {
        pending += pty_.readAvailable();
        if (pending.size() < kRequestBytes) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const QByteArray request = pending.left(kRequestBytes);
        pending.remove(0, kRequestBytes);
        int delayMs = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!delays_.isEmpty())
                delayMs = delays_.takeFirst();
        }
        ++requests_;
        // A request for another station has already been counted and has used up its delay.
        // Station 0 is answered too, under the slave's own number.
        if (static_cast<uint8_t>(request[0]) != station_ && request[0] != 0)
            continue;
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        while (!stopping_ && std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pty_.write(replyTo(request));
    }
}
