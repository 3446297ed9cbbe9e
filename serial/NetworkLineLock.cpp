#include "NetworkLineLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

NetworkLineLock::NetworkLineLock() = default;
NetworkLineLock::~NetworkLineLock() = default;

QString NetworkLineLock::lockFilePath(const NetworkPortName& line) {
    // The folder the command line's port locks use (Debian's /var/lock is
    // /run/lock), so both programs find the same file.
    QString folder = QDir::tempPath();
    for (const char* candidate : {"/run/lock", "/var/lock"}) {
        const QFileInfo info(QString::fromLatin1(candidate));
        if (info.isDir() && info.isWritable()) {
            folder = info.filePath();
            break;
        }
    }
    return folder + QStringLiteral("/LCK..") + line.lockName();
}

bool NetworkLineLock::acquire(const NetworkPortName& line) {
    auto lock = std::make_unique<QLockFile>(lockFilePath(line));
    if (!lock->tryLock(0))
        return false;
    lock_ = std::move(lock);
    return true;
}

void NetworkLineLock::release() {
    lock_.reset();
}
