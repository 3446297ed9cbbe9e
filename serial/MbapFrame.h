#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <optional>

// The Modbus TCP application header (MBAP) in front of a PDU: transaction id,
// protocol id 0, the length of what follows it (unit id and PDU), the unit id.
namespace Mbap {

constexpr int kHeaderBytes = 7;
// A PDU is at most 253 bytes; the length field counts the unit id too.
constexpr int kMaxLengthField = 254;

struct Header {
    uint16_t transaction = 0;
    uint16_t protocol = 0;
    uint16_t length = 0; // unit id and PDU
    uint8_t unit = 0;
};

QByteArray Frame(uint16_t transaction, uint8_t unit, QByteArrayView pdu);
// nullopt while fewer than seven bytes are there.
std::optional<Header> ReadHeader(QByteArrayView bytes);
// The whole frame's length once its header is there; 0 before; -1 for a header
// that is no Modbus one (protocol id not 0, a length no PDU has).
int FrameLength(QByteArrayView bytes);

} // namespace Mbap
