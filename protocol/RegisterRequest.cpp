/*
 * Models one Modbus RTU request, judges the bytes that come back against it, and computes how long
 * the exchange occupies the line. A request is built from arguments or taken from a frame; pdu()
 * serialises it and frame() adds the CRC. While a reply is gathered, replyLength() derives its
 * expected size, and both isPossiblePrefix() and isCompleteReply() rest on that answer. The reply
 * composers form the module's side of the same exchange.
 */
#include "RegisterRequest.h"

#include "FrameCodec.h"
#include "ModbusException.h"

#include <algorithm>

namespace {

constexpr int kReadOverhead = 5; // station, function, byte count, CRC
constexpr int kFrameHeader = 3;  // station, function, byte count or exception code

// High byte first. The casts through uint8_t stop a char of 0x80 or more from sign-extending into
// the high byte. The caller makes sure that at + 1 is inside the view.
uint16_t wordAt(QByteArrayView bytes, qsizetype at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 1]));
}

void appendWord(QByteArray& out, uint16_t value) {
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

} // namespace

// At 9600 baud and 10 bits this gives 1041. The max() keeps a zero baud from dividing by zero.
int64_t LineTiming::characterUs() const {
    return int64_t{bitsPerByte} * 1000000 / std::max(1, baud);
}

int64_t LineTiming::bytesUs(int64_t bytes) const {
    return bytes * bitsPerByte * 1000000 / std::max(1, baud);
}

int32_t LineTiming::bytesMsRoundedUp(int64_t bytes) const {
    if (baud <= 0)
        return 0;
    const int64_t bits = bytes * bitsPerByte;
    // Adding baud - 1 before dividing rounds up: 8 bytes of 10 bits at 9600 baud take 8.33 ms and
    // give 9.
    return static_cast<int32_t>((bits * 1000 + baud - 1) / baud);
}

int64_t LineTiming::quietUs() const {
    // At 9600 baud and 10 bits, 35 * 1041 / 10 is 3643; at 115200 the character is 86 and the
    // floor of 1750 wins.
    return std::max<int64_t>(1750, 35 * characterUs() / 10);
}

RegisterRequest RegisterRequest::read(uint8_t station, uint16_t first, uint16_t count) {
    return {station, kRead, first, count};
}

RegisterRequest RegisterRequest::write(uint8_t station, uint16_t reg, uint16_t value) {
    return {station, kWrite, reg, value};
}

std::optional<RegisterRequest> RegisterRequest::ofFrame(QByteArrayView frame) {
    if (frame.size() < 6)
        return std::nullopt;
    return RegisterRequest{static_cast<uint8_t>(frame[0]), static_cast<uint8_t>(frame[1]),
                           wordAt(frame, 2), wordAt(frame, 4)};
}

QByteArray RegisterRequest::pdu() const {
    const char bytes[6] = {static_cast<char>(station),           static_cast<char>(function),
                           static_cast<char>(address >> 8),      static_cast<char>(address),
                           static_cast<char>(countOrValue >> 8), static_cast<char>(countOrValue)};
    return QByteArray(bytes, sizeof bytes);
}

QByteArray RegisterRequest::frame() const {
    return WithCrc(pdu());
}

int RegisterRequest::longestReplyBytes(uint8_t function, uint16_t registerCount) {
    // A read of 6 registers gives 5 + 12 = 17.
    return function == kRead ? kReadOverhead + 2 * static_cast<int>(registerCount) : kEchoBytes;
}

int RegisterRequest::longestReplyBytes() const {
    return longestReplyBytes(function, countOrValue);
}

// The exception test comes first, since that reply has its own function byte and a fixed length. A
// read of 2 registers expects byte count 4 and so 9 bytes in all. A count above 127 never matches,
// as the byte count cannot exceed 255.
int RegisterRequest::replyLength(QByteArrayView gathered) const {
    if (gathered.size() < 2)
        return 0;
    const auto replyFunction = static_cast<uint8_t>(gathered[1]);
    if (replyFunction == (function | ModbusException::kExceptionFlag))
        return kExceptionReplyBytes;
    if (replyFunction != function)
        return -1;
    if (!isRead())
        return kEchoBytes;
    if (gathered.size() < kFrameHeader)
        return 0;
    // A byte count that does not fit the read is no length to go by: at
    // another line speed it is any byte at all.
    const int byteCount = static_cast<uint8_t>(gathered[2]);
    return byteCount == 2 * countOrValue ? kReadOverhead + byteCount : -1;
}

bool RegisterRequest::isPossiblePrefix(QByteArrayView gathered) const {
    if (gathered.isEmpty())
        return true;
    if (!acceptsStation(static_cast<uint8_t>(gathered[0])))
        return false;
    const int length = replyLength(gathered);
    if (length < 0)
        return false;
    if (length == 0)
        return true;
    if (gathered.size() < length)
        return true;
    // The CRC can be judged only at the exact length; one byte more and the bytes are refused.
    return gathered.size() == length && CrcHolds(gathered);
}

bool RegisterRequest::isCompleteReply(QByteArrayView gathered) const {
    const int length = replyLength(gathered);
    // Rejects both 0 (not known yet) and -1 (no fitting length). Extra bytes still count as
    // complete, and the CRC is not checked here.
    return length > 0 && gathered.size() >= length;
}

bool RegisterRequest::acceptsStation(uint8_t from) const {
    if (station == 0 || from == station)
        return true;
    // Writing 5 to the address register of station 1 lets the reply come from 1 or from 5; only
    // the value's low byte is compared.
    return isWrite() && address == kStationAddressRegister &&
           from == static_cast<uint8_t>(countOrValue & 0xFF);
}

// A read of 6 registers is 8 + 17 = 25 bytes, 26041 us at 9600 baud and 10 bits.
int64_t RegisterRequest::lineTimeUs(const LineTiming& line) const {
    return line.bytesUs(frame().size() + longestReplyBytes());
}

int64_t RegisterRequest::busyTimeUs(const LineTiming& line) const {
    return lineTimeUs(line) + line.quietUs();
}

QByteArray RegisterRequest::readReply(const QVector<uint16_t>& registers) const {
    QByteArray body;
    body.reserve(kFrameHeader + 2 * registers.size() + 2);
    body.append(static_cast<char>(station));
    body.append(static_cast<char>(kRead));
    // The byte count follows the list passed in, not countOrValue, so a list of another length
    // makes a reply that replyLength() refuses. One byte holds it, which limits the list to 127
    // registers.
    body.append(static_cast<char>(2 * registers.size()));
    for (uint16_t value : registers)
        appendWord(body, value);
    return WithCrc(body);
}

QByteArray RegisterRequest::echoReply() const {
    return frame();
}

QByteArray RegisterRequest::exceptionReply(uint8_t code) const {
    const char body[kFrameHeader] = {static_cast<char>(station),
                                     static_cast<char>(function | ModbusException::kExceptionFlag),
                                     static_cast<char>(code)};
    return WithCrc(QByteArray(body, sizeof body));
}
