/*
 * Turns the judged bytes of a reply into the error class, detail text, station and register values
 * that the commands work with, and puts errors into words. MasterReplyOf has JudgeReply examine
 * the bytes, then errorOf maps the verdict to a MasterError, with misfitDetail wording the replies
 * that do not fit the request. The resulting error keeps only kind, code and detail; describe and
 * shortName build the sentence or the table cell from these when asked.
 */
#include "RegisterMaster.h"

#include "FrameCodec.h"
#include "ModbusException.h"

#include <algorithm>

namespace {

constexpr int kShownBytes = 32; // of a damaged reply, in messages

// Hex text of the first 32 bytes at most. A reply of 40 bytes shows 32 and then " ...", one of
// exactly 32 shows no dots, and an empty one is fine since the length is clamped to the size.
QString shown(QByteArrayView bytes) {
    const QByteArray head =
        bytes.first(std::min<qsizetype>(bytes.size(), kShownBytes)).toByteArray();
    QString text = GetHEXString(head);
    if (bytes.size() > kShownBytes)
        text += QStringLiteral(" ...");
    return text;
}

MasterError failed(MasterError::Kind kind, const QString& detail) {
    MasterError e;
    e.kind = kind;
    e.detail = detail;
    return e;
}

QString misfitDetail(const ReplyVerdict& v, const RegisterRequest& request,
                     QByteArrayView gathered) {
    switch (v.why) {
    case ReplyVerdict::ByteCount:
        return QStringLiteral("%1 bytes of values for %2 registers")
            .arg(v.got)
            .arg(request.countOrValue);
    case ReplyVerdict::Function:
        return QStringLiteral("function %1 in reply to function %2")
            .arg(HexByte(v.function).view(), HexByte(request.function).view());
    case ReplyVerdict::Trailing:
        // The verdict's frameLength must not exceed the gathered size, as sliced requires; what is
        // shown starts right behind the reply proper.
        return QStringLiteral("%1 more bytes after the reply: %2")
            .arg(v.got)
            .arg(shown(gathered.sliced(v.frameLength)));
    case ReplyVerdict::EchoValue:
        return QStringLiteral("the echo holds %1 at register 0x%2, the write was %3 at 0x%4")
            .arg(v.echoValue)
            .arg(v.echoRegister, 4, 16, QLatin1Char('0'))
            .arg(request.countOrValue)
            .arg(request.address, 4, 16, QLatin1Char('0'));
    case ReplyVerdict::Length:
        return QStringLiteral("%1 bytes, not %2").arg(v.got).arg(v.wanted);
    // These two carry no mismatch to word, so they end in an empty detail.
    case ReplyVerdict::NotAsked:
    case ReplyVerdict::Fits:
        break;
    }
    return QString();
}

// Yields None, NoReply, Incomplete, CrcError, BadReply or Exception. Garbled, LineBusy and
// LineFault do not arise here, as a single gathered reply cannot tell them.
MasterError errorOf(const ReplyVerdict& v, const RegisterRequest& request,
                    QByteArrayView gathered) {
    switch (v.kind) {
    case ReplyVerdict::Nothing:
        return failed(MasterError::NoReply, QString());
    case ReplyVerdict::Fragment:
        // The total is named only when the reply announced one: 7 bytes of an announced 17 read "7
        // of 17 bytes: ...", otherwise just "7 bytes: ...".
        return failed(MasterError::Incomplete,
                      v.announced > 0
                          ? QStringLiteral("%1 of %2 bytes: %3")
                                .arg(v.gathered)
                                .arg(v.announced)
                                .arg(shown(gathered))
                          : QStringLiteral("%1 bytes: %2").arg(v.gathered).arg(shown(gathered)));
    case ReplyVerdict::BadCrc:
        return failed(MasterError::CrcError, shown(gathered));
    case ReplyVerdict::OtherStation:
        return failed(
            MasterError::BadReply,
            QStringLiteral("from station %1, not %2").arg(v.station).arg(request.station));
    case ReplyVerdict::Misfit:
        return failed(MasterError::BadReply, misfitDetail(v, request, gathered));
    // The code alone is kept, without a detail, because describe looks the names up from it.
    case ReplyVerdict::Exception: {
        MasterError e;
        e.kind = MasterError::Exception;
        e.exceptionCode = v.exceptionCode;
        return e;
    }
    // Both are successes, and a default MasterError has the kind None.
    case ReplyVerdict::Reading:
    case ReplyVerdict::Echo:
        break;
    }
    return MasterError{};
}

} // namespace

MasterReply MasterReplyOf(const RegisterRequest& request, QByteArrayView gathered) {
    ReplyVerdict verdict = JudgeReply(request, gathered);
    MasterReply reply;
    // The error is worded while the verdict is still whole; its registers are moved out only
    // afterwards.
    reply.error = errorOf(verdict, request, gathered);
    // For an unsound frame or another station's reply, reply.station keeps its -1, so callers do
    // not take a stranger for the module that answered.
    if (verdict.soundFrame() && verdict.kind != ReplyVerdict::OtherStation)
        reply.station = verdict.station;
    reply.registers = std::move(verdict.registers);
    return reply;
}

// The time-out is a parameter because the error does not store it; only NoReply uses it. The
// switch has no default, so compilers that check enum switches can point out a new Kind without a
// text.
QString MasterError::describe(int timeoutMs) const {
    const QString more = detail.isEmpty() ? QString() : QStringLiteral(": ") + detail;
    switch (kind) {
    case None:
        return QStringLiteral("ok");
    case NoReply:
        return QStringLiteral("no reply within %1 ms").arg(timeoutMs) +
               (detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
    case Incomplete:
        return QStringLiteral("incomplete reply") + more;
    case CrcError:
        return QStringLiteral("CRC error") + more;
    case Garbled:
        return QStringLiteral("garbled reply: check the baud rate and parity") +
               (detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
    case Exception: {
        // "exception 02 (illegal data address) 非法数据地址", "exception 7f 未知异常"
        const QString english = ModbusException::EnglishName(exceptionCode);
        return QStringLiteral("exception %1 %2%3")
            .arg(exceptionCode, 2, 16, QLatin1Char('0'))
            .arg(english.isEmpty() ? QString() : QStringLiteral("(%1) ").arg(english),
                 ModbusException::Name(exceptionCode));
    }
    case BadReply:
        return QStringLiteral("reply does not fit") + more;
    case LineBusy:
        return QStringLiteral("the line is busy") + more;
    case LineFault:
        return QStringLiteral("line fault") + more;
    }
    return QString();
}

QString MasterError::shortName() const {
    switch (kind) {
    case None:
        return QStringLiteral("ok");
    case NoReply:
        return QStringLiteral("no reply");
    case Incomplete:
        return QStringLiteral("incomplete reply");
    case CrcError:
        return QStringLiteral("CRC error");
    case Garbled:
        return QStringLiteral("garbled reply");
    case Exception:
        return QStringLiteral("exception %1").arg(exceptionCode, 2, 16, QLatin1Char('0'));
    case BadReply:
        return QStringLiteral("reply does not fit");
    case LineBusy:
        return QStringLiteral("line busy");
    case LineFault:
        return QStringLiteral("line fault");
    }
    return QString();
}
