#pragma once

#include "FileTarget.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <memory>

// The outcome of a file operation; `reason` names what went wrong without the
// path ("No space left on device"), so each caller says the path once.
struct FileResult {
    bool ok = true;
    QString reason;

    static FileResult Failed(const QString& why) { return {false, why}; }
};

// Replaces a file whole or not at all: written beside it, checked to the last
// byte, then renamed over it. Anything but a regular file (or nothing) at the
// path is refused untouched. QSaveFile alone is not enough: its commit() can
// succeed after its own buffered flush failed on a full disk, leaving a
// truncated file in place of the old one.
class FileReplacer {
public:
    explicit FileReplacer(const QString& path);
    ~FileReplacer(); // uncommitted: the temporary file goes, the old file stays
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    FileResult open();
    // Written through to the kernel at once, so a full disk shows here.
    FileResult write(const QByteArray& bytes);
    // For writers that take a device (QImage, QTextStream): their errors show
    // in commit().
    QIODevice* device();
    FileResult commit();
    void cancel();

    const QString& path() const { return path_; }

private:
    // errno of the call that failed, when known.
    FileResult failure(int error = 0);

    QString path_;
    std::unique_ptr<QSaveFile> file_;
};

// The whole of `bytes` in place of the file at `path`, or the old file as it was.
FileResult ReplaceFile(const QString& path, const QByteArray& bytes);

// A regular file opened for appending, one line at a time, each written through
// at once (a kill -9 loses no finished line). A FIFO, a folder or a device, or
// a link to one, is refused without blocking.
class AppendingFile {
public:
    AppendingFile() = default;
    ~AppendingFile();
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    FileResult open(const QString& path);
    FileResult append(const QByteArray& bytes);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const QString& path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
};

// At most maxBytes of a regular file; a FIFO is refused at once, not waited on.
FileResult ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& contents);
