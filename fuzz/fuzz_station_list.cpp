// The station lists of tqm6c250-cli's --address ("3", "1-8,12"): any text.
// Checked against a parser of its own for ASCII text: pieces split at ',',
// each N or A-B (blanks around the numbers), each number of at most nine
// digits and 0..254, A not above B, no station twice, 0 only alone. For any
// text: a refusal carries a message; an accepted list holds stations 0..254,
// none twice, 0 only alone, and written out as "a,b,c" it reads back the same.

#include "FuzzCheck.h"
#include "ValueParsers.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Digits of at most nine, their value; nullopt otherwise.
std::optional<long> numberOf(const std::string& s) {
    if (s.empty() || s.size() > 9)
        return std::nullopt;
    long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string stripped(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::optional<QList<int>> modelList(const std::string& text) {
    QList<int> stations;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t dash = piece.find('-');
        const auto first = numberOf(stripped(piece.substr(0, dash)));
        const auto last =
            dash == std::string::npos ? first : numberOf(stripped(piece.substr(dash + 1)));
        if (!first || !last || *first > 254 || *last > 254 || *last < *first)
            return std::nullopt;
        for (long s = *first; s <= *last; ++s) {
            if (stations.contains(static_cast<int>(s)))
                return std::nullopt;
            stations << static_cast<int>(s);
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (stations.size() > 1 && stations.contains(0))
        return std::nullopt;
    return stations;
}

bool isPlainAscii(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 || data[i] > 0x7E)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Checked<QList<int>> parsed = ValueParsers::StationList(text);
    if (isPlainAscii(data, size)) {
        const auto model = modelList(std::string(reinterpret_cast<const char*>(data), size));
        FUZZ_CHECK(parsed.ok() == model.has_value());
        if (model)
            FUZZ_CHECK(*parsed.value == *model);
    }
    if (!parsed.ok()) {
        FUZZ_CHECK(!parsed.error.isEmpty());
        return 0;
    }
    const QList<int>& stations = *parsed.value;
    FUZZ_CHECK(!stations.isEmpty());
    QStringList written;
    for (int s : stations) {
        FUZZ_CHECK(s >= 0 && s <= 254);
        FUZZ_CHECK(stations.count(s) == 1);
        written << QString::number(s);
    }
    FUZZ_CHECK(stations.size() == 1 || !stations.contains(0));
    const Checked<QList<int>> again = ValueParsers::StationList(written.join(QLatin1Char(',')));
    FUZZ_CHECK(again.ok() && *again.value == stations);
    return 0;
}
