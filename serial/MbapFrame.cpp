/*
 * Builds and parses the header, whose words go high byte first, and tells how many bytes to cut
 * from a receive buffer.
 */
#include "MbapFrame.h"

namespace Mbap {

namespace {
// Without the uint8_t casts a byte of 0x80 or more could sign-extend and spoil the other half.
uint16_t word(QByteArrayView bytes, int at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes[at]) << 8) |
                                 static_cast<uint8_t>(bytes[at + 1]));
}
void appendWord(QByteArray& into, uint16_t value) {
    into.append(static_cast<char>(value >> 8));
    into.append(static_cast<char>(value & 0xFF));
}
} // namespace

QByteArray Frame(uint16_t transaction, uint8_t unit, QByteArrayView pdu) {
    QByteArray frame;
    frame.reserve(kHeaderBytes + pdu.size());
    appendWord(frame, transaction);
    appendWord(frame, 0);
    // The unit id counts too: a 5-byte PDU gives length 6.
    appendWord(frame, static_cast<uint16_t>(pdu.size() + 1));
    frame.append(static_cast<char>(unit));
    frame.append(pdu.data(), pdu.size());
    return frame;
}

std::optional<Header> ReadHeader(QByteArrayView bytes) {
    if (bytes.size() < kHeaderBytes)
        return std::nullopt;
    return Header{word(bytes, 0), word(bytes, 2), word(bytes, 4), static_cast<uint8_t>(bytes[6])};
}

int FrameLength(QByteArrayView bytes) {
    const std::optional<Header> h = ReadHeader(bytes);
    if (!h)
        return 0;
    if (h->protocol != 0 || h->length < 2 || h->length > kMaxLengthField)
        return -1;
    // The length field leaves out the first six bytes, so length 6 means a 12-byte frame.
    return 6 + h->length;
}

} // namespace Mbap
