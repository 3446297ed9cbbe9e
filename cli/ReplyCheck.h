#pragma once

#include "RegisterMaster.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>
#include <cstdint>

// One request of the master: read holding registers (03) or write a single
// register (06), to one station.
struct RegisterRequest {
    static constexpr uint8_t kRead = 0x03;
    static constexpr uint8_t kWrite = 0x06;
    // The module's station address register: a write to it may be answered
    // from the new address.
    static constexpr uint16_t kStationAddressRegister = 0x001E;

    uint8_t station = 1;
    uint8_t function = kRead;
    uint16_t address = 0;      // the first register read, or the register written
    uint16_t countOrValue = 1; // registers read, or the value written

    static RegisterRequest read(uint8_t station, uint16_t first, uint16_t count);
    static RegisterRequest write(uint8_t station, uint16_t reg, uint16_t value);
    // The six bytes before the CRC.
    QByteArray pdu() const;
    // With the CRC: the frame as it goes on the line.
    QByteArray frame() const;
    // The longest reply it can get: a read's 5 + 2 per register, a write's 8-byte echo.
    int longestReplyBytes() const;
};

// How many bytes the reply that has begun with these bytes will have: 5 for an
// exception reply, 5 plus the byte count for a read's, 8 for a write's echo.
// 0 while too few bytes are there to tell; -1 when the function byte is no
// answer to the request or a read's byte count does not fit it (then only a
// gap in the line ends the gathering).
int AnnouncedReplyLength(const RegisterRequest& request, QByteArrayView gathered);

struct CheckedReply {
    MasterError error;           // None: the reply answers the request
    int station = -1;            // the station a frame with a sound CRC came from
    QVector<uint16_t> registers; // a read's values
};

// Judges what was gathered for a request, in this order: nothing (no reply),
// too short for what it announces (incomplete), the CRC of the frame it
// announces, then whether it fits: the station (the request's; for a request
// to 0 any single one; for a write of the station address also the new one),
// the function, the byte count, a write's echo, bytes beyond the frame.
CheckedReply CheckReply(const RegisterRequest& request, QByteArrayView gathered);
