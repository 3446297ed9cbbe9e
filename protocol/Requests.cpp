/*
 * Composes the requests the panels send, and works out which reply each expects and how long to
 * wait for it. The builders in Requests choose register, count or value and reply kind, then go
 * through readRequest or writeRequest to requestOf, so the text, the expectation and the
 * RegisterRequest in one Request agree. Per-channel builders first shift the register with
 * channelRegister. No state is kept between calls.
 */
#include "Requests.h"

#include "FrameCodec.h"
#include "Registers.h"

#include <cstdint>

namespace {

// Going through unsigned makes negative input well defined: -1 gives FF, and 256 gives 0.
uint8_t lowByte(int32_t v) {
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu);
}

Request requestOf(const RegisterRequest& asked, ReplyExpectation expects) {
    return {GetHEXString(asked.pdu()), expects, asked};
}

Request readRequest(uint8_t addr, uint16_t reg, uint16_t count, int32_t kind,
                    bool hundredths = false) {
    return requestOf(RegisterRequest::read(addr, reg, count),
                     {kind, RegisterRequest::kRead, count, hundredths});
}

Request writeRequest(uint8_t addr, uint16_t reg, uint16_t value) {
    // rkNone and a count of 0 mark a reply with nothing to decode; the write's echo is the whole
    // answer.
    return requestOf(RegisterRequest::write(addr, reg, value),
                     {rkNone, RegisterRequest::kWrite, 0, false});
}

// Per-channel registers keep the base's high byte; only the low byte moves with
// the channel, so no channel (-1) lands one below the base, as it always has.
uint16_t channelRegister(uint16_t base, int32_t ch) {
    // With base 0x0100, channel 2 gives 0x0102 and -1 gives 0x01FF: the low byte wraps and never
    // borrows from the high one.
    return static_cast<uint16_t>((base & 0xFF00u) | lowByte(lowByte(base) + ch));
}

Request readChannelRegister(uint8_t addr, uint16_t base, int32_t ch, uint16_t count, int32_t kind,
                            bool hundredths = false) {
    return readRequest(addr, channelRegister(base, ch), count, kind, hundredths);
}

Request writeChannelRegister(uint8_t addr, uint16_t base, int32_t ch, uint16_t value) {
    return writeRequest(addr, channelRegister(base, ch), value);
}

// A selected position travels as high byte 00 and the position's low 8 bits.
uint16_t positionValue(int32_t position) {
    return lowByte(position);
}

} // namespace

namespace Requests {

Request readStationAddr(uint8_t addr) {
    return readRequest(addr, REG_STATION_ADDR, 1, rkStationAddr);
}
Request writeStationAddr(uint8_t addr, uint16_t value) {
    return writeRequest(addr, REG_STATION_ADDR, value);
}

Request readBaud(uint8_t addr) {
    return readRequest(addr, REG_BAUD, 1, rkDeviceBaud);
}
Request writeBaud(uint8_t addr, int32_t position) {
    return writeRequest(addr, REG_BAUD, positionValue(position));
}

Request readStopBits(uint8_t addr) {
    return readRequest(addr, REG_STOP_BITS, 1, rkStopBits);
}
Request writeStopBits(uint8_t addr, int32_t position) {
    return writeRequest(addr, REG_STOP_BITS, positionValue(position));
}

Request readParity(uint8_t addr) {
    return readRequest(addr, REG_PARITY, 1, rkParity);
}
Request writeParity(uint8_t addr, int32_t position) {
    return writeRequest(addr, REG_PARITY, positionValue(position));
}

Request readInputType(uint8_t addr, int32_t ch) {
    return readChannelRegister(addr, REG_INPUT_TYPE, ch, 1, rkInputType);
}
Request writeInputType(uint8_t addr, int32_t ch, int32_t listPosition) {
    uint8_t code = 0;
    // A position of -1 is looked up as 255 because of lowByte.
    ListIndex_to_type(lowByte(listPosition), code);
    return writeChannelRegister(addr, REG_INPUT_TYPE, ch, code);
}

Request readOffset(uint8_t addr, int32_t ch) {
    return readChannelRegister(addr, REG_OFFSET, ch, 1, rkOffset);
}
Request writeOffset(uint8_t addr, int32_t ch, int16_t value) {
    // The cast keeps the two's complement bits, so -5 is sent as FFFB and assemble16 reads it back
    // as -5.
    return writeChannelRegister(addr, REG_OFFSET, ch, static_cast<uint16_t>(value));
}

Request readDeviceId(uint8_t addr) {
    return readRequest(addr, REG_DEVICE_ID, 1, rkDeviceId);
}
Request readDeviceTemp(uint8_t addr) {
    return readRequest(addr, REG_DEVICE_TEMP, 1, rkDeviceTemp);
}

Request readChannel(uint8_t addr, int32_t ch, bool high) {
    const int32_t kind = ChannelReplyKind(ch);
    // A value in hundredths fills two registers, so channel 2 starts 4 above the base. The kind is
    // the same in both resolutions; the flag alone tells the decoder which width to read.
    if (high)
        return readChannelRegister(addr, REG_TEMP_0_01, 2 * ch, 2, kind, true);
    return readChannelRegister(addr, REG_TEMP_0_1, ch, 1, kind);
}

Request readAllChannels(uint8_t addr, bool high) {
    // Six channels make 12 registers, a reply of 5 + 24 = 29 bytes.
    if (high)
        return readRequest(addr, REG_TEMP_0_01, 2 * kChannelCount, rkAllChannels, true);
    return readRequest(addr, REG_TEMP_0_1, kChannelCount, rkAllChannels);
}

Request restart(uint8_t addr) {
    return writeRequest(addr, REG_RESTART, RESTART_CODE);
}

} // namespace Requests

ReplyExpectation ExpectationOfFrame(const QByteArray& frame, int32_t replyKind, bool hundredths) {
    ReplyExpectation expects;
    expects.replyKind = replyKind;
    expects.hundredths = hundredths;
    // The function byte is taken even when the frame does not parse as a request; the register
    // count then stays 0.
    if (frame.size() >= 2)
        expects.function = static_cast<uint8_t>(frame.at(1));
    // For a write the same field holds the value, which must not pass for a count.
    if (const auto asked = RegisterRequest::ofFrame(frame); asked && asked->isRead())
        expects.registerCount = asked->countOrValue;
    return expects;
}

RegisterRequest ReplyExpectation::judgedAs(uint8_t station) const {
    // The zero stands in the register's place, so a write's echo can be judged with this request
    // only when echoKnown is false.
    return {station, function, 0, registerCount};
}

int32_t LongestReplyBytes(const ReplyExpectation& expects) {
    return RegisterRequest::longestReplyBytes(expects.function, expects.registerCount);
}

int32_t ReplyTimeoutMs(int32_t requestBytes, const ReplyExpectation& expects, int32_t baud,
                       int32_t bitsPerByte) {
    const LineTiming line{baud, bitsPerByte};
    // Request and reply are added before rounding, so at most one millisecond is rounded up. With
    // 8 and 29 bytes at 9600 baud and 10 bits per byte, 38.5 ms becomes 39, and the wait is 539
    // ms.
    return line.bytesMsRoundedUp(requestBytes + LongestReplyBytes(expects)) + kReplyGraceMs;
}
