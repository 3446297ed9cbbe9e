/*
 * Finds out what a path leads to, so that callers can turn away anything but a regular file before
 * they open it. Inspect looks through a link, asks the system for the file type and has
 * describeMode name whatever is not regular. That description is what refusal() later wraps into
 * its reason.
 */
#include "FileTarget.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

static QString describeMode(mode_t mode) {
#ifdef S_ISFIFO
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
#endif
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
#ifdef S_ISBLK
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
#endif
#ifdef S_ISSOCK
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
#endif
    return QStringLiteral("not a plain file");
}

FileTarget FileTarget::Inspect(const QString& path) {
    FileTarget target;
    target.path = path;
    target.resolved = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // Replacing by rename would put a file in place of the link; the file
        // it names is what the user means.
        const QString linked = info.symLinkTarget();
        if (!linked.isEmpty())
            target.resolved = linked;
    }
    struct stat st {};
    // Any failure of stat counts as Missing, a folder that may not be searched included; the
    // caller's own open then meets the real error.
    if (::stat(QFile::encodeName(target.resolved).constData(), &st) != 0) {
        target.kind = Missing;
        return target;
    }
    if (S_ISREG(st.st_mode)) {
        target.kind = Regular;
        return target;
    }
    target.kind = Other;
    target.description = describeMode(st.st_mode);
    // A link to /dev/null reads "a link to /dev/null (a character device)".
    if (target.resolved != path)
        target.description =
            QStringLiteral("a link to %1 (%2)").arg(target.resolved, target.description);
    return target;
}

QString FileTarget::refusal() const {
    return QStringLiteral("not a regular file (%1)").arg(description);
}
