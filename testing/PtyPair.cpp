/*
 * Opens a pseudo-terminal and keeps its master end, while the program under test opens the slave
 * by its path. The master is non-blocking, so readAvailable drains what is there and returns;
 * readExactly and readUntil call it repeatedly while the event loop runs. SerialLockFile stands
 * apart and looks for a device's lock file.
 */
#include "PtyPair.h"

#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

PtyPair::PtyPair() {
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0)
        return;
    const char* name = nullptr;
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || !(name = ::ptsname(fd))) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Set only after every step has succeeded; an earlier failure closes the descriptor and leaves
    // both members untouched.
    master_ = fd;
    slave_ = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair() {
    closeMaster();
}

void PtyPair::closeMaster() {
    if (master_ >= 0)
        ::close(master_);
    // Makes a second call harmless, such as the destructor's after an explicit close.
    master_ = -1;
}

bool PtyPair::write(const QByteArray& bytes) {
    if (master_ < 0)
        return false;
    const ssize_t n = ::write(master_, bytes.constData(), static_cast<size_t>(bytes.size()));
    // One attempt only: a partial write returns false and the remaining bytes are not retried.
    return n == bytes.size();
}

QByteArray PtyPair::readAvailable() {
    QByteArray got;
    if (master_ < 0)
        return got;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0)
            break; // EAGAIN: nothing more now; EIO: no slave open
        got.append(chunk, static_cast<int>(n));
    }
    return got;
}

QByteArray PtyPair::readExactly(int count, int timeoutMs) {
    QByteArray got;
    // The caller judges what arrived; running out of time is not an error here.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            got += readAvailable();
            // May return more than count, as each read takes everything waiting.
            return got.size() >= count;
        },
        timeoutMs));
    return got;
}

QByteArray PtyPair::readUntil(const QByteArray& marker, int timeoutMs) {
    QByteArray got;
    // The caller judges what arrived; running out of time is not an error here.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            got += readAvailable();
            // Stops only when the marker is the last thing read so far, not when more bytes follow
            // it.
            return got.endsWith(marker);
        },
        timeoutMs));
    return got;
}

QString SerialLockFile(const QString& device) {
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    // "/dev/pts/3" becomes "pts_3", and the file sought is "LCK..pts_3".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                               "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"}) {
        const QString path = QLatin1String(folder) + QStringLiteral("/LCK..") + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}
