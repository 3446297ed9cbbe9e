/*
 * Streams rows into a named file beside the target and renames it over the target on commit.
 * open() creates that file, write() passes rows on and syncs them from time to time, and commit()
 * syncs, closes and renames, in that order. A failure closes the stream but leaves the named file
 * where it is, so later calls answer "not open" and the rows can still be found at streamPath().
 */
#include "StreamedReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// What a new file gets from the umask: rw for whom it allows.
QFileDevice::Permissions permissionsOfANewFile() {
#ifdef Q_OS_WIN
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner;
#else
    // The umask can be read only by setting it, so the second call puts the old one back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A umask of 022 gives 0644: read and write for the owner, read for the others.
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions p;
    if (mode & S_IRUSR)
        p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR)
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP)
        p |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP)
        p |= QFileDevice::WriteGroup;
    if (mode & S_IROTH)
        p |= QFileDevice::ReadOther;
    if (mode & S_IWOTH)
        p |= QFileDevice::WriteOther;
    return p;
#endif
}

// Over an existing file in one step.
bool renameOver(const QString& from, const QString& to, QString& why) {
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()),
                    reinterpret_cast<const wchar_t*>(to.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    why = QStringLiteral("cannot replace the file (error %1)").arg(GetLastError());
    return false;
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}

} // namespace

StreamedReplacement::StreamedReplacement(const QString& path) : path_(path) {}

StreamedReplacement::~StreamedReplacement() = default;

FileResult StreamedReplacement::open() {
    const FileTarget target = FileTarget::Inspect(path_);
    if (!target.replaceable())
        return FileResult::Failed(target.refusal());
    target_ = target.resolved;
    // The same folder means the same file system, which a rename needs to replace the target in
    // one step.
    QTemporaryFile named(target_ + QStringLiteral(".XXXXXX"));
    // Otherwise the file would vanish when this local object goes out of scope at the end of
    // open().
    named.setAutoRemove(false);
    if (!named.open())
        return FileResult::Failed(named.errorString());
    streamPath_ = named.fileName();
    const QFileInfo old(target_);
    // QTemporaryFile creates its file for the owner alone; the rename carries the mode along, so
    // it is set here.
    named.setPermissions(old.exists() ? old.permissions() : permissionsOfANewFile());
    named.close();
    file_ = std::make_unique<QFile>(streamPath_);
    // Unbuffered, so that a row is with the kernel when write() returns and survives the death of
    // the process.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(file_->errorString());
    lastSync_ = std::chrono::steady_clock::now();
    return {};
}

bool StreamedReplacement::syncToDisk() {
#ifdef Q_OS_WIN
    return _commit(file_->handle()) == 0;
#else
    return ::fsync(file_->handle()) == 0;
#endif
}

FileResult StreamedReplacement::write(const QByteArray& bytes) {
    if (!file_)
        return FileResult::Failed(QStringLiteral("not open"));
    errno = 0;
    if (file_->write(bytes) != bytes.size()) {
        const QString why =
            errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file_->errorString();
        return failure(why);
    }
    // A power cut loses at most the last second's rows.
    const auto now = std::chrono::steady_clock::now();
    // The time is checked only when a row comes: with the last sync at 0.0 s, a row at 0.4 s is
    // not synced, and one at 1.1 s syncs both. Rows before a pause wait for the next write or for
    // commit().
    if (now - lastSync_ >= std::chrono::seconds(1)) {
        lastSync_ = now;
        if (!syncToDisk())
            return failure(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return {};
}

FileResult StreamedReplacement::commit() {
    if (!file_)
        return FileResult::Failed(QStringLiteral("not open"));
    // The contents must be on the disk before the rename, or a power cut could leave the target's
    // name on an incomplete file.
    if (!syncToDisk())
        return failure(QString::fromLocal8Bit(std::strerror(errno)));
    // Closed before the rename, since Windows does not normally move a file that is still open.
    file_->close();
    if (file_->error() != QFileDevice::NoError)
        return failure(file_->errorString());
    file_.reset();
    QString why;
    // The stream is already gone here, so a failed rename cannot be retried through commit(); the
    // complete rows remain in the named file.
    if (!renameOver(streamPath_, target_, why))
        return FileResult::Failed(why);
    return {};
}

FileResult StreamedReplacement::failure(const QString& why) {
    file_.reset();
    return FileResult::Failed(why.isEmpty() ? QStringLiteral("write failed") : why);
}
