#pragma once

#include "SafeFile.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

class QFile;

// A long run's rows in place of a file: they stream into a named file beside
// it (FILE.XXXXXX), each written through to the kernel at once, so a kill, a
// hang-up or a crash leaves every row written so far there; commit() renames
// it over FILE. Anything but a regular file (or nothing) at the path is
// refused untouched. The new file takes the old one's permissions, else the
// umask's.
class StreamedReplacement {
public:
    explicit StreamedReplacement(const QString& path);
    ~StreamedReplacement(); // uncommitted: the rows stay in the named file
    StreamedReplacement(const StreamedReplacement&) = delete;
    StreamedReplacement& operator=(const StreamedReplacement&) = delete;

    FileResult open();
    // Written through; the data reach the disk itself about once a second.
    FileResult write(const QByteArray& bytes);
    // On the disk, then renamed over FILE.
    FileResult commit();

    const QString& path() const { return path_; }
    // The file the rows stream into (empty before open()).
    const QString& streamPath() const { return streamPath_; }

private:
    FileResult failure(const QString& why);
    bool syncToDisk();

    QString path_;
    QString target_; // path_ with its links followed
    QString streamPath_;
    std::unique_ptr<QFile> file_;
    std::chrono::steady_clock::time_point lastSync_{};
};
