/*
 * Turns a time-out into an absolute wall-clock expiry kept in a small text file, which a later
 * process turns back into the milliseconds still left.
 */
#include "LateReplyNote.h"

#include "SafeFile.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <algorithm>

std::optional<LateReplyNote::Wait> LateReplyNote::take() const {
    QByteArray text;
    if (!ReadRegularFile(path_, 64, text).ok)
        return std::nullopt;
    // Removal comes before parsing, so it covers a malformed or expired note too.
    QFile::remove(path_);
    const QList<QByteArray> fields = text.trimmed().split(' ');
    bool ok = false;
    const qint64 untilMs = fields.value(0).toLongLong(&ok);
    // A missing or unreadable second field converts to 0 and is raised to 1.
    const int theirTimeoutMs = std::clamp(fields.value(1).toInt(), 1, 60000);
    const qint64 leftMs = untilMs - QDateTime::currentMSecsSinceEpoch();
    if (!ok || leftMs <= 0)
        return std::nullopt;
    // A clock set back far would make it wait for ever: a minute at most.
    return Wait{std::chrono::milliseconds(std::min<qint64>(leftMs, 60000)), theirTimeoutMs};
}

void LateReplyNote::leave(int timeoutMs) const {
    const qint64 untilMs = QDateTime::currentMSecsSinceEpoch() + std::max(1, timeoutMs);
    ReplaceFile(path_, QByteArray::number(untilMs) + ' ' + QByteArray::number(timeoutMs) + '\n');
}
