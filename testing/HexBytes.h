#pragma once

#include <QByteArray>
#include <QString>

// Bytes written as hex text in a test: "01 03 02 00 FA 38 07" or "010302";
// blanks (and any other non-hex character) between the digits are skipped.
inline QByteArray HexBytes(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

inline QByteArray HexBytes(const QString& text) {
    return QByteArray::fromHex(text.toLatin1());
}
