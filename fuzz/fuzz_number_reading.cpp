// Readings of the three number fields (station address, new station address,
// offset). For text in the accepted notation the result must match glibc's
// strtod followed by rounding halves to even; text outside it must be refused
// as not a number; and every refusal carries a message, every acceptance none.
//
// Input: first byte picks the text decoding; the rest is the text.

#include "FuzzCheck.h"
#include "NumberReading.h"

#include <QByteArray>
#include <QString>
#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

enum class Notation { Decimal, NotDecimal, Unsure };

// Decimal notation: spaces around, an optional sign, digits, optionally '.'
// and digits. Tabs and other white space are left undecided.
Notation classify(const std::string& s, std::string& core) {
    for (char c : s)
        if (c != ' ' && (c == '\t' || std::isspace(static_cast<unsigned char>(c))))
            return Notation::Unsure;
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return Notation::NotDecimal;
    const size_t e = s.find_last_not_of(' ') + 1;
    core = s.substr(b, e - b);
    size_t i = 0;
    if (i < core.size() && (core[i] == '+' || core[i] == '-'))
        ++i;
    const size_t intStart = i;
    while (i < core.size() && std::isdigit(static_cast<unsigned char>(core[i])))
        ++i;
    if (i == intStart)
        return Notation::NotDecimal;
    if (i < core.size() && core[i] == '.') {
        const size_t fracStart = ++i;
        while (i < core.size() && std::isdigit(static_cast<unsigned char>(core[i])))
            ++i;
        if (i == fracStart)
            return Notation::NotDecimal;
    }
    return i == core.size() ? Notation::Decimal : Notation::NotDecimal;
}

// Nearest whole number, halves to even (the default rounding mode of the FPU).
double halfEven(double x) {
    std::fesetround(FE_TONEAREST);
    return std::nearbyint(x);
}

template <typename T> void checkMessage(const NumberReading<T>& r) {
    FUZZ_CHECK(r.ok() == r.message.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const char* textBytes = reinterpret_cast<const char*>(data + 1);
    const auto textLen = static_cast<qsizetype>(size - 1);
    const QString text = (data[0] & 1) ? QString::fromLatin1(textBytes, textLen)
                                       : QString::fromUtf8(textBytes, textLen);

    const NumberReading<uint8_t> addr = StationAddressByte(text);
    const NumberReading<uint16_t> newAddr = NewStationAddressValue(text);
    const NumberReading<int16_t> offset = OffsetValue(text);
    checkMessage(addr);
    checkMessage(newAddr);
    checkMessage(offset);

    // The notation is judged on the text as the reading sees it.
    const QByteArray latin = text.toLatin1();
    std::string core;
    Notation notation =
        classify(std::string(latin.constData(), static_cast<size_t>(latin.size())), core);
    // A character outside Latin-1 became '?', which is never decimal anyway.
    if (notation == Notation::Unsure)
        return 0;
    if (notation == Notation::NotDecimal) {
        FUZZ_CHECK(addr.error == NumberError::NotANumber);
        FUZZ_CHECK(newAddr.error == NumberError::NotANumber);
        FUZZ_CHECK(offset.error == NumberError::NotANumber);
        return 0;
    }

    const double x = std::strtod(core.c_str(), nullptr); // C locale: '.' separator
    FUZZ_CHECK(addr.error != NumberError::NotANumber);
    FUZZ_CHECK(newAddr.error != NumberError::NotANumber);
    FUZZ_CHECK(offset.error != NumberError::NotANumber);

    const double whole = halfEven(x);
    const bool wholeFits = std::isfinite(whole) && whole >= -2147483648.0 && whole <= 2147483647.0;
    FUZZ_CHECK(addr.ok() == wholeFits);
    FUZZ_CHECK(newAddr.ok() == wholeFits);
    if (wholeFits) {
        const auto n = static_cast<int32_t>(whole);
        FUZZ_CHECK(addr.value == static_cast<uint8_t>(static_cast<uint32_t>(n) & 0xFF));
        // High byte from the quotient truncated toward zero, low byte from the
        // remainder that keeps the sign of n; computed here in 64 bits.
        const int64_t q = static_cast<int64_t>(n) / 256;
        const int64_t r = static_cast<int64_t>(n) - q * 256;
        const auto expected = static_cast<uint16_t>(((static_cast<uint64_t>(q) & 0xFF) << 8) |
                                                    (static_cast<uint64_t>(r) & 0xFF));
        FUZZ_CHECK(newAddr.value == expected);
    }

    const double tenths = halfEven(x * 10.0);
    const bool tenthsFit = std::isfinite(tenths) && tenths >= -32768.0 && tenths <= 32767.0;
    FUZZ_CHECK(offset.ok() == tenthsFit);
    if (tenthsFit)
        FUZZ_CHECK(offset.value == static_cast<int16_t>(tenths));
    return 0;
}
