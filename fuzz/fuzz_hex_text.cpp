// Text to bytes: compares GetByteArrForHexString with a small parser of its
// own, written from the command-text rules, and checks the round trip through
// GetHEXString.
//
// Input: first byte picks the delimiter and the text decoding; the rest is the text.

#include "FrameCodec.h"
#include "FuzzCheck.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Trim spaces only, split at every delimiter (left to right, no overlap), every
// piece a non-empty run of hex digits worth at most 0xFF; anything else refused.
std::optional<QByteArray> referenceParse(const std::u16string& text, const std::u16string& delim) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    if (begin == end || delim.empty())
        return std::nullopt;
    const std::u16string body = text.substr(begin, end - begin);

    std::vector<std::u16string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = body.find(delim, start);
        if (at == std::u16string::npos) {
            pieces.push_back(body.substr(start));
            break;
        }
        pieces.push_back(body.substr(start, at - start));
        start = at + delim.size();
    }

    QByteArray out;
    for (const std::u16string& piece : pieces) {
        if (piece.empty())
            return std::nullopt;
        unsigned value = 0;
        for (char16_t c : piece) {
            const int digit = hexValue(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
            if (value > 0xFF)
                return std::nullopt;
        }
        out.append(static_cast<char>(value));
    }
    return out;
}

std::u16string toU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<size_t>(s.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const char* const kDelimiters[] = {" ", " ", " ", " ", ",", "  ", "\t", "0", ""};
    const uint8_t selector = data[0];
    const QString delimiter = QString::fromLatin1(kDelimiters[selector % 9]);
    const char* textBytes = reinterpret_cast<const char*>(data + 1);
    const auto textLen = static_cast<qsizetype>(size - 1);
    const QString text = (selector & 0x80) ? QString::fromLatin1(textBytes, textLen)
                                           : QString::fromUtf8(textBytes, textLen);

    const std::optional<QByteArray> got = GetByteArrForHexString(text, delimiter);
    const std::optional<QByteArray> want = referenceParse(toU16(text), toU16(delimiter));
    FUZZ_CHECK(got.has_value() == want.has_value());
    if (got)
        FUZZ_CHECK(*got == *want);

    // Any bytes written as command text read back as the same bytes.
    const QByteArray raw(textBytes, textLen);
    const QString hex = GetHEXString(raw);
    FUZZ_CHECK(hex.size() == (raw.isEmpty() ? 0 : raw.size() * 3 - 1));
    const std::optional<QByteArray> back = GetByteArrForHexString(hex, QStringLiteral(" "));
    if (raw.isEmpty()) {
        FUZZ_CHECK(!back.has_value());
    } else {
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(*back == raw);
        FUZZ_CHECK(GetByteArrForHexString(hex.toLower(), QStringLiteral(" ")) == back);
    }
    return 0;
}
