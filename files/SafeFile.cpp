/*
 * Replaces, appends to and reads regular files, and reports each failure as a reason without the
 * path. FileReplacer goes through open, write and commit on a QSaveFile; an error on the way runs
 * through failure(), which also drops the temporary file. AppendingFile and ReadRegularFile work
 * on a raw descriptor from openRegular, which checks the type both before and after opening.
 */
#include "SafeFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef Q_OS_UNIX
#include <unistd.h>
#else
#include <io.h>
#endif

#ifndef O_CLOEXEC
// Where the platform lacks one of these flags, 0 leaves the combined open flags unchanged.
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

static QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

FileReplacer::FileReplacer(const QString& path) : path_(path) {}

FileReplacer::~FileReplacer() {
    cancel();
}

FileResult FileReplacer::open() {
    const FileTarget target = FileTarget::Inspect(path_);
    if (!target.replaceable())
        return FileResult::Failed(target.refusal());
    // The temporary file belongs beside the link's target, so that the rename replaces the target
    // and leaves the link standing.
    file_ = std::make_unique<QSaveFile>(target.resolved);
    // A file that cannot be replaced is not written in place either.
    file_->setDirectWriteFallback(false);
    if (!file_->open(QIODevice::WriteOnly))
        return failure();
    return {};
}

FileResult FileReplacer::write(const QByteArray& bytes) {
    if (!file_)
        return FileResult::Failed(QStringLiteral("not open"));
    // Cleared so that an errno left by an earlier call is not taken for the reason; failure()
    // treats 0 as unknown.
    errno = 0;
    if (file_->write(bytes) != bytes.size() || !file_->flush())
        return failure(errno);
    return {};
}

// Null before open() and again after a commit, a cancel or a failure; the replacer keeps
// ownership.
QIODevice* FileReplacer::device() {
    return file_.get();
}

FileResult FileReplacer::commit() {
    if (!file_)
        return FileResult::Failed(QStringLiteral("not open"));
    // What a writer left in the buffer must reach the disk before the rename.
    if (!file_->flush() || file_->error() != QFileDevice::NoError)
        return failure();
    if (!file_->commit())
        return failure();
    // A second commit() now answers "not open", and the destructor's cancel() finds nothing to
    // undo.
    file_.reset();
    return {};
}

void FileReplacer::cancel() {
    if (!file_)
        return;
    file_->cancelWriting();
    file_.reset();
}

FileResult FileReplacer::failure(int error) {
    QString reason = file_ ? file_->errorString() : QStringLiteral("not open");
    // A write that fails inside QFileDevice's buffer leaves "Unknown error"
    // behind; what the system said is the reason then.
    if (error != 0 && (reason.isEmpty() || reason == QLatin1String("Unknown error")))
        reason = errnoText(error);
    if (reason.isEmpty())
        reason = QStringLiteral("write failed");
    // Comes after the reason is read, because it destroys the file that holds the error string.
    cancel();
    return FileResult::Failed(reason);
}

FileResult ReplaceFile(const QString& path, const QByteArray& bytes) {
    FileReplacer replacer(path);
    FileResult result = replacer.open();
    if (result.ok)
        result = replacer.write(bytes);
    if (result.ok)
        result = replacer.commit();
    return result;
}

// Opens without blocking (a FIFO with nobody on the other side would hang a
// plain open) and refuses whatever the descriptor turns out not to be a
// regular file.
static int openRegular(const QString& path, int flags, QString& reason) {
    // Looking first keeps a FIFO or a device from being opened at all.
    const FileTarget target = FileTarget::Inspect(path);
    if (!target.replaceable()) {
        reason = target.refusal();
        return -1;
    }
    const int fd = ::open(QFile::encodeName(path).constData(),
                          flags | O_NONBLOCK | O_CLOEXEC | O_BINARY, 0666); // less the umask
    if (fd < 0) {
        reason = errnoText(errno);
        return -1;
    }
    struct stat st {};
    // The path may have come to name something else since Inspect, so the descriptor itself is
    // checked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = QStringLiteral("not a regular file");
        return -1;
    }
#ifdef Q_OS_UNIX
    // Non-blocking mode was wanted for the open alone; later reads and writes should wait as
    // usual.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
#endif
    return fd;
}

AppendingFile::~AppendingFile() {
    close();
}

FileResult AppendingFile::open(const QString& path) {
    close();
    QString reason;
    fd_ = openRegular(path, O_WRONLY | O_APPEND | O_CREAT, reason);
    if (fd_ < 0)
        return FileResult::Failed(reason);
    // Set only on success: after a failed open, path() still gives the previous name.
    path_ = path;
    return {};
}

FileResult AppendingFile::append(const QByteArray& bytes) {
    if (fd_ < 0)
        return FileResult::Failed(QStringLiteral("not open"));
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // The system may take fewer bytes than offered: if 60 of 100 go out, the loop goes on with
        // the remaining 40. After an error, the part already written stays in the file.
        const auto written = ::write(fd_, data, static_cast<unsigned>(left));
        if (written < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return FileResult::Failed(errnoText(errno));
        }
        // No progress and no errno: reported as a full disk, since trying again could loop
        // forever.
        if (written == 0)
            return FileResult::Failed(errnoText(ENOSPC));
        data += written;
        left -= written;
    }
    return {};
}

void AppendingFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

FileResult ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& contents) {
    contents.clear();
    QString reason;
    const int fd = openRegular(path, O_RDONLY, reason);
    if (fd < 0)
        return FileResult::Failed(reason);
    QFile file;
    // Once this succeeds, the QFile closes the descriptor on every return; if it fails, the
    // descriptor is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileResult::Failed(file.errorString());
    }
    // The extra byte tells a full file from one too large: with a limit of 1000, a result of 1001
    // bytes is refused and 1000 is accepted.
    contents = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return FileResult::Failed(file.errorString());
    if (contents.size() > maxBytes) {
        contents.clear();
        return FileResult::Failed(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    }
    return {};
}
