#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

// Modbus RTU frame shape: the CRC-16/MODBUS and the command text form
// (two hex digits per byte, single blanks between bytes). Stateless.

// CRC of the first Nums bytes of Data. crcL/crcH are written only after every
// covered byte is read, so they may refer to bytes of Data itself.
void GetCRC(const uint8_t* Data, int16_t Nums, uint8_t& crcL, uint8_t& crcH);
void GetCRC(const QByteArray& Data, int16_t Nums, uint8_t& crcL, uint8_t& crcH);

// True when the frame is at least 3 bytes and ends with the CRC (low byte first)
// of the bytes before it.
bool CheckCRC(const QByteArray& Data, int32_t Nums);
// The same for a whole frame.
bool CrcHolds(QByteArrayView frame);

// "0A": one byte as two upper-case digits (the notices name codes this way),
// held by value for QString::arg, so no string is built for it.
class HexByte {
public:
    explicit HexByte(uint8_t b);
    QLatin1String view() const { return QLatin1String(m_digits, 2); }

private:
    char m_digits[2];
};

// "01 03 00 1E": two upper-case digits per byte; empty for no bytes.
QString GetHEXString(const QByteArray& bData);
// prefix + GetHEXString(bData), built in one string (the monitor's echo lines).
QString PrefixedHEXString(QStringView prefix, const QByteArray& bData);

// One byte per piece of the text, digits in either case. Text that this system
// never produces (empty, an empty piece, a piece that is not hex or above FF)
// gives no bytes at all, so no frame can be sent from it.
std::optional<QByteArray> GetByteArrForHexString(const QString& inHexString,
                                                 const QString& Delimiter = QStringLiteral(" "));

// The body with its CRC appended (low byte first). The body is a frame's worth
// of bytes (at most 256), well within what the CRC's byte count covers.
QByteArray WithCrc(QByteArray body);

// The command text as bytes with its CRC appended (low byte first); nullopt
// for text this system never composes.
std::optional<QByteArray> FrameWithCrc(const QString& text);

// Monitor lines: "发送: " CR LF hex of the frame, and "接收: " CR LF hex of a reply.
QString SentEcho(const QByteArray& frame);
QString ReceivedEcho(const QByteArray& bytes);
