#include "Requests.h"

#include "FrameCodec.h"
#include "Registers.h"

#include <QCoreApplication>
#include <cstdint>

namespace {

constexpr uint8_t kReadHolding = 0x03;
constexpr uint8_t kWriteSingle = 0x06;

uint8_t lowByte(int32_t v) {
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu);
}
uint8_t highByte(uint16_t v) {
    return static_cast<uint8_t>(v >> 8);
}

QString commandText(uint8_t addr, uint8_t function, uint8_t regHi, uint8_t regLo, uint8_t hi,
                    uint8_t lo) {
    const char bytes[] = {static_cast<char>(addr),  static_cast<char>(function),
                          static_cast<char>(regHi), static_cast<char>(regLo),
                          static_cast<char>(hi),    static_cast<char>(lo)};
    return GetHEXString(QByteArray(bytes, sizeof bytes));
}

ReplyExpectation readExpectation(int32_t kind, uint16_t count, bool hundredths) {
    return {kind, kReadHolding, count, hundredths};
}

ReplyExpectation writeExpectation() {
    return {rkNone, kWriteSingle, 0, false};
}

Request readRequest(uint8_t addr, uint16_t reg, uint16_t count, int32_t kind,
                    bool hundredths = false) {
    return {commandText(addr, kReadHolding, highByte(reg), lowByte(reg), highByte(count),
                        lowByte(count)),
            kind, readExpectation(kind, count, hundredths)};
}

Request writeRequest(uint8_t addr, uint16_t reg, uint16_t value) {
    return {commandText(addr, kWriteSingle, highByte(reg), lowByte(reg), highByte(value),
                        lowByte(value)),
            rkNone, writeExpectation()};
}

// Per-channel registers keep the base's high byte; only the low byte moves with
// the channel, so no channel (-1) lands one below the base, as it always has.
Request readChannelRegister(uint8_t addr, uint16_t base, int32_t ch, uint16_t count, int32_t kind,
                            bool hundredths = false) {
    return {commandText(addr, kReadHolding, highByte(base), lowByte(lowByte(base) + ch),
                        highByte(count), lowByte(count)),
            kind, readExpectation(kind, count, hundredths)};
}

Request writeChannelRegister(uint8_t addr, uint16_t base, int32_t ch, uint16_t value) {
    return {commandText(addr, kWriteSingle, highByte(base), lowByte(lowByte(base) + ch),
                        highByte(value), lowByte(value)),
            rkNone, writeExpectation()};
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
    ListIndex_to_type(lowByte(listPosition), code);
    return writeChannelRegister(addr, REG_INPUT_TYPE, ch, code);
}

Request readOffset(uint8_t addr, int32_t ch) {
    return readChannelRegister(addr, REG_OFFSET, ch, 1, rkOffset);
}
Request writeOffset(uint8_t addr, int32_t ch, int16_t value) {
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
    if (high)
        return readChannelRegister(addr, REG_TEMP_0_01, 2 * ch, 2, kind, true);
    return readChannelRegister(addr, REG_TEMP_0_1, ch, 1, kind);
}

Request readAllChannels(uint8_t addr, bool high) {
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
    if (frame.size() >= 2)
        expects.function = static_cast<uint8_t>(frame.at(1));
    if (expects.isRead() && frame.size() >= 6)
        expects.registerCount = static_cast<uint16_t>(static_cast<uint8_t>(frame.at(4)) << 8 |
                                                      static_cast<uint8_t>(frame.at(5)));
    return expects;
}

int32_t LongestReplyBytes(const ReplyExpectation& expects) {
    constexpr int32_t kReadOverhead = 5; // address, function, byte count, CRC
    constexpr int32_t kWriteEcho = 8;
    if (expects.isRead())
        return kReadOverhead + 2 * static_cast<int32_t>(expects.registerCount);
    return kWriteEcho;
}

int32_t ReplyTimeoutMs(int32_t requestBytes, const ReplyExpectation& expects, int32_t baud,
                       int32_t bitsPerByte) {
    if (baud <= 0)
        return kReplyGraceMs;
    const int64_t bits =
        static_cast<int64_t>(requestBytes + LongestReplyBytes(expects)) * bitsPerByte;
    const int64_t lineMs = (bits * 1000 + baud - 1) / baud;
    return static_cast<int32_t>(lineMs) + kReplyGraceMs;
}

std::optional<QByteArray> FrameWithCrc(const QString& text) {
    std::optional<QByteArray> frame = GetByteArrForHexString(text, QStringLiteral(" "));
    if (!frame)
        return std::nullopt;
    const int n = static_cast<int>(frame->size());
    if (n > INT16_MAX - 2) // beyond what the CRC's byte count can cover
        return std::nullopt;
    frame->resize(n + 2);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(frame->data());
    GetCRC(bytes, static_cast<int16_t>(n), bytes[n], bytes[n + 1]);
    return frame;
}

QString SentEcho(const QByteArray& frame) {
    return PrefixedHEXString(
        QCoreApplication::translate("Requests", "发送: ") + QStringLiteral("\r\n"), frame);
}

QString ReceivedEcho(const QByteArray& bytes) {
    return PrefixedHEXString(
        QCoreApplication::translate("Requests", "接收: ") + QStringLiteral("\r\n"), bytes);
}
