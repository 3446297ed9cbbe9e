#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>
#include <cstdint>
#include <optional>

// How long bytes take on a line: its speed and the bits each character takes
// (start, 8 data, the parity bit if any, the stop bits).
struct LineTiming {
    int32_t baud = 9600;
    int32_t bitsPerByte = 10;

    static LineTiming of(int32_t baud, bool parity, int32_t stopBits) {
        return {baud, 1 + 8 + (parity ? 1 : 0) + stopBits};
    }
    // One character, truncated to whole microseconds.
    int64_t characterUs() const;
    // That many bytes back to back, truncated to whole microseconds.
    int64_t bytesUs(int64_t bytes) const;
    // The same, rounded up to whole milliseconds; 0 at no speed.
    int32_t bytesMsRoundedUp(int64_t bytes) const;
    // The silence that ends a frame: 3.5 characters, at least 1.75 ms (the
    // fixed value for fast lines).
    int64_t quietUs() const;
};

// One request of a master to the module: read holding registers (03) or
// write a single register (06) at one station, the way libmodbus and Qt
// Serial Bus model it: the request carries what its reply must be.
//
// Other function bytes can be carried (a frame typed by hand); then only the
// function of the reply is known, and its longest reply is taken as 8 bytes.
// Function 0 is "nothing asked".
struct RegisterRequest {
    static constexpr uint8_t kRead = 0x03;
    static constexpr uint8_t kWrite = 0x06;
    // The module's station address register: the module takes a new address
    // at once and may answer its write from it.
    static constexpr uint16_t kStationAddressRegister = 0x001E;
    // A reply is at most this long (the largest RTU frame).
    static constexpr int kMaxReplyBytes = 256;
    // The shortest sound frame there is: station, function, one byte, CRC.
    static constexpr int kExceptionReplyBytes = 5;
    static constexpr int kEchoBytes = 8;

    uint8_t station = 1;
    uint8_t function = kRead;
    uint16_t address = 0;      // the first register read, or the register written
    uint16_t countOrValue = 1; // registers read, or the value written

    static RegisterRequest read(uint8_t station, uint16_t first, uint16_t count);
    static RegisterRequest write(uint8_t station, uint16_t reg, uint16_t value);
    // The request a frame asks: its station, function and the four bytes
    // after them; nullopt for fewer than six bytes. The CRC is not looked at.
    static std::optional<RegisterRequest> ofFrame(QByteArrayView frame);

    bool isRead() const { return function == kRead; }
    bool isWrite() const { return function == kWrite; }

    // The six bytes before the CRC.
    QByteArray pdu() const;
    // With the CRC: the frame as it goes on the line.
    QByteArray frame() const;

    // The longest reply it can get: a read's 5 + 2 per register, a write's
    // 8-byte echo; an exception reply (5) is never longer.
    int longestReplyBytes() const;
    static int longestReplyBytes(uint8_t function, uint16_t registerCount);

    // How many bytes the reply that has begun with these bytes will have: 5
    // for an exception reply to its function, 5 plus the byte count for a
    // read's, 8 for a write's echo. 0 while too few bytes are there to tell;
    // -1 when the function byte is no answer to the request or a read's byte
    // count does not fit it (then only a gap in the line ends the gathering).
    // The station is not looked at: another station's reply has a length too.
    int replyLength(QByteArrayView gathered) const;
    // Whether these bytes can still be the start, or the whole, of a reply
    // that fits: the station may answer, the length is not yet passed and a
    // frame of the announced length has a sound CRC.
    bool isPossiblePrefix(QByteArrayView gathered) const;
    // Whether the bytes hold as many as the reply announced (judge them now).
    bool isCompleteReply(QByteArrayView gathered) const;

    // The station rule: a request to a station other than 0 is answered by
    // that station only; one to 0 by any single station; a write of the
    // station address also from the new address.
    bool acceptsStation(uint8_t from) const;

    // The line time of the request and its longest reply, in microseconds.
    int64_t lineTimeUs(const LineTiming& line) const;
    // The same with the quiet time that must follow before the next frame.
    int64_t busyTimeUs(const LineTiming& line) const;

    // The fitting replies, as a module composes them (with the request's
    // station byte and the CRC).
    QByteArray readReply(const QVector<uint16_t>& registers) const;
    QByteArray echoReply() const;
    QByteArray exceptionReply(uint8_t code) const;
};

inline bool operator==(const RegisterRequest& a, const RegisterRequest& b) {
    return a.station == b.station && a.function == b.function && a.address == b.address &&
           a.countOrValue == b.countOrValue;
}
