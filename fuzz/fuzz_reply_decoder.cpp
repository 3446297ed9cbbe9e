// Reply decoding over every reply kind and both resolutions of the request,
// one decoder for the whole input so the scratch values carry from run to run.
// A reference decoder written from the decoding table runs beside it and must
// give the same actions, the same echo and the same scratch values for a reply
// that fits its request; any other reply decodes into nothing.
//
// Input: a series of runs, each
//   kind selector (< 240: one of the 16 kinds; else a 32-bit kind follows),
//   flags (bit 0: box ticked; bit 1: append the right CRC; bits 2..7: length),
//   that many reply bytes.

#include "FuzzCheck.h"
#include "ReferenceCrc.h"
#include "Registers.h"
#include "ReplyDecoder.h"
#include "Requests.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr std::array<int32_t, 16> kKinds{rkNone,       rkInputType,   rkDeviceId,   rkOffset,
                                         rkDeviceBaud, rkStationAddr, rkDeviceTemp, rkCh1,
                                         rkCh2,        rkCh3,         rkCh4,        rkAllChannels,
                                         rkCh5,        rkCh6,         rkStopBits,   rkParity};

constexpr std::array<Target, 6> kChannelTargets{Target::PT_T1, Target::PT_T2, Target::PT_T3,
                                                Target::PT_T4, Target::PT_T5, Target::PT_T6};

// CRC-16/MODBUS of the first n bytes (ReferenceCrc.h, the table form: it runs
// for every reply).
uint16_t modbusCrc(const char* bytes, qsizetype n) {
    return ReferenceCrc::tabled(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(n));
}

// The monitor's line for a reply: "接收: ", CR LF, then two upper-case hex
// digits per byte with single blanks between. Compared character by character,
// so nothing is built for the comparison.
bool isReceivedEcho(const QString& echo, const QByteArray& bytes) {
    static const QString prefix = QStringLiteral("接收: \r\n");
    static const char digits[] = "0123456789ABCDEF";
    const qsizetype hexLength = bytes.isEmpty() ? 0 : bytes.size() * 3 - 1;
    if (echo.size() != prefix.size() + hexLength || !echo.startsWith(prefix))
        return false;
    const QChar* hex = echo.constData() + prefix.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        const QChar* at = hex + 3 * i;
        if (at[0] != QLatin1Char(digits[b >> 4]) || at[1] != QLatin1Char(digits[b & 0x0F]))
            return false;
        if (i + 1 < bytes.size() && at[2] != QLatin1Char(' '))
            return false;
    }
    return true;
}

std::string fixed(int64_t v, int64_t scale, int decimals) {
    const int64_t m = v < 0 ? -v : v;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%0*lld", v < 0 ? "-" : "",
                  static_cast<long long>(m / scale), decimals, static_cast<long long>(m % scale));
    return buf;
}

std::string plainTenths(int64_t v) {
    const int64_t m = v < 0 ? -v : v;
    char buf[48];
    if (m % 10 == 0)
        std::snprintf(buf, sizeof buf, "%s%lld", v < 0 ? "-" : "", static_cast<long long>(m / 10));
    else
        std::snprintf(buf, sizeof buf, "%s%lld.%lld", v < 0 ? "-" : "",
                      static_cast<long long>(m / 10), static_cast<long long>(m % 10));
    return buf;
}

// Input-type code -> position in IN_Type, or -1 outside the table.
int typePosition(uint8_t code) {
    if (code <= 0x0A)
        return code;
    if (code >= 0x10 && code <= 0x17)
        return 11 + (code - 0x10);
    return -1;
}

// One action of the decoding table: a text to show (UTF-8) or a position to select.
struct ExpectedAction {
    Target target;
    int position; // -1 for a text
    std::string text;
};

// The decoding table, action by action, with byte-wise scratch values. The
// list of actions is kept from reply to reply, so a run allocates nothing here.
class ReferenceDecoder {
public:
    uint16_t rawInt = 0;
    uint32_t rawLong = 0;

