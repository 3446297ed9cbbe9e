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
#include <string_view>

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
// One pass over a view of the text: nothing is copied but the bytes it gives.
std::optional<QByteArray> referenceParse(std::u16string_view text, std::u16string_view delim) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    if (begin == end || delim.empty())
        return std::nullopt;
    const std::u16string_view body = text.substr(begin, end - begin);

    QByteArray out;
    out.reserve(static_cast<qsizetype>(body.size() / 2 + 1));
    size_t start = 0;
    for (;;) {
        const size_t at = body.find(delim, start);
        const std::u16string_view piece = body.substr(
            start, at == std::u16string_view::npos ? std::u16string_view::npos : at - start);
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
        if (at == std::u16string_view::npos)
            break;
        start = at + delim.size();
    }
    return out;
}

// A copy of hex text in lower case. Its text has come back as the raw bytes,
// so it holds digits, A-F and blanks only, and setting bit 5 lowers A-F and
// leaves digits and blanks as they are.
void lowerHexInto(const QString& hex, QString& lower) {
    lower.resize(hex.size());
    QChar* out = lower.data();
    const QChar* in = hex.constData();
    for (qsizetype i = 0; i < hex.size(); ++i)
        out[i] = QChar(static_cast<char16_t>(in[i].unicode() | 0x20));
}

std::u16string_view view(const QString& s) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                               static_cast<size_t>(s.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // Built once: the delimiters as the parse gets them.
    static const QString kDelimiters[] = {
        QStringLiteral(" "),  QStringLiteral(" "), QStringLiteral(" "),
        QStringLiteral(" "),  QStringLiteral(","), QStringLiteral("  "),
        QStringLiteral("\t"), QStringLiteral("0"), QString()};
    static const QString kBlank = QStringLiteral(" ");
    const uint8_t selector = data[0];
    const QString& delimiter = kDelimiters[selector % 9];
    const char* textBytes = reinterpret_cast<const char*>(data + 1);
    const auto textLen = static_cast<qsizetype>(size - 1);
    const QString text = (selector & 0x80) ? QString::fromLatin1(textBytes, textLen)
                                           : QString::fromUtf8(textBytes, textLen);

    const std::optional<QByteArray> got = GetByteArrForHexString(text, delimiter);
    const std::optional<QByteArray> want = referenceParse(view(text), view(delimiter));
    FUZZ_CHECK(got.has_value() == want.has_value());
    if (got)
        FUZZ_CHECK(*got == *want);

    // Any bytes written as command text read back as the same bytes.
    // The input's own bytes, not a copy: ASan still sees any read past them.
    const QByteArray raw = QByteArray::fromRawData(textBytes, textLen);
    const QString hex = GetHEXString(raw);
    FUZZ_CHECK(hex.size() == (raw.isEmpty() ? 0 : raw.size() * 3 - 1));
    const std::optional<QByteArray> back = GetByteArrForHexString(hex, kBlank);
    if (raw.isEmpty()) {
        FUZZ_CHECK(!back.has_value());
    } else {
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(*back == raw);
        // The same text in lower case, in a buffer kept from input to input
        // (toLower allocates and looks up every character's case).
        static QString lower;
        lowerHexInto(hex, lower);
        FUZZ_CHECK(GetByteArrForHexString(lower, kBlank) == back);
    }
    return 0;
}
