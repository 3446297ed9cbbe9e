/*
 * Builds Modbus RTU request frames and judges the bytes gathered in reply. RegisterRequest holds
 * the fields and serialises them, AnnouncedReplyLength tells from the first bytes how long the
 * reply should be, and CheckReply uses that length to cut out the frame before it tests CRC,
 * station, function and content. Nothing is kept between calls: the request and the gathered bytes
 * are passed in each time, and the verdict leaves as a CheckedReply.
 */
#include "ReplyCheck.h"

#include "FrameCodec.h"
#include "ModbusException.h"

#include <algorithm>

namespace {

constexpr int kExceptionReplyBytes = 5; // station, function | 80, code, CRC
constexpr int kEchoBytes = 8;
constexpr int kShownBytes = 32; // of a damaged reply, in messages

// High byte first, so 01 90 gives 0x0190, or 400. The casts to uint8_t matter: where char is
// signed, 0x90 would widen to a negative number and set all the upper bits.
uint16_t wordAt(QByteArrayView bytes, qsizetype at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 1]));
}

QString shown(QByteArrayView bytes) {
    const QByteArray head =
        bytes.first(std::min<qsizetype>(bytes.size(), kShownBytes)).toByteArray();
    QString text = GetHEXString(head);
    if (bytes.size() > kShownBytes)
        text += QStringLiteral(" ...");
    return text;
}

// The CRC covers all but the last two bytes and is compared low byte first, the order in which
// frame() appends it. The frame must have at least two bytes, which CheckReply ensures with its
// minimum of four.
bool crcHolds(QByteArrayView frame) {
    uint8_t lo = 0;
    uint8_t hi = 0;
    GetCRC(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int16_t>(frame.size() - 2),
           lo, hi);
    return static_cast<uint8_t>(frame[frame.size() - 2]) == lo &&
           static_cast<uint8_t>(frame[frame.size() - 1]) == hi;
}

CheckedReply failed(MasterError::Kind kind, const QString& detail) {
    CheckedReply r;
    r.error.kind = kind;
    r.error.detail = detail;
    return r;
}

// Station 0 accepts an answer from anyone. When station 1 is told to become 5, a reply from 1 or
// from 5 passes; for other requests only the addressed station does.
bool stationFits(const RegisterRequest& request, uint8_t from) {
    if (request.station == 0 || from == request.station)
        return true;
    // The module takes a new address at once and may answer from it.
    return request.function == RegisterRequest::kWrite &&
           request.address == RegisterRequest::kStationAddressRegister &&
           from == static_cast<uint8_t>(request.countOrValue & 0xFF);
}

} // namespace

RegisterRequest RegisterRequest::read(uint8_t station, uint16_t first, uint16_t count) {
    return {station, kRead, first, count};
}

RegisterRequest RegisterRequest::write(uint8_t station, uint16_t reg, uint16_t value) {
    return {station, kWrite, reg, value};
}

// Register and value go out high byte first: writing 5 to register 0x001E at station 1 gives 01 06
// 00 1E 00 05.
QByteArray RegisterRequest::pdu() const {
    const char bytes[6] = {static_cast<char>(station),           static_cast<char>(function),
                           static_cast<char>(address >> 8),      static_cast<char>(address),
                           static_cast<char>(countOrValue >> 8), static_cast<char>(countOrValue)};
    return QByteArray(bytes, sizeof bytes);
}

QByteArray RegisterRequest::frame() const {
    QByteArray f = pdu();
    uint8_t lo = 0;
    uint8_t hi = 0;
    GetCRC(f, static_cast<int16_t>(f.size()), lo, hi);
    f.append(static_cast<char>(lo));
    f.append(static_cast<char>(hi));
    return f;
}

int RegisterRequest::longestReplyBytes() const {
    // The 5 are station, function, byte count and the two CRC bytes, so a read of 6 registers gets
    // at most 17 bytes.
    return function == kRead ? 5 + 2 * countOrValue : kEchoBytes;
}