    const std::vector<ExpectedAction>& decode(const QByteArray& r, int32_t kind, bool ticked) {
        bytes_ = &r;
        actions_.clear();
        switch (kind) {
        case rkStationAddr:
            if (has(4))
                text(Target::FhGPRSaddr, std::to_string(at(4)));
            break;
        case rkDeviceBaud:
            if (has(3))
                rawLong = at(3);
            if (has(4) && at(4) <= 11)
                select(Target::Bt, at(4));
            break;
        case rkStopBits:
            if (has(4) && at(4) <= 2)
                select(Target::UsartStop, at(4));
            break;
        case rkParity:
            if (has(4) && at(4) <= 2)
                select(Target::UsartPS, at(4));
            break;
        case rkInputType: {
            int position = 0;
            if (has(4) && typePosition(at(4)) >= 0)
                position = typePosition(at(4));
            select(Target::InType, position);
            break;
        }
        case rkDeviceId:
            if (has(3))
                rawLong = at(3);
            if (has(4))
                text(Target::RandomId, std::to_string(rawLong * 256u + at(4)));
            break;
        case rkOffset:
            word(3);
            text(Target::TmUserRevise, plainTenths(static_cast<int16_t>(rawInt)));
            break;
        case rkDeviceTemp:
            tenths(3, Target::DeviceTemp);
            break;
        case rkAllChannels:
            for (int ch = 0; ch < 6; ++ch) {
                if (ticked)
                    hundredths(3 + 4 * ch, kChannelTargets[static_cast<size_t>(ch)]);
                else
                    tenths(3 + 2 * ch, kChannelTargets[static_cast<size_t>(ch)]);
            }
            break;
        case rkCh1:
        case rkCh2:
        case rkCh3:
        case rkCh4:
        case rkCh5:
        case rkCh6: {
            const int ch = kind <= rkCh4 ? kind - rkCh1 : 4 + (kind - rkCh5);
            if (ticked)
                hundredths(3, kChannelTargets[static_cast<size_t>(ch)]);
            else
                tenths(3, kChannelTargets[static_cast<size_t>(ch)]);
            break;
        }
        default:
            break;
        }
        return actions_;
    }

private:
    bool has(int p) const { return p < bytes_->size(); }
    unsigned at(int p) const { return static_cast<uint8_t>(bytes_->at(p)); }
    void text(Target t, std::string s) { actions_.push_back({t, -1, std::move(s)}); }
    void select(Target t, int position) { actions_.push_back({t, position, {}}); }

    void word(int p) {
        if (has(p + 1))
            rawInt = static_cast<uint16_t>((rawInt & 0xFF00u) | at(p + 1));
        if (has(p))
            rawInt = static_cast<uint16_t>((rawInt & 0x00FFu) | (at(p) << 8));
    }
    void dword(int p) {
        const unsigned shifts[4] = {24, 16, 8, 0};
        for (int i = 3; i >= 0; --i)
            if (has(p + i))
                rawLong = (rawLong & ~(0xFFu << shifts[i])) | (at(p + i) << shifts[i]);
    }
    void tenths(int p, Target t) {
        word(p);
        const int16_t v = static_cast<int16_t>(rawInt);
        text(t, v == -2048 ? std::string("错误") : fixed(v, 10, 1));
    }
    void hundredths(int p, Target t) {
        dword(p);
        const int32_t v = static_cast<int32_t>(rawLong);
        text(t, v == -20480 ? std::string("错误") : fixed(v, 100, 2));
    }

    const QByteArray* bytes_ = nullptr;
    std::vector<ExpectedAction> actions_;
};

// What the panel's request of this kind asks for (kinds no panel sends: a
// one-register read).
ReplyExpectation asked(int32_t kind, bool ticked) {
    if (kind == rkNone)
        return Requests::restart(1).expects;
    if (kind == rkAllChannels)
        return Requests::readAllChannels(1, ticked).expects;
    if (ChannelOfReplyKind(kind) >= 0)
        return Requests::readChannel(1, ChannelOfReplyKind(kind), ticked).expects;
    return ReplyExpectation{kind, 0x03, 1, false};
}

// A fitting reply: no exception flag, the request's function, for a read the
// byte count of its registers, and exactly the frame's length.
bool fits(const QByteArray& r, const ReplyExpectation& e) {
    if (r.size() < 5)
        return false;
    const unsigned function = static_cast<uint8_t>(r.at(1));
    if (e.function == 0x03)
        return function == 0x03 && static_cast<uint8_t>(r.at(2)) == 2 * e.registerCount &&
               r.size() == 5 + 2 * e.registerCount;
    return e.function == 0x06 && function == 0x06 && r.size() == 8;
}

