#include "FrameCodec.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace {
// CRC-16/MODBUS a byte at a time: the eight shifts of the reflected polynomial
// 0xA001 for every byte value, worked out once.
struct CrcTable {
    uint16_t entry[256];
    constexpr CrcTable() : entry() {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned crc = v;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? ((crc >> 1) ^ 0xA001) : (crc >> 1);
            entry[v] = static_cast<uint16_t>(crc);
        }
    }
};
constexpr CrcTable kCrcTable;

uint16_t Crc16(const uint8_t* bytes, int32_t count) {
    uint16_t crc = 0xFFFF;
    for (const uint8_t* const end = bytes + std::max<int32_t>(count, 0); bytes != end; ++bytes)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable.entry[(crc ^ *bytes) & 0xFF]);
    return crc;
}
} // namespace

void GetCRC(const uint8_t* Data, int16_t Nums, uint8_t& crcL, uint8_t& crcH) {
    const uint16_t crc = Crc16(Data, Nums);
    crcL = static_cast<uint8_t>(crc & 0xFF);
    crcH = static_cast<uint8_t>((crc >> 8) & 0xFF);
}

void GetCRC(const QByteArray& Data, int16_t Nums, uint8_t& crcL, uint8_t& crcH) {
    GetCRC(reinterpret_cast<const uint8_t*>(Data.constData()), Nums, crcL, crcH);
}

bool CheckCRC(const QByteArray& Data, int32_t Nums) {
    if (Nums < 3 || Nums > Data.size())
        return false;
    return CrcHolds(QByteArrayView(Data).first(Nums));
}

bool CrcHolds(QByteArrayView frame) {
    if (frame.size() < 3)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
    const auto n = static_cast<int32_t>(frame.size());
    const uint16_t crc = Crc16(bytes, n - 2);
    return bytes[n - 2] == (crc & 0xFF) && bytes[n - 1] == ((crc >> 8) & 0xFF);
}

QString GetHEXString(const QByteArray& bData) {
    return PrefixedHEXString(QStringView(), bData);
}

namespace {
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
} // namespace

HexByte::HexByte(uint8_t b) : m_digits{kUpperHexDigits[b >> 4], kUpperHexDigits[b & 0x0F]} {}

QString PrefixedHEXString(QStringView prefix, const QByteArray& bData) {
    if (bData.isEmpty())
        return prefix.toString();
    // Written in place: three characters a byte, the last blank left off.
    QString text(prefix.size() + bData.size() * 3 - 1, Qt::Uninitialized);
    QChar* out = std::copy(prefix.begin(), prefix.end(), text.data());
    const char* const end = bData.constData() + bData.size();
    for (const char* in = bData.constData(); in != end; ++in, out += 3) {
        const auto b = static_cast<uint8_t>(*in);
        out[0] = QLatin1Char(kUpperHexDigits[b >> 4]);
        out[1] = QLatin1Char(kUpperHexDigits[b & 0x0F]);
        if (in + 1 != end)
            out[2] = QLatin1Char(' ');
    }
    return text;
}

namespace {
// Removes the space character only, as the command text defines blanks. A view:
// the parse below allocates nothing per piece or digit.
QStringView trimBlanks(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char(' '))
        ++start;
    while (end > start && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

// Value of a hex digit in either case, kNotHex for any other character; a
// table for the ASCII range, so a character costs one look-up, not six tests.
// kNotHex is more than any byte, so the parse's range test refuses it too.
constexpr uint32_t kNotHex = 0x100;
struct HexDigitTable {
    uint16_t value[128];
    constexpr HexDigitTable() : value() {
        for (int c = 0; c < 128; ++c)
            value[c] = kNotHex;
        for (int d = 0; d < 10; ++d)
            value['0' + d] = static_cast<uint16_t>(d);
        for (int d = 0; d < 6; ++d) {
            value['a' + d] = static_cast<uint16_t>(10 + d);
            value['A' + d] = static_cast<uint16_t>(10 + d);
        }
    }
};
constexpr HexDigitTable kHexDigits;

uint32_t hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    return u < 128 ? kHexDigits.value[u] : kNotHex;
}
} // namespace

std::optional<QByteArray> GetByteArrForHexString(const QString& inHexString,
                                                 const QString& Delimiter) {
    const QStringView text = trimBlanks(inHexString);
    if (text.isEmpty() || Delimiter.isEmpty())
        return std::nullopt;
    // The pieces between delimiters, found left to right as split would, read
    // as they are found: no list of pieces is built.
    QByteArray bytes;
    bytes.reserve(text.size() / 2 + 1);
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text.indexOf(Delimiter, start, Qt::CaseSensitive);
        const QStringView piece = text.sliced(start, (at < 0 ? text.size() : at) - start);
        if (piece.isEmpty())
            return std::nullopt;
        uint32_t value = 0;
        for (QChar c : piece) {
            // Not a digit, or a value past a byte: refused either way.
            value = value * 16 + hexDigitValue(c);
            if (value > 0xFF)
                return std::nullopt;
        }
        bytes.append(static_cast<char>(value));
        if (at < 0)
            break;
        start = at + Delimiter.size();
    }
    return bytes;
}

QByteArray WithCrc(QByteArray body) {
    const int n = static_cast<int>(body.size());
    body.resize(n + 2);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(body.data());
    GetCRC(bytes, static_cast<int16_t>(n), bytes[n], bytes[n + 1]);
    return body;
}

std::optional<QByteArray> FrameWithCrc(const QString& text) {
    std::optional<QByteArray> frame = GetByteArrForHexString(text, QStringLiteral(" "));
    if (!frame)
        return std::nullopt;
    if (frame->size() > INT16_MAX - 2) // beyond what the CRC's byte count can cover
        return std::nullopt;
    return WithCrc(std::move(*frame));
}

QString SentEcho(const QByteArray& frame) {
    return PrefixedHEXString(
        QCoreApplication::translate("FrameCodec", "发送: ") + QStringLiteral("\r\n"), frame);
}

QString ReceivedEcho(const QByteArray& bytes) {
    return PrefixedHEXString(
        QCoreApplication::translate("FrameCodec", "接收: ") + QStringLiteral("\r\n"), bytes);
}
