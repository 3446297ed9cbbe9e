#include "ShellOpen.h"

#include <QDesktopServices>

namespace ModOpenFile {

QUrl ShellOpenTarget(const QString& file, const QString& dir) {
    if (file.trimmed().isEmpty()) {
        return {};
    }
    return QUrl::fromUserInput(file, dir);
}

void ShellOpen(const QString& file, const QString& dir, int32_t showCmd) {
    ShellOpenWith(file, dir, showCmd,
                  [](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

void ShellOpenWith(const QString& file, const QString& dir, int32_t showCmd,
                   const UrlOpener& openUrl) {
    Q_UNUSED(showCmd);
    const QUrl target = ShellOpenTarget(file, dir);
    if (!target.isValid() || !openUrl) {
        return;
    }
    // The caller is told nothing either way: a missing browser is no reason to stop.
    (void)openUrl(target);
}

} // namespace ModOpenFile
