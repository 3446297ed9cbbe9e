#pragma once

#include "Requests.h"

#include <QByteArray>
#include <cstdint>

// Where the bytes gathered for a request stand, before they are judged whole.
enum class Gathering {
    Nothing,    // no byte yet
    Prefix,     // the start of a reply that can still fit (more may come)
    Complete,   // a whole frame of a fitting reply's length (or an exception), CRC right
    Impossible, // bytes no reply to the request can begin with, or a wrong CRC at full length
};

// station: the request's station byte; 0 takes any station's reply.
Gathering GatheringState(const QByteArray& bytes, uint8_t station, const ReplyExpectation& expects);

// The station of a reply from another station than the one asked (0 asks any),
// a reply with a right CRC only; else -1.
int OtherStation(const QByteArray& reply, uint8_t station);
