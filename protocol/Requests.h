#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// Composition of every request the device panels send. Each gives the command
// text without CRC (two upper-case hex digits per byte, single blanks) and the
// reply kind to record before sending. A frame depends only on these
// parameters, never on the window.
//
// addr: station address byte (StationAddressByte). ch: CHx position, -1..5;
// with no channel (-1) the per-channel registers come out one below their
// base, as the panels have always sent them. position: a list's selected
// position; like every byte computed from a control, only its low 8 bits are sent.

struct Request {
    QString text;
    int32_t replyKind = 0;
};

namespace Requests {

Request readStationAddr(uint8_t addr);
// value from NewStationAddressValue, high byte first
Request writeStationAddr(uint8_t addr, uint16_t value);
Request readBaud(uint8_t addr);
Request writeBaud(uint8_t addr, int32_t position);
Request readStopBits(uint8_t addr);
Request writeStopBits(uint8_t addr, int32_t position);
Request readParity(uint8_t addr);
Request writeParity(uint8_t addr, int32_t position);
Request readInputType(uint8_t addr, int32_t ch);
// listPosition is IN_Type's position; its code is sent (ListIndex_to_type, 0 if outside)
Request writeInputType(uint8_t addr, int32_t ch, int32_t listPosition);
Request readOffset(uint8_t addr, int32_t ch);
// Always addressed to station 00. value from OffsetValue.
Request writeOffset(int32_t ch, int16_t value);
Request readDeviceId(uint8_t addr);
Request readDeviceTemp(uint8_t addr);
// ch 0..5; high = the 0.01-degree registers (temp_High ticked)
Request readChannel(uint8_t addr, int32_t ch, bool high);
Request readAllChannels(uint8_t addr, bool high);
Request restart(uint8_t addr);

} // namespace Requests

// The command text as bytes with its CRC appended (low byte first); nullopt
// for text this system never composes.
std::optional<QByteArray> FrameWithCrc(const QString& text);

// Monitor lines: "发送: " CR LF hex of the frame, and "接收: " CR LF hex of a reply.
QString SentEcho(const QByteArray& frame);
QString ReceivedEcho(const QByteArray& bytes);
