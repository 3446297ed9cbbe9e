#include "PortLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

namespace {

// Debian's /var/lock is a link to /run/lock; /tmp where neither is writable.
QString lockFolder() {
    for (const char* folder : {"/run/lock", "/var/lock"}) {
        const QFileInfo info(QString::fromLatin1(folder));
        if (info.isDir() && info.isWritable())
            return info.filePath();
    }
    return QDir::tempPath();
}

} // namespace

PortLock::PortLock() = default;
PortLock::~PortLock() = default;

QString PortLock::lockFilePath(const QString& canonicalDevice) {
    QString name = canonicalDevice;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return lockFolder() + QStringLiteral("/LCK..") + name;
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
    const QString path = lockFilePath(canonicalDevice);
    auto lock = std::make_unique<QLockFile>(path);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString program;
        if (lock->getLockInfo(&pid, &host, &program)) {
            const QString where = host.isEmpty() || host == QSysInfo::machineHostName()
                                      ? QString()
                                      : QStringLiteral(" on %1").arg(host);
            *why = QStringLiteral("in use by %1 (PID %2%3)")
                       .arg(program.isEmpty() ? QStringLiteral("another program") : program)
                       .arg(pid)
                       .arg(where);
        } else {
            *why = QStringLiteral("in use (lock file %1)").arg(path);
        }
        return false;
    }
    *why = QStringLiteral("cannot take the lock file %1%2")
               .arg(path, lock->error() == QLockFile::PermissionError
                              ? QStringLiteral(": permission denied")
                              : QString());
    return false;
#endif
}

void PortLock::release() {
    lock_.reset();
}
