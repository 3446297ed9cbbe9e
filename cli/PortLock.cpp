#include "PortLock.h"

#include "LockFolder.h"

#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#ifndef Q_OS_WIN
#include <csignal>
#endif

namespace {

// Who holds the lock, as its file says. A holder that is still writing it
// is waited for a little; a holder that is gone but whose file this user may
// not remove (another user's, in a sticky folder) is named as such.
QString holderOf(QLockFile& lock, const QString& path) {
    qint64 pid = 0;
    QString host;
    QString program;
    bool known = lock.getLockInfo(&pid, &host, &program);
    for (int tries = 0; !known && tries < 10; ++tries) {
        QThread::msleep(20);
        known = lock.getLockInfo(&pid, &host, &program);
    }
    if (!known)
        return QStringLiteral("in use (lock file %1)").arg(path);
    // Host names are case-blind (Windows writes its computer name in capitals).
    const bool here =
        host.isEmpty() || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
    const QString who = program.isEmpty() ? QStringLiteral("another program") : program;
#ifndef Q_OS_WIN
    if (here && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        const QFileInfo file(path);
        return QStringLiteral("locked by %1 (PID %2), which is no longer running, but its lock "
                              "file %3 (owner %4) cannot be removed by this user; remove it")
            .arg(who)
            .arg(pid)
            .arg(path, file.owner().isEmpty() ? QString::number(file.ownerId()) : file.owner());
    }
#endif
    return QStringLiteral("in use by %1 (PID %2%3)")
        .arg(who)
        .arg(pid)
        .arg(here ? QString() : QStringLiteral(" on %1").arg(host));
}

} // namespace

PortLock::PortLock() = default;
PortLock::~PortLock() = default;

QString PortLock::lockFilePath(const QString& canonicalDevice) {
    QString name = canonicalDevice;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return LockFolder() + QStringLiteral("/LCK..") + name;
}

QString PortLock::lateReplyNotePath(const QString& canonicalDevice) {
    return lockFilePath(canonicalDevice) + QStringLiteral(".late");
}

bool PortLock::acquire(const QString& canonicalDevice, QString* why) {
#ifdef Q_OS_WIN
    // A Windows port opens for one handle only; the open itself tells.
    Q_UNUSED(canonicalDevice);
    Q_UNUSED(why);
    return true;
#else
    return acquireFile(canonicalDevice, why);
#endif
}

bool PortLock::acquireFile(const QString& name, QString* why) {
    const QString path = lockFilePath(name);
    auto lock = std::make_unique<QLockFile>(path);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        *why = holderOf(*lock, path);
        return false;
    }
    *why = QStringLiteral("cannot take the lock file %1%2")
               .arg(path, lock->error() == QLockFile::PermissionError
                              ? QStringLiteral(": permission denied")
                              : QString());
    return false;
}

void PortLock::release() {
    lock_.reset();
}
