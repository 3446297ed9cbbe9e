#include "LinkOwner.h"

#include "SafeFile.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>

namespace {

struct ProcessStat {
    char state = '?';
    quint64 startTime = 0; // 0: not known
};

// Fields 3 and 22 of /proc/<pid>/stat; the name in field 2 may hold spaces
// and brackets, so the fields are counted from the last ')'.
std::optional<ProcessStat> statOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = stat.read(4096);
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    constexpr int kStartTime = 22 - 3; // fields 3.. follow the name
    ProcessStat result;
    if (!fields.isEmpty() && !fields[0].isEmpty()) {
        result.state = fields[0][0];
    }
    if (fields.size() > kStartTime) {
        result.startTime = fields[kStartTime].toULongLong();
    }
    return result;
}

constexpr qint64 kLongestRecord = 4096;

} // namespace

LinkOwner LinkOwner::thisProcess(const QString& device) {
    LinkOwner owner;
    owner.pid = ::getpid();
    const auto stat = statOf(owner.pid);
    owner.startTime = stat ? stat->startTime : 0;
    owner.device = device;
    return owner;
}

std::optional<LinkOwner> LinkOwner::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // "<pid> <start time> <device>"; the device path may not hold a line break.
    const QString text = QString::fromLocal8Bit(file.read(kLongestRecord)).trimmed();
    const QStringList fields = text.split(QLatin1Char(' '));
    if (fields.size() < 3) {
        return std::nullopt;
    }
    LinkOwner owner;
    bool pidOk = false;
    bool startOk = false;
    owner.pid = fields[0].toLongLong(&pidOk);
    owner.startTime = fields[1].toULongLong(&startOk);
    owner.device = fields.mid(2).join(QLatin1Char(' '));
    if (!pidOk || !startOk || owner.pid <= 0 || !owner.device.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return owner;
}

bool LinkOwner::write(const QString& path, QString* error) const {
    const QByteArray text =
        QStringLiteral("%1 %2 %3\n").arg(pid).arg(startTime).arg(device).toLocal8Bit();
    // A record cut short on a full disk would name no simulator.
    const FileResult written = ReplaceFile(path, text);
    if (!written.ok && error) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, written.reason);
    }
    return written.ok;
}

bool LinkOwner::isThisProcess() const {
    return pid == ::getpid();
}

bool LinkOwner::isAlive() const {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    // EPERM: alive, but another user's.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) {
        return false;
    }
    const auto stat = statOf(pid);
    if (!stat) {
        return true; // no /proc here: the signal test is all there is
    }
    if (stat->state == 'Z' || stat->state == 'X') {
        return false; // ended, not yet reaped: its pty is closed
    }
    return startTime == 0 || stat->startTime == 0 || stat->startTime == startTime;
}
