// The command line's reading of the request model's judge (MasterReplyOf over
// JudgeReply, RegisterRequest::replyLength and isPossiblePrefix), which
// judges every reply the master gathers, for any station 0..255. Input:
//   byte 0     the request's station
//   byte 1     bit 0: a write (06) rather than a read (03); bit 1: the write
//              goes to the station address register; bit 2: the reply is
//              built here as a sound one from the bytes after byte 6, then
//              byte 6 picks one bit of it to flip (0xFF: none)
//   bytes 2-5  the first register or the register, the count or the value
//   bytes 6..  the reply as gathered (or, with bit 2, what the sound one is built from)
// Properties, against a model of the Modbus RTU rules written here (CRC from
// ReferenceCrc.h): a reply is accepted only when it is whole, its CRC holds,
// it comes from a station that fits, answers the function and holds what the
// request asks for, and then its values are the frame's; every verdict names
// itself; the announced length of any beginning of a sound reply is its
// length and each is a possible prefix; a sound reply is accepted and a
// flipped bit of it never is.

#include "FuzzCheck.h"
#include "ReferenceCrc.h"
#include "RegisterMaster.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

bool crcHolds(const QByteArray& frame) {
    if (frame.size() < 3)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.constData());
    const uint16_t crc = ReferenceCrc::bitwise(bytes, static_cast<size_t>(frame.size() - 2));
    return bytes[frame.size() - 2] == (crc & 0xFF) && bytes[frame.size() - 1] == (crc >> 8);
}

