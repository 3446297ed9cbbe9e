#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

// A command line from fuzz input: the bytes as UTF-8, one argument per line
// ('\n'), as a shell would hand them over (an empty line is an empty argument).
inline QStringList FuzzArguments(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

// The name of an option argument: "--port" of "--port=COM3", empty for an argument.
inline QString FuzzOptionName(const QString& argument) {
    if (!argument.startsWith(QLatin1String("--")))
        return QString();
    const qsizetype eq = argument.indexOf(QLatin1Char('='));
    return eq < 0 ? argument : argument.left(eq);
}
