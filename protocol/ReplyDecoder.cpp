/*
 * Turns one gathered reply into monitor text and, when it fits, into actions for the panel's
 * fields. Both process overloads end in judged, which asks JudgeReply for a verdict and calls
 * decode only for a frame that fits. decode picks the field by the expected reply kind and works
 * through a Decoding object, which queues actions and writes its numbers straight into m_rawInt
 * and m_rawLong. Those two members outlive the call, so a later reply starts from the values an
 * earlier one left. Nothing here touches a control: the caller applies the actions in order.
 */
#include "ReplyDecoder.h"

#include "FrameCodec.h"
#include "ModbusException.h"
#include "Registers.h"
#include "ReplyJudge.h"
#include "Requests.h"
#include "ValueTexts.h"

#include <QCoreApplication>
#include <array>
#include <charconv>
#include <optional>

namespace {

constexpr int kFirstValue = 3; // address, function code and byte count come first

// Indexed by channel position from 0, so the order here decides which field a channel fills. If
// kChannelCount grew without new entries, the extra ones would be value-initialised to FhGPRSaddr,
// the enumerator with value 0.
constexpr std::array<Target, kChannelCount> kChannelTargets{
    Target::PT_T1, Target::PT_T2, Target::PT_T3, Target::PT_T4, Target::PT_T5, Target::PT_T6};

// One reply being decoded: every read is guarded, so an action whose byte is
// missing simply does nothing.
class Reply {
public:
    explicit Reply(const QByteArray& bytes) : m_bytes(bytes) {}

    // Positions count from the start of the frame, with the station byte at 0. The cast keeps
    // bytes above 7F positive: FF reads as 255, not -1.
    std::optional<uint8_t> at(int position) const {
        if (position < 0 || position >= m_bytes.size())
            return std::nullopt;
        return static_cast<uint8_t>(m_bytes.at(position));
    }

private:
    // A reference, so the byte array must outlive the Reply.
    const QByteArray& m_bytes;
};

} // namespace

// There is no default case, which lets a compiler warn when a new Target has no name yet. A value
// outside the enum gives a null string.
QString TargetObjectName(Target target) {
    switch (target) {
    case Target::FhGPRSaddr:
        return QStringLiteral("fhGPRSaddr");
    case Target::RandomId:
        return QStringLiteral("random_ID");
    case Target::TmUserRevise:
        return QStringLiteral("TM_User_revise");
    case Target::DeviceTemp:
        return QStringLiteral("device_Temp");
    case Target::PT_T1:
        return QStringLiteral("PT_T1");
    case Target::PT_T2:
        return QStringLiteral("PT_T2");
    case Target::PT_T3:
        return QStringLiteral("PT_T3");
    case Target::PT_T4:
        return QStringLiteral("PT_T4");
    case Target::PT_T5:
        return QStringLiteral("PT_T5");
    case Target::PT_T6:
        return QStringLiteral("PT_T6");
    case Target::Bt:
        return QStringLiteral("bt");
    case Target::UsartStop:
        return QStringLiteral("usart_stop");
    case Target::UsartPS:
        return QStringLiteral("usart_PS");
    case Target::InType:
        return QStringLiteral("IN_Type");
    }
    return {};
}

namespace {

// The decoding proper, writing into the decoder's scratch values.
class Decoding {
public:
    Decoding(const Reply& reply, int16_t& rawInt, int32_t& rawLong, QVector<DecodeAction>& actions,
             QVector<TemperatureReading>& temperatures)
        : m_reply(reply), m_rawInt(rawInt), m_rawLong(rawLong), m_actions(actions),
          m_temperatures(temperatures) {}

    // Low byte first, then high; a missing byte keeps what the scratch held.
    void assemble16(int p) {
        // The work is done unsigned so that masks and shifts do not meet a sign bit; the cast at
        // the end brings the sign back. Bytes 00 FA give 250, and FF 9C give -100.
        auto word = static_cast<uint16_t>(m_rawInt);
        if (auto b = m_reply.at(p + 1))
            word = static_cast<uint16_t>((word & 0xFF00u) | *b);
        if (auto b = m_reply.at(p))
            word = static_cast<uint16_t>((word & 0x00FFu) | (*b << 8));
        m_rawInt = static_cast<int16_t>(word);
    }