int AnnouncedReplyLength(const RegisterRequest& request, QByteArrayView gathered) {
    if (gathered.size() < 2)
        return 0;
    const auto function = static_cast<uint8_t>(gathered[1]);
    // Tested before the plain function byte, since an exception to a read comes back as 83, which
    // the next test would turn away.
    if (function == (request.function | ModbusException::kExceptionFlag))
        return kExceptionReplyBytes;
    if (function != request.function)
        return -1;
    if (function == RegisterRequest::kWrite)
        return kEchoBytes;
    if (gathered.size() < 3)
        return 0;
    // A byte count that does not fit the read is no length to go by: at
    // another line speed it is any byte at all.
    const int byteCount = static_cast<uint8_t>(gathered[2]);
    // For 6 registers only a byte count of 12 is accepted, giving 17.
    return byteCount == 2 * request.countOrValue ? 5 + byteCount : -1;
}

CheckedReply CheckReply(const RegisterRequest& request, QByteArrayView gathered) {
    if (gathered.isEmpty())
        return failed(MasterError::NoReply, QString());
    const int announced = AnnouncedReplyLength(request, gathered);
    // Without a function byte that answers the request, the frame is all there is.
    const qsizetype length = announced > 0 ? announced : gathered.size();
    // Four bytes are the least that hold station, function and CRC; the limit also keeps the later
    // accesses to frame[1] and frame[2] within bounds.
    if (announced == 0 || gathered.size() < length || length < 4) {
        return failed(
            MasterError::Incomplete,
            announced > 0
                ? QStringLiteral("%1 of %2 bytes: %3")
                      .arg(gathered.size())
                      .arg(announced)
                      .arg(shown(gathered))
                : QStringLiteral("%1 bytes: %2").arg(gathered.size()).arg(shown(gathered)));
    }
    const QByteArrayView frame = gathered.first(length);
    // The CRC comes before any field is believed, so a damaged station or function byte is
    // reported as a CRC error and not as a reply that does not fit.
    if (!crcHolds(frame))
        return failed(MasterError::CrcError, shown(gathered));

    const auto from = static_cast<uint8_t>(frame[0]);
    const auto function = static_cast<uint8_t>(frame[1]);
    if (!stationFits(request, from)) {
        return failed(MasterError::BadReply,
                      QStringLiteral("from station %1, not %2").arg(from).arg(request.station));
    }
    // Same function but no announced length means the byte count was wrong, which deserves its own
    // message instead of "function 03 in reply to function 03".
    if (announced < 0 && function == RegisterRequest::kRead &&
        request.function == RegisterRequest::kRead) {
        CheckedReply bad =
            failed(MasterError::BadReply, QStringLiteral("%1 bytes of values for %2 registers")
                                              .arg(static_cast<uint8_t>(frame[2]))
                                              .arg(request.countOrValue));
        bad.station = from;
        return bad;
    }
    if (announced < 0) {
        return failed(MasterError::BadReply,
                      QStringLiteral("function %1 in reply to function %2")
                          .arg(HexByte(function).view(), HexByte(request.function).view()));
    }
    // Reached only with an announced length, as otherwise length equals the gathered size.
    if (gathered.size() > length) {
        return failed(MasterError::BadReply, QStringLiteral("%1 more bytes after the reply: %2")
                                                 .arg(gathered.size() - length)
                                                 .arg(shown(gathered.sliced(length))));
    }
    CheckedReply r;
    r.station = from;
    if (ModbusException::IsException(function)) {
        r.error.kind = MasterError::Exception;
        r.error.exceptionCode = static_cast<uint8_t>(frame[2]);
        return r;
    }
    if (function == RegisterRequest::kRead) {
        // Values start behind station, function and byte count: register 0 at offset 3, register 1
        // at 5. The announced length has already matched the count, so the last word ends just
        // before the CRC.
        for (int i = 0; i < request.countOrValue; ++i)
            r.registers << wordAt(frame, 3 + 2 * i);
        return r;
    }
    const uint16_t reg = wordAt(frame, 2);
    const uint16_t value = wordAt(frame, 4);
    // A write succeeds only if the echo repeats both register and value.
    if (reg != request.address || value != request.countOrValue) {
        CheckedReply bad =
            failed(MasterError::BadReply, QStringLiteral("the echo holds %1 at register 0x%2, "
                                                         "the write was %3 at 0x%4")
                                              .arg(value)
                                              .arg(reg, 4, 16, QLatin1Char('0'))
                                              .arg(request.countOrValue)
                                              .arg(request.address, 4, 16, QLatin1Char('0')));
        bad.station = from;
        return bad;
    }
    return r;
}
