// The simulated module's request handling: any series of frames, with or
// without a right CRC, to any station, at any time on the module's clock.
// What must hold, written from the Modbus RTU rules and the register map:
//  - a frame with a wrong CRC, shorter than 4 bytes, to another station or
//    during the restart silence gets no reply;
//  - a reply carries the request's address byte and a right CRC, and is at
//    most 256 bytes;
//  - a function other than 03 and 06 gets exception 01; any exception reply
//    is 5 bytes: address, function | 0x80, code 01, 02 or 03;
//  - a read reply holds 2 * count bytes for a count of 1 to 125, each
//    register as a read of it gives at that instant;
//  - a write reply echoes the request, and the register then holds the value;
//  - a dry run (the reply to a request heard at the wrong speed) changes
//    nothing and predicts the real reply exactly.
//
// Input: one byte for the station address, then a series of runs, each
//   flags (bit 0: append the right CRC; bit 1: dry run first;
//          bits 2..7: module clock advance in 50 ms steps before the frame),
//   length, that many frame bytes.
// -max_len 1024 holds a few frames of the longest kind.

#include "FuzzCheck.h"
#include "ManualTickSource.h"
#include "ReferenceCrc.h"
#include "Registers.h"
#include "SimulatedModule.h"
#include "TickSource.h"

#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

constexpr uint32_t kRestartSilenceMs = 500;

uint16_t modbusCrc(const QByteArray& bytes) {
    return ReferenceCrc::bitwise(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<size_t>(bytes.size()));
}

bool crcIsRight(const QByteArray& frame) {
    if (frame.size() < 3)
        return false;
    const uint16_t crc = modbusCrc(frame.left(frame.size() - 2));
    return static_cast<uint8_t>(frame[frame.size() - 2]) == (crc & 0xFF) &&
           static_cast<uint8_t>(frame[frame.size() - 1]) == (crc >> 8);
}

uint16_t word(const QByteArray& frame, int at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(frame[at]) << 8) |
                                 static_cast<uint8_t>(frame[at + 1]));
}

// What the module holds; the readings follow from these and the clock.
struct Snapshot {
    std::array<uint16_t, 6> line{};
    std::array<uint8_t, SimulatedModule::kChannels> inputTypes{};
    std::array<int16_t, SimulatedModule::kChannels> offsets{};
    int restarts = 0;
    bool operator==(const Snapshot& other) const {
        return line == other.line && inputTypes == other.inputTypes && offsets == other.offsets &&
               restarts == other.restarts;
    }
};

Snapshot snapshot(const SimulatedModule& module) {
    Snapshot s;
    s.line = {module.stationAddress(), module.baudCode(), module.stopBitsCode(),
              module.parityCode(),     module.deviceId(), uint16_t(module.isRestarting())};
    for (int ch = 0; ch < SimulatedModule::kChannels; ++ch) {
        s.inputTypes[ch] = module.inputType(ch);
        s.offsets[ch] = module.offsetTenths(ch);
    }
    s.restarts = module.restartCount();
    return s;
}

void checkReply(const SimulatedModule& module, const QByteArray& request, const QByteArray& reply) {
    FUZZ_CHECK(reply.size() >= 5 && reply.size() <= 256);
    FUZZ_CHECK(crcIsRight(reply));
    FUZZ_CHECK(reply[0] == request[0]);
    const auto function = static_cast<uint8_t>(request[1]);
    const auto replied = static_cast<uint8_t>(reply[1]);
    if (replied & 0x80) {
        FUZZ_CHECK(replied == (function | 0x80));
        FUZZ_CHECK(reply.size() == 5);
        const auto code = static_cast<uint8_t>(reply[2]);
        FUZZ_CHECK(code >= 1 && code <= 3);
        FUZZ_CHECK((function != 0x03 && function != 0x06) == (code == 1));
        return;
    }
    FUZZ_CHECK(replied == function);
    FUZZ_CHECK(request.size() == 8);
    if (function == 0x03) {
        const uint16_t first = word(request, 2);
        const uint16_t count = word(request, 4);
        FUZZ_CHECK(count >= 1 && count <= 125);
        FUZZ_CHECK(static_cast<uint8_t>(reply[2]) == 2 * count);
        FUZZ_CHECK(reply.size() == 5 + 2 * count);
        for (int i = 0; i < count; ++i) {
            FUZZ_CHECK(first + i <= 0xFFFF);
            const auto value = module.readRegister(static_cast<uint16_t>(first + i));
            FUZZ_CHECK(value && *value == word(reply, 3 + 2 * i));
        }
    } else {
        FUZZ_CHECK(function == 0x06);
        FUZZ_CHECK(reply == request);
        const auto held = module.readRegister(word(request, 2));
        FUZZ_CHECK(!held || *held == word(request, 4));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    ModuleSettings settings;
    settings.stationAddress = static_cast<uint8_t>(data[0] == 0    ? 1
                                                   : data[0] > 254 ? 254
                                                                   : data[0]);
    settings.restartSilenceMs = kRestartSilenceMs;
    ManualTickSource ticks(1000);
    SimulatedModule module(ticks, settings);
    std::optional<uint32_t> restartedAt;

    size_t pos = 1;
    while (pos + 2 <= size) {
        const uint8_t flags = data[pos];
        const size_t length = data[pos + 1];
        pos += 2;
        QByteArray frame(reinterpret_cast<const char*>(data + pos),
                         static_cast<qsizetype>(length < size - pos ? length : size - pos));
        pos += static_cast<size_t>(frame.size());
        if (flags & 0x01) {
            const uint16_t crc = modbusCrc(frame);
            frame.append(static_cast<char>(crc & 0xFF));
            frame.append(static_cast<char>(crc >> 8));
        }
        ticks.advance(50u * (flags >> 2));

        const uint8_t station = module.stationAddress();
        const bool silent = restartedAt && ticks.GetTickCount() - *restartedAt < kRestartSilenceMs;
        const bool heard = frame.size() >= 4 && crcIsRight(frame) &&
                           (static_cast<uint8_t>(frame[0]) == station || frame[0] == 0) && !silent;

        std::optional<QByteArray> predicted;
        if (flags & 0x02) {
            const Snapshot before = snapshot(module);
            predicted = module.replyWithoutActing(frame);
            FUZZ_CHECK(snapshot(module) == before);
            FUZZ_CHECK(module.stationAddress() == station);
        }
        const int restartsBefore = module.restartCount();
        const std::optional<QByteArray> reply = module.handleFrame(frame);
        if (flags & 0x02)
            FUZZ_CHECK(predicted == reply);
        FUZZ_CHECK(reply.has_value() == heard);
        if (reply)
            checkReply(module, frame, *reply);
        if (module.restartCount() != restartsBefore) {
            // Only the restart code written into the restart register restarts it.
            FUZZ_CHECK(reply && *reply == frame && word(frame, 2) == REG_RESTART &&
                       word(frame, 4) == RESTART_CODE);
            restartedAt = ticks.GetTickCount();
        }
    }
    return 0;
}
