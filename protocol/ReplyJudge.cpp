/*
 * Weighs the gathered bytes against a request and returns a single verdict. JudgeReply notes the
 * gathered and announced lengths, then passes the half-filled verdict to judgeAnnounced or
 * judgeWhole, which differ in where the frame ends. Both check the CRC, then the station, then how
 * function and length fit the request, and hand a frame that passes to answer. The first check
 * that fails decides the verdict, so their order decides what gets reported.
 */
#include "ReplyJudge.h"

#include "FrameCodec.h"
#include "ModbusException.h"

namespace {

// High byte first, so 12 34 gives 0x1234. There is no bounds check: the caller must know that at +
// 1 is inside the frame.
uint16_t wordAt(QByteArrayView bytes, qsizetype at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 1]));
}

ReplyVerdict& misfit(ReplyVerdict& v, ReplyVerdict::Why why, int got, int wanted) {
    v.kind = ReplyVerdict::Misfit;
    v.why = why;
    v.got = got;
    v.wanted = wanted;
    return v;
}

// A sound frame from a station that may answer, whose function and length
// have been checked against the request: what it says.
ReplyVerdict& answer(ReplyVerdict& v, const RegisterRequest& request, QByteArrayView frame,
                     const ReplyRules& rules) {
    if (ModbusException::IsException(v.function)) {
        v.kind = ReplyVerdict::Exception;
        v.exceptionCode = static_cast<uint8_t>(frame[2]);
        return v;
    }
    if (request.isRead()) {
        v.kind = ReplyVerdict::Reading;
        v.registers.reserve(request.countOrValue);
        // Register i starts at byte 3 + 2 * i; two registers end at byte 6, just before the CRC.
        // The length checks made earlier keep these reads in range.
        for (int i = 0; i < request.countOrValue; ++i)
            v.registers << wordAt(frame, 3 + 2 * i);
        return v;
    }
    if (request.isWrite() && rules.echoKnown) {
        // Both words are stored before the comparison so that a notice can show them. got and
        // wanted hold the values alone, and are equal when just the register differs.
        v.echoRegister = wordAt(frame, 2);
        v.echoValue = wordAt(frame, 4);
        if (v.echoRegister != request.address || v.echoValue != request.countOrValue)
            return misfit(v, ReplyVerdict::EchoValue, v.echoValue, request.countOrValue);
    }
    v.kind = ReplyVerdict::Echo;
    return v;
}

// The frame's CRC, then its station; false when that is the verdict.
bool soundFromAnAnsweringStation(ReplyVerdict& v, const RegisterRequest& request,
                                 QByteArrayView frame) {
    // The CRC comes first, or a damaged station byte would be reported as another station's reply.
    // On failure station stays -1, which soundFrame() relies on.
    if (!CrcHolds(frame)) {
        v.kind = ReplyVerdict::BadCrc;
        return false;
    }
    v.station = static_cast<uint8_t>(frame[0]);
    v.function = static_cast<uint8_t>(frame[1]);
    if (!request.acceptsStation(static_cast<uint8_t>(v.station))) {
        v.kind = ReplyVerdict::OtherStation;
        return false;
    }
    return true;
}

// The reply as long as it announces: what a master reading to that length sees.
ReplyVerdict judgeAnnounced(const RegisterRequest& request, QByteArrayView gathered,
                            const ReplyRules& rules, ReplyVerdict v) {
    // Without a function byte that answers the request, the frame is all there is.
    v.frameLength = v.announced > 0 ? v.announced : v.gathered;
    // With 9 bytes announced and 7 gathered this is a fragment. A negative length takes the whole
    // gathering, so the floor of 4 applies: station, function and two CRC bytes.
    if (v.announced == 0 || v.gathered < v.frameLength || v.frameLength < 4) {
        v.kind = ReplyVerdict::Fragment;
        return v;
    }
    const QByteArrayView frame = gathered.first(v.frameLength);
    if (!soundFromAnAnsweringStation(v, request, frame))
        return v;
    if (v.announced < 0 && v.function == RegisterRequest::kRead && request.isRead())
        return misfit(v, ReplyVerdict::ByteCount, static_cast<uint8_t>(frame[2]),
                      2 * request.countOrValue);
    if (v.announced < 0)
        return misfit(v, ReplyVerdict::Function, v.function, request.function);
    // The CRC covered just the announced part, so extra bytes do not spoil it. A 9 byte reply
    // followed by 2 more gives got = 2.
    if (v.gathered > v.frameLength)
        return misfit(v, ReplyVerdict::Trailing, v.gathered - v.frameLength, 0);
    return answer(v, request, frame, rules);
}

// The gathering as one frame: what a reader cutting frames at the quiet line sees.
ReplyVerdict judgeWhole(const RegisterRequest& request, QByteArrayView gathered,
                        const ReplyRules& rules, ReplyVerdict v) {
    v.frameLength = v.gathered;
    if (v.gathered < 2) {
        v.kind = ReplyVerdict::Fragment;
        return v;
    }
    if (!soundFromAnAnsweringStation(v, request, gathered))
        return v;
    constexpr int kShortest = RegisterRequest::kExceptionReplyBytes;
    if (v.gathered < kShortest)
        return misfit(v, ReplyVerdict::Length, v.gathered, request.longestReplyBytes());
    // Tested before the request's function is looked at, so an exception reply is reported as one
    // even when nothing was asked.
    if (ModbusException::IsException(v.function)) {
        if (v.gathered != kShortest)
            return misfit(v, ReplyVerdict::Length, v.gathered, kShortest);
        return answer(v, request, gathered, rules);
    }
    // Must precede the function comparison, which would otherwise report function 00 as the one
    // wanted.
    if (request.function == 0)
        return misfit(v, ReplyVerdict::NotAsked, 0, 0);
    if (v.function != request.function)
        return misfit(v, ReplyVerdict::Function, v.function, request.function);
    // Computed as int so that a large count cannot wrap: 128 registers want 256, which no single
    // byte count matches.
    const int wantedCount = 2 * static_cast<int>(request.countOrValue);
    if (request.isRead() && static_cast<uint8_t>(gathered[2]) != wantedCount)
        return misfit(v, ReplyVerdict::ByteCount, static_cast<uint8_t>(gathered[2]), wantedCount);
    if ((request.isRead() || request.isWrite()) && v.gathered != request.longestReplyBytes())
        return misfit(v, ReplyVerdict::Length, v.gathered, request.longestReplyBytes());
    return answer(v, request, gathered, rules);
}

} // namespace

ReplyVerdict JudgeReply(const RegisterRequest& request, QByteArrayView gathered,
                        const ReplyRules& rules) {
    ReplyVerdict v;
    v.gathered = static_cast<int>(gathered.size());
    // The default verdict already says Nothing with station -1.
    if (gathered.isEmpty())
        return v;
    v.announced = request.replyLength(gathered);
    return rules.framing == ReplyFraming::Announced ? judgeAnnounced(request, gathered, rules, v)
                                                    : judgeWhole(request, gathered, rules, v);
}