QByteArray withCrc(QByteArray frame) {
    const uint16_t crc = ReferenceCrc::bitwise(reinterpret_cast<const uint8_t*>(frame.constData()),
                                               static_cast<size_t>(frame.size()));
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

uint8_t at(const QByteArray& b, qsizetype i) {
    return static_cast<uint8_t>(b[i]);
}

bool stationFits(const RegisterRequest& r, uint8_t from) {
    if (r.station == 0 || from == r.station)
        return true;
    return r.function == 0x06 && r.address == 0x001E && from == (r.countOrValue & 0xFF);
}

// The model's length of the reply a gathering begins: 0 unknown yet, -1 not an answer.
int modelLength(const RegisterRequest& r, const QByteArray& g) {
    if (g.size() < 2)
        return 0;
    if (at(g, 1) == (r.function | 0x80))
        return 5;
    if (at(g, 1) != r.function)
        return -1;
    if (r.function == 0x06)
        return 8;
    if (g.size() < 3)
        return 0;
    return at(g, 2) == 2 * r.countOrValue ? 5 + at(g, 2) : -1;
}

void checkVerdict(const RegisterRequest& r, const QByteArray& g) {
    const MasterReply c = MasterReplyOf(r, g);
    FUZZ_CHECK(!c.error.describe(500).isEmpty());
    FUZZ_CHECK(c.error.ok() || c.registers.isEmpty());
    const int length = modelLength(r, g);
    FUZZ_CHECK(r.replyLength(g) == length);
    switch (c.error.kind) {
    case MasterError::NoReply:
        FUZZ_CHECK(g.isEmpty());
        return;
    case MasterError::Incomplete:
        FUZZ_CHECK(!g.isEmpty());
        FUZZ_CHECK(length == 0 || g.size() < std::max(length, 4));
        return;
    case MasterError::CrcError:
        FUZZ_CHECK(!crcHolds(length > 0 ? g.left(length) : g));
        return;
    case MasterError::BadReply:
        FUZZ_CHECK(crcHolds(length > 0 ? g.left(length) : g));
        return;
    case MasterError::Exception:
    case MasterError::None:
        break;
    default:
        FUZZ_CHECK(!"a verdict the checker does not give");
    }
    // Accepted (a value or an exception): whole, sound, fitting, nothing after it.
    FUZZ_CHECK(length > 0 && g.size() == length);
    FUZZ_CHECK(crcHolds(g));
    FUZZ_CHECK(stationFits(r, at(g, 0)));
    FUZZ_CHECK(c.station == at(g, 0));
    if (c.error.kind == MasterError::Exception) {
        FUZZ_CHECK(at(g, 1) == (r.function | 0x80));
        FUZZ_CHECK(c.error.exceptionCode == at(g, 2));
        return;
    }
    FUZZ_CHECK(at(g, 1) == r.function);
    if (r.function == 0x03) {
        FUZZ_CHECK(at(g, 2) == 2 * r.countOrValue);
        FUZZ_CHECK(c.registers.size() == r.countOrValue);
        for (int i = 0; i < r.countOrValue; ++i)
            FUZZ_CHECK(c.registers[i] == (at(g, 3 + 2 * i) << 8 | at(g, 4 + 2 * i)));
    } else {
        FUZZ_CHECK(g.mid(2, 4) == r.pdu().mid(2, 4));
    }
}

// A sound reply to the request, from the input's bytes: the station (any for
// a request to 0), an exception or the answer.
QByteArray soundReply(const RegisterRequest& r, const QByteArray& from) {
    const uint8_t pick = from.isEmpty() ? 0 : at(from, 0);
    const uint8_t station = r.station == 0 ? static_cast<uint8_t>(pick) : r.station;
    QByteArray body(1, static_cast<char>(station));
    if (pick & 0x80) {
        body.append(static_cast<char>(r.function | 0x80));
        body.append(from.size() > 1 ? from[1] : char(2));
    } else if (r.function == 0x03) {
        body.append(char(0x03));
        body.append(static_cast<char>(2 * r.countOrValue));
        for (int i = 0; i < 2 * r.countOrValue; ++i)
            body.append(from.size() > 1 + i ? from[1 + i] : char(0));
    } else {
        body.append(r.pdu().mid(1, 5));
    }
    return withCrc(body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7)
        return 0;
    const bool write = data[1] & 1;
    const bool addressWrite = data[1] & 2;
    const uint16_t reg =
        addressWrite && write ? 0x001E : static_cast<uint16_t>(data[2] << 8 | data[3]);
    uint16_t countOrValue = static_cast<uint16_t>(data[4] << 8 | data[5]);
    if (!write)
        countOrValue = static_cast<uint16_t>(1 + countOrValue % 125); // what a read can ask
    const RegisterRequest r = write ? RegisterRequest::write(data[0], reg, countOrValue)
                                    : RegisterRequest::read(data[0], reg, countOrValue);
    FUZZ_CHECK(r.frame().size() == 8 && crcHolds(r.frame()));
    const QByteArray rest(reinterpret_cast<const char*>(data + 7),
                          static_cast<qsizetype>(size - 7));

    if (!(data[1] & 4)) {
        QByteArray gathered(reinterpret_cast<const char*>(data + 6),
                            static_cast<qsizetype>(size - 6));
        checkVerdict(r, gathered);
        return 0;
    }
    const QByteArray sound = soundReply(r, rest);
    const MasterReply accepted = MasterReplyOf(r, sound);
    FUZZ_CHECK(accepted.error.kind == MasterError::None ||
               accepted.error.kind == MasterError::Exception);
    checkVerdict(r, sound);
    for (qsizetype n = 1; n < sound.size(); ++n) {
        const int announced = r.replyLength(sound.left(n));
        FUZZ_CHECK(announced == 0 || announced == sound.size());
        FUZZ_CHECK(MasterReplyOf(r, sound.left(n)).error.kind == MasterError::Incomplete);
        FUZZ_CHECK(r.isPossiblePrefix(sound.left(n)));
    }
    FUZZ_CHECK(r.isPossiblePrefix(sound) && r.isCompleteReply(sound));
    const uint8_t flip = data[6];
    if (flip != 0xFF) {
        const qsizetype bit = flip % (8 * sound.size());
        const qsizetype byte = bit / 8;
        // Not the function byte, which sets the length (an exception's is
        // shorter): CRC-16 finds every single-bit error in the frame it covers.
        if (byte != 1) {
            QByteArray flipped = sound;
            flipped[byte] = static_cast<char>(flipped[byte] ^ (1 << (bit % 8)));
            const MasterReply c = MasterReplyOf(r, flipped);
            FUZZ_CHECK(!c.error.ok() && c.error.kind != MasterError::Exception);
            FUZZ_CHECK(!r.isPossiblePrefix(flipped) || r.replyLength(flipped) != sound.size());
            checkVerdict(r, flipped);
        }
    }
    return 0;
}
