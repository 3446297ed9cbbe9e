#include "FrameCodec.h"

#include <QStringList>

void GetCRC(const uint8_t* Data, int16_t Nums, uint8_t& crcL, uint8_t& crcH) {
    int32_t crc = 0xFFFF;
    for (int i = 0; i < Nums; ++i) {
        crc ^= Data[i];
        for (int bit = 0; bit < 8; ++bit) {
            if (crc & 1)
                crc = (crc >> 1) ^ 0xA001;
            else
                crc >>= 1;
        }
    }
    crcL = static_cast<uint8_t>(crc & 0xFF);
    crcH = static_cast<uint8_t>((crc >> 8) & 0xFF);
}

void GetCRC(const QByteArray& Data, int16_t Nums, uint8_t& crcL, uint8_t& crcH) {
    GetCRC(reinterpret_cast<const uint8_t*>(Data.constData()), Nums, crcL, crcH);
}

bool CheckCRC(const QByteArray& Data, int32_t Nums) {
    if (Nums < 3 || Nums > Data.size())
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(Data.constData());
    int32_t crc = 0xFFFF;
    for (int32_t i = 0; i < Nums - 2; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? ((crc >> 1) ^ 0xA001) : (crc >> 1);
    }
    return bytes[Nums - 2] == (crc & 0xFF) && bytes[Nums - 1] == ((crc >> 8) & 0xFF);
}

QString GetHEXString(const QByteArray& bData) {
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    if (bData.isEmpty())
        return text;
    text.reserve(bData.size() * 3 - 1);
    for (int i = 0; i < bData.size(); ++i) {
        const auto b = static_cast<uint8_t>(bData[i]);
        if (i > 0)
            text += QLatin1Char(' ');
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0x0F]);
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

// Value of a hex digit in either case, -1 for any other character.
int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

std::optional<QByteArray> GetByteArrForHexString(const QString& inHexString,
                                                 const QString& Delimiter) {
    const QStringView text = trimBlanks(inHexString);
    if (text.isEmpty() || Delimiter.isEmpty())
        return std::nullopt;
    const QList<QStringView> pieces = text.split(Delimiter, Qt::KeepEmptyParts, Qt::CaseSensitive);
    QByteArray bytes;
    bytes.reserve(pieces.size());
    for (const QStringView piece : pieces) {
        if (piece.isEmpty())
            return std::nullopt;
        uint32_t value = 0;
        for (QChar c : piece) {
            const int digit = hexDigitValue(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<uint32_t>(digit);
            if (value > 0xFF)
                return std::nullopt;
        }
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}