    // Least significant byte first, from the highest position down.
    void assemble32(int p) {
        auto dword = static_cast<uint32_t>(m_rawLong);
        // i = 3 is the low byte with shift 0, i = 0 the high byte with shift 24. Each byte
        // replaces just its own 8 bits, so 00 00 09 C4 gives 2500 whatever the scratch held
        // before.
        for (int i = 3; i >= 0; --i) {
            if (auto b = m_reply.at(p + i)) {
                const int shift = 8 * (3 - i);
                dword = (dword & ~(0xFFu << shift)) | (static_cast<uint32_t>(*b) << shift);
            }
        }
        m_rawLong = static_cast<int32_t>(dword);
    }

    void showTenths(int p, Target target) {
        assemble16(p);
        // The error value is compared in raw form, before any scaling. A broken sensor still gets
        // both a text and a reading, so the two lists stay in step.
        const bool broken = m_rawInt == TEMP_0_1_ERROR;
        setText(target, TemperatureText(m_rawInt, false, broken));
        m_temperatures.append(TemperatureReading{target, m_rawInt, 1, broken});
    }

    void showHundredths(int p, Target target) {
        assemble32(p);
        const bool broken = m_rawLong == TEMP_0_01_ERROR;
        setText(target, TemperatureText(m_rawLong, true, broken));
        m_temperatures.append(TemperatureReading{target, m_rawLong, 2, broken});
    }

    void selectFromByte(int p, Target target, int listSize) {
        // The byte is unsigned, so the upper bound is the one check needed. With a list of 3, byte
        // 2 selects the last entry and byte 3 adds no action, leaving the control as it was.
        if (auto b = m_reply.at(p); b && *b < listSize)
            m_actions.append(SelectPosition{target, *b});
    }

    // Replaces all 32 bits, unlike assemble32, so no upper bytes of an earlier reading remain. A
    // missing byte leaves the old value in place.
    void setRawLongFromByte(int p) {
        if (auto b = m_reply.at(p))
            m_rawLong = *b;
    }

    void setText(Target target, const QString& text) { m_actions.append(SetText{target, text}); }

    int16_t rawInt() const { return m_rawInt; }
    int32_t rawLong() const { return m_rawLong; }

private:
    // These members are references: what is written through them stays in the decoder and in the
    // result after this object is gone.
    const Reply& m_reply;
    int16_t& m_rawInt;
    int32_t& m_rawLong;
    QVector<DecodeAction>& m_actions;
    QVector<TemperatureReading>& m_temperatures;
};

} // namespace

