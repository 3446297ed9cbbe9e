#pragma once

#include "RegisterRequest.h"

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

// What a request asks for, kept with it so that its reply can be checked:
// a read reply fits only with function 03 and exactly the registers asked
// for, and is decoded in the resolution the request was sent in.
struct ReplyExpectation {
    int32_t replyKind = 0;      // the kind the request recorded
    uint8_t function = 0;       // 03 read, 06 write; 0 when nothing was asked
    uint16_t registerCount = 0; // registers a read asked for
    bool hundredths = false;    // temperatures asked for in 0.01 degree

    bool isRead() const { return function == RegisterRequest::kRead; }
    bool isWrite() const { return function == RegisterRequest::kWrite; }
    // The request the judge weighs a reply against: this function and count,
    // to the station given (0: any single station answers); the register is
    // not recorded, so a write's echo is judged by its function and length.
    RegisterRequest judgedAs(uint8_t station = 0) const;
};

inline bool operator==(const ReplyExpectation& a, const ReplyExpectation& b) {
    return a.replyKind == b.replyKind && a.function == b.function &&
           a.registerCount == b.registerCount && a.hundredths == b.hundredths;
}

struct Request {
    QString text;
    ReplyExpectation expects; // its reply kind included
    RegisterRequest asked;    // the request itself: its frame, replies and line time

    int32_t replyKind() const { return expects.replyKind; }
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
// value from OffsetValue.
Request writeOffset(uint8_t addr, int32_t ch, int16_t value);
Request readDeviceId(uint8_t addr);
Request readDeviceTemp(uint8_t addr);
// ch 0..5; high = the 0.01-degree registers (temp_High ticked)
Request readChannel(uint8_t addr, int32_t ch, bool high);
Request readAllChannels(uint8_t addr, bool high);
Request restart(uint8_t addr);

} // namespace Requests

// What a frame of command text asks for, read from its bytes (function code,
// register count); kind and resolution as the sender knows them. For text
// that no request builder composed.
ReplyExpectation ExpectationOfFrame(const QByteArray& frame, int32_t replyKind, bool hundredths);

// Bytes of the longest reply a request can get: a read's 5 + 2 per register,
// a write's echo of 8; an exception reply (5) is never longer.
int32_t LongestReplyBytes(const ReplyExpectation& expects);

// How long to wait for a reply: the line time of the request and of its
// longest reply at the PC speed, with bitsPerByte from the line settings
// (start, 8 data, parity, stop bits), plus kReplyGraceMs for the module to
// answer and the channel to notice the end of the reply. Rounded up to whole ms.
constexpr int32_t kReplyGraceMs = 500;
int32_t ReplyTimeoutMs(int32_t requestBytes, const ReplyExpectation& expects, int32_t baud,
                       int32_t bitsPerByte);
