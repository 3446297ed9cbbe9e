/*
 * Picks the first system lock folder that exists and is writable, else the temporary folder.
 */
#include "LockFolder.h"

#include <QDir>
#include <QFileInfo>

QString LockFolder() {
#ifndef Q_OS_WIN
    for (const char* folder : {"/run/lock", "/var/lock"}) {
        const QFileInfo info(QString::fromLatin1(folder));
        if (info.isDir() && info.isWritable())
            return info.filePath();
    }
#endif
    return QDir::tempPath();
}