namespace {

// The notices are written in one format each, prefix included, and their
// numbers go in as views of local digits: every string built is an allocation,
// and a stream of garbage makes one notice per reply.
class DecimalText {
public:
    // to_chars writes no terminator, so the pointer it returns is the one record of where the
    // digits stop. m_end points into this object's own array, so a copy would still point into the
    // original.
    explicit DecimalText(int64_t v)
        : m_end(std::to_chars(m_digits, m_digits + sizeof m_digits, v).ptr) {}
    // Valid only while the object lives. The callers use temporaries, which last until the full
    // expression with arg() has ended.
    QLatin1String view() const { return QLatin1String(m_digits, m_end); }

private:
    char m_digits[21]; // "-9223372036854775808"
    const char* m_end;
};

QString lengthMismatch(qsizetype got, int32_t wanted) {
    return QCoreApplication::translate("ReplyDecoder", "应答与请求不符: 长度 %1 字节, 应为 %2 字节")
        .arg(DecimalText(got).view(), DecimalText(wanted).view());
}

QString functionMismatch(uint8_t got, uint8_t wanted) {
    return QCoreApplication::translate("ReplyDecoder", "应答与请求不符: 功能码 %1, 应为 %2")
        .arg(HexByte(got).view(), HexByte(wanted).view());
}

// Shows register and value on both sides, since either one may be what differs. Words are padded
// to four digits, so 1F appears as 001F.
QString echoMismatch(const ReplyVerdict& v, const RegisterRequest& asked) {
    const auto word = [](uint16_t w) {
        return QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0')).toUpper();
    };
    return QCoreApplication::translate("ReplyDecoder", "应答与请求不符: 回显 %1 %2, 应为 %3 %4")
        .arg(word(v.echoRegister), word(v.echoValue), word(asked.address),
             word(asked.countOrValue));
}

// Why a frame with a right CRC does not fit the request.
QString misfit(const ReplyVerdict& v, const RegisterRequest& asked) {
    // Trailing arises only under Announced framing, and this decoder asks for Whole, so
    // lengthMismatch serves the Length case in practice.
    switch (v.why) {
    case ReplyVerdict::NotAsked:
        return QCoreApplication::translate("ReplyDecoder", "应答与请求不符: 未发送请求");
    case ReplyVerdict::Function:
        return functionMismatch(static_cast<uint8_t>(v.got), static_cast<uint8_t>(v.wanted));
    case ReplyVerdict::ByteCount:
        return QCoreApplication::translate("ReplyDecoder", "应答与请求不符: 字节数 %1, 应为 %2")
            .arg(DecimalText(v.got).view(), DecimalText(v.wanted).view());
    case ReplyVerdict::EchoValue:
        return echoMismatch(v, asked);
    case ReplyVerdict::Length:
    case ReplyVerdict::Trailing:
    case ReplyVerdict::Fits:
        break;
    }
    return lengthMismatch(v.got, v.wanted);
}

QString otherStation(int from, uint8_t asked) {
    return QCoreApplication::translate("ReplyDecoder", "应答与请求不符: 站号 %1, 应为 %2")
        .arg(DecimalText(from).view(), DecimalText(asked).view());
}

} // namespace

// Function and register count are still checked here: a read of 2 registers needs a 9 byte reply.
DecodeResult ReplyDecoder::process(const QByteArray& ReplyBytes, const ReplyExpectation& expected) {
    // The window's record of a request knows no register: every station's
    // reply is taken, as the station 0 rule does, and an echo fits by its length.
    return judged(ReplyBytes, expected, expected.judgedAs(0),
                  ReplyRules{ReplyFraming::Whole, false});
}

DecodeResult ReplyDecoder::process(const QByteArray& ReplyBytes, const ReplyExpectation& expected,
                                   const RegisterRequest& asked) {
    // Judging uses asked while decoding uses expected, so both must describe the same request. If
    // expected were not a read, a fitting read reply would end as EchoOnly.
    return judged(ReplyBytes, expected, asked, ReplyRules{ReplyFraming::Whole, true});
}

DecodeResult ReplyDecoder::judged(const QByteArray& ReplyBytes, const ReplyExpectation& expected,
                                  const RegisterRequest& asked, const ReplyRules& rules) {
    const ReplyVerdict verdict = JudgeReply(asked, ReplyBytes, rules);
    DecodeResult result;
    result.answeringStation = verdict.station;
    // Two switches share the verdict. This one returns early for gatherings that are not a sound
    // frame, each with its own echo heading; the second handles sound frames, which all get the
    // ordinary echo.
    switch (verdict.kind) {
    case ReplyVerdict::Nothing:
    // An empty gathering is reported like a fragment.
    case ReplyVerdict::Fragment:
        result.outcome = ReplyOutcome::Fragment;
        result.echo = PrefixedHEXString(
            QCoreApplication::translate("ReplyDecoder", "接收(不完整): ") + QStringLiteral("\r\n"),
            ReplyBytes);
        return result;
    case ReplyVerdict::BadCrc:
        result.outcome = ReplyOutcome::BadCrc;
        result.echo =
            PrefixedHEXString(QCoreApplication::translate("ReplyDecoder", "接收(校验错误): ") +
                                  QStringLiteral("\r\n"),
                              ReplyBytes);
        return result;
    default:
        break;
    }
    result.echo = ReceivedEcho(ReplyBytes);
    switch (verdict.kind) {
    case ReplyVerdict::OtherStation:
        result.outcome = ReplyOutcome::OtherStation;
        result.notice = otherStation(verdict.station, asked.station);
        break;
    case ReplyVerdict::Misfit:
        result.outcome = ReplyOutcome::Mismatch;
        result.notice = misfit(verdict, asked);
        break;
    case ReplyVerdict::Exception:
        result.outcome = ReplyOutcome::Exception;
        // An exception reply carries the request's function code with the flag bit set. Clearing
        // it lets 83 be named as function 03.
        result.notice = ModbusException::MonitorLine(
            verdict.function & ~ModbusException::kExceptionFlag, verdict.exceptionCode);
        break;
    default:
        // Readings and echoes arrive here. decode fills the result as a side effect, and its
        // return value picks the outcome.
        result.outcome =
            decode(ReplyBytes, expected, result) ? ReplyOutcome::Decoded : ReplyOutcome::EchoOnly;
        break;
    }
    return result;
}