// asked() for the kinds of the table, both resolutions, built once: a request
// builder composes its whole frame text, and this runs for every reply.
const ReplyExpectation& askedOfTable(size_t position, bool ticked) {
    static const auto table = [] {
        std::array<std::array<ReplyExpectation, 2>, kKinds.size()> t{};
        for (size_t i = 0; i < kKinds.size(); ++i)
            for (int tick = 0; tick < 2; ++tick)
                t[i][static_cast<size_t>(tick)] = asked(kKinds[i], tick != 0);
        return t;
    }();
    return table[position][ticked ? 1 : 0];
}

// Texts compared by Qt's own UTF-8 against UTF-16 comparison: nothing is built.
bool sameAction(const DecodeAction& got, const ExpectedAction& want) {
    if (const auto* t = std::get_if<SetText>(&got))
        return want.position < 0 && t->target == want.target &&
               QAnyStringView::equal(
                   t->text,
                   QAnyStringView(want.text.data(), static_cast<qsizetype>(want.text.size())));
    const auto& select = std::get<SelectPosition>(got);
    return want.position >= 0 && select.target == want.target && select.position == want.position;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The longest reply the input format gives: 63 bytes and a CRC. One block a
    // run, each reply at its end.
    constexpr size_t kLongestReply = 63 + 2;
    const std::unique_ptr<char[]> buffer(new char[kLongestReply]);
    ReplyDecoder decoder;
    ReferenceDecoder reference;
    size_t pos = 0;
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };

    while (pos < size) {
        const uint8_t selector = next();
        int32_t kind = kKinds[selector % kKinds.size()];
        if (selector >= 240) {
            uint32_t raw = 0;
            for (int i = 0; i < 4; ++i)
                raw = raw << 8 | next();
            kind = static_cast<int32_t>(raw);
        }
        const uint8_t flags = next();
        const bool ticked = flags & 1;
        const bool fixCrc = flags & 2;
        // The reply bytes (fewer at the end of the input), then the CRC, copied to
        // the end of the buffer: a read past the reply is a read past the block.
        const size_t length = std::min<size_t>(flags >> 2, size - pos);
        const size_t replySize = length + (fixCrc ? 2 : 0);
        char* const start = buffer.get() + kLongestReply - replySize;
        std::copy(data + pos, data + pos + length, start);
        pos += length;
        if (fixCrc) {
            const uint16_t crc = modbusCrc(start, static_cast<qsizetype>(length));
            start[length] = static_cast<char>(crc & 0xFF);
            start[length + 1] = static_cast<char>(crc >> 8);
        }
        const QByteArray reply = QByteArray::fromRawData(start, static_cast<qsizetype>(replySize));
        // A CRC appended here is right by construction; any other is worked out.

        const uint16_t rawIntBefore = reference.rawInt;
        const uint32_t rawLongBefore = reference.rawLong;
        const ReplyExpectation request =
            selector < 240 ? askedOfTable(selector % kKinds.size(), ticked) : asked(kind, ticked);
        const DecodeResult got = decoder.process(reply, request);

        const bool crcOk = reply.size() >= 3 &&
                           (fixCrc || modbusCrc(reply.constData(), reply.size() - 2) ==
                                          (static_cast<uint8_t>(reply.at(reply.size() - 2)) |
                                           static_cast<uint8_t>(reply.at(reply.size() - 1)) << 8));
        FUZZ_CHECK((got.outcome == ReplyOutcome::BadCrc || got.outcome == ReplyOutcome::Fragment) ==
                   !crcOk);
        if (!crcOk || !fits(reply, request)) {
            // A dropped reply shows nothing and leaves the scratch values alone.
            FUZZ_CHECK(got.actions.isEmpty());
            FUZZ_CHECK(static_cast<uint16_t>(decoder.RawInt()) == rawIntBefore);
            FUZZ_CHECK(static_cast<uint32_t>(decoder.RawLong()) == rawLongBefore);
            continue;
        }
        const std::vector<ExpectedAction>& want = reference.decode(reply, kind, request.hundredths);
        FUZZ_CHECK(static_cast<size_t>(got.actions.size()) == want.size());
        for (size_t i = 0; i < want.size(); ++i)
            FUZZ_CHECK(sameAction(got.actions[static_cast<qsizetype>(i)], want[i]));
        FUZZ_CHECK(isReceivedEcho(got.echo, reply));
        FUZZ_CHECK(static_cast<uint16_t>(decoder.RawInt()) == reference.rawInt);
        FUZZ_CHECK(static_cast<uint32_t>(decoder.RawLong()) == reference.rawLong);
    }
    return 0;
}
