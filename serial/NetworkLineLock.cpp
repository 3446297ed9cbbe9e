#include "NetworkLineLock.h"

#include "LockFolder.h"

#include <QLockFile>

NetworkLineLock::NetworkLineLock() = default;
NetworkLineLock::~NetworkLineLock() = default;

QString NetworkLineLock::lockFilePath(const NetworkPortName& line) {
    // The folder the command line's port locks use, so both programs find the same file.
    return LockFolder() + QStringLiteral("/LCK..") + line.lockName();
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