bool ReplyDecoder::decode(const QByteArray& ReplyBytes, const ReplyExpectation& expected,
                          DecodeResult& result) {
    QVector<DecodeAction>& actions = result.actions;
    // Returns before the scratch values are touched, so the echo of a write leaves them alone.
    if (!expected.isRead())
        return false;
    const bool hundredths = expected.hundredths;
    const Reply reply(ReplyBytes);
    Decoding d(reply, m_rawInt, m_rawLong, actions, result.temperatures);
    const int p = kFirstValue;

    switch (expected.replyKind) {
    case rkStationAddr:
        // The register is two bytes, high first, and the address is in the low one: 01 03 02 00 05
        // and its CRC show "5".
        if (auto b = reply.at(p + 1))
            d.setText(Target::FhGPRSaddr, QString::number(*b));
        break;
    case rkDeviceBaud:
        // The high byte goes into the scratch value alone; the list position comes from the low
        // byte.
        d.setRawLongFromByte(p);
        d.selectFromByte(p + 1, Target::Bt, kDeviceBaudCount);
        break;
    case rkStopBits:
        d.selectFromByte(p + 1, Target::UsartStop, kDeviceStopBitCount);
        break;
    case rkParity:
        d.selectFromByte(p + 1, Target::UsartPS, kDeviceParityCount);
        break;
    case rkInputType: {
        // Codes outside the table leave the run's position at 0.
        uint8_t position = 0;
        if (auto b = reply.at(p + 1))
            type_to_ListIndex(*b, position);
        // Appended even for an unknown code, unlike the other lists, so the control then moves to
        // position 0 instead of keeping its selection.
        actions.append(SelectPosition{Target::InType, position});
        break;
    }
    case rkDeviceId:
        d.setRawLongFromByte(p);
        // The high byte must already be in the scratch value, or an earlier reply's number would
        // be used. Bytes 12 34 give 18 * 256 + 52 = 4660.
        if (auto b = reply.at(p + 1))
            d.setText(Target::RandomId, QString::number(d.rawLong() * 256 + *b));
        break;
    case rkOffset:
        d.assemble16(p);
        // An offset is signed, so FF FB is -5 tenths. It is not a measured temperature and adds no
        // reading.
        d.setText(Target::TmUserRevise, PlainTenthsText(d.rawInt()));
        break;
    case rkDeviceTemp:
        d.showTenths(p, Target::DeviceTemp);
        break;
    case rkAllChannels:
        actions.reserve(kChannelCount);
        result.temperatures.reserve(kChannelCount);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const Target target = kChannelTargets[static_cast<size_t>(ch)];
            // A channel takes one register in tenths and two in hundredths. The third channel (ch
            // = 2) therefore starts at byte 3 + 4 = 7 or at byte 3 + 8 = 11.
            if (hundredths)
                d.showHundredths(p + 4 * ch, target);
            else
                d.showTenths(p + 2 * ch, target);
        }
        break;
    default: {
        // A single channel's value starts at the first data byte whichever channel it is; ch
        // chooses just the field.
        const int ch = ChannelOfReplyKind(expected.replyKind);
        if (ch < 0)
            return false; // rkNone and unknown kinds: echo only
        const Target target = kChannelTargets[static_cast<size_t>(ch)];
        if (hundredths)
            d.showHundredths(p, target);
        else
            d.showTenths(p, target);
        break;
    }
    }
    // True means the kind was recognised, not that an action was added: a baud code outside its
    // list still counts as Decoded, with no actions.
    return true;
}
