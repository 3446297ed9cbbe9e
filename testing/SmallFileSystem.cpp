/*
 * Gives a test a disk that really runs full, by mounting a tiny tmpfs over a temporary folder and
 * stuffing it with one file. The constructor ends either mounted or with a skip reason, and fill()
 * and the destructor do nothing unless it is mounted. The helpers at the end make special files
 * and return an empty path on failure.
 */
#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

SmallFileSystem::SmallFileSystem(int kibibytes) {
    if (!dir_.isValid()) {
        skipReason_ = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0777";
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                options.constData()) != 0) {
        skipReason_ = QStringLiteral("cannot mount a small tmpfs here (%1): needs root")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
    // This runs before dir_ is destroyed, so the folder is no longer a mount point when it is
    // removed. MNT_DETACH works even while a file inside is still open.
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

bool SmallFileSystem::fill() {
    if (!mounted_)
        return false;
    const int fd = ::open(QFile::encodeName(path(QStringLiteral(".filler"))).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    char block[4096];
    std::memset(block, 'x', sizeof block);
    for (;;) {
        if (::write(fd, block, sizeof block) < 0)
            break;
    }
    // The last partial block as well, byte by byte.
    while (::write(fd, block, 1) == 1) {
    }
    // Both loops end on a failed write, and errno must be read before close() can change it.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

namespace SpecialFiles {

QString MakeFifo(const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
        return QString();
    return path;
}

QString MakeNullDevice(const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    // The umask narrows the mode: with 022, 0666 becomes 0644.
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        return QString();
    return path;
}

} // namespace SpecialFiles
