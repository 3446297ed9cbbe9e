/*
 * Judges gathered bytes against the reply a request expects, from the front and as early as they
 * allow, so a caller can tell waiting for more from giving up. Both functions depend only on their
 * arguments.
 */
#include "ReplyGathering.h"

#include "FrameCodec.h"
#include "ModbusException.h"

namespace {

// Station, function, exception code, CRC.
constexpr int kExceptionReplyBytes = 5;

} // namespace

Gathering GatheringState(const QByteArray& bytes, uint8_t station, const ReplyExpectation& expects) {
    if (bytes.isEmpty())
        return Gathering::Nothing;
    const auto from = static_cast<uint8_t>(bytes.at(0));
    if ((station != 0 && from != station) || expects.function == 0)
        return Gathering::Impossible;
    if (bytes.size() < 2)
        return Gathering::Prefix;
    const auto function = static_cast<uint8_t>(bytes.at(1));
    int32_t length = 0;
    // An exception reply carries the function code with the flag set, 3 as 0x83, and has its own
    // short length.
    if (function == (expects.function | ModbusException::kExceptionFlag)) {
        length = kExceptionReplyBytes;
    } else if (function == expects.function) {
        length = LongestReplyBytes(expects);
        // The byte count must be two per register, 12 for 6 registers; a wrong one is refused at
        // the third byte, without waiting for the rest.
        if (expects.isRead() && bytes.size() >= 3 &&
            static_cast<uint8_t>(bytes.at(2)) != 2 * expects.registerCount)
            return Gathering::Impossible;
    } else {
        return Gathering::Impossible;
    }
    if (bytes.size() < length)
        return Gathering::Prefix;
    // Bytes beyond the full length are refused too, before any CRC is computed.
    if (bytes.size() > length || !CheckCRC(bytes, static_cast<int32_t>(bytes.size())))
        return Gathering::Impossible;
    return Gathering::Complete;
}

int OtherStation(const QByteArray& reply, uint8_t station) {
    // The CRC comes first, so a damaged address byte is not reported as another station.
    if (station == 0 || reply.size() < 3 || !CheckCRC(reply, static_cast<int32_t>(reply.size())))
        return -1;
    const auto from = static_cast<uint8_t>(reply.at(0));
    return from == station ? -1 : from;
}
