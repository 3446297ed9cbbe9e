/*
 * Finds the device for a port number by looking at the program's link folder first and at the
 * fixed ranges after that. createLink() and removeLink() change that folder on disk; nothing read
 * from it is kept, so the next devicePath() call sees the change. On Windows the lookup skips the
 * links and createLink() refuses.
 */
#include "PortNameMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct DefaultRange {
    int32_t firstPort;
    int32_t count;
    const char* devicePrefix;
};

constexpr DefaultRange kDefaultRanges[] = {
    {1, 16, "/dev/ttyS"},
    {17, 32, "/dev/ttyUSB"},
    {49, 32, "/dev/ttyACM"},
};

} // namespace

PortNameMap::PortNameMap(const QString& appName)
    : appName_(appName),
      linkFolder_(configRoot() + QLatin1Char('/') + appName + QStringLiteral("/ports")) {}

PortNameMap PortNameMap::forThisProgram() {
    return PortNameMap(thisProgramName());
}

QString PortNameMap::thisProgramName() {
    // Without an application object there is no executable path to go by.
    if (!QCoreApplication::instance())
        return QCoreApplication::applicationName();
    // baseName() stops at the first dot, so "tool.v2.exe" gives "tool".
    return QFileInfo(QCoreApplication::applicationFilePath()).baseName();
}

QString PortNameMap::configRoot() {
    // Relative values are ignored, as the XDG base directory rules ask, so the
    // map never depends on the working directory.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString PortNameMap::linkPath(int32_t port) const {
    return linkFolder_ + QStringLiteral("/com") + QString::number(port);
}

QString PortNameMap::defaultDevicePath(int32_t port) {
#ifdef Q_OS_WIN
    return port >= 1 ? QStringLiteral("COM") + QString::number(port) : QString();
#else
    for (const DefaultRange& range : kDefaultRanges) {
        // Device numbers start at 0 in each range: port 20 is 20 - 17 = 3, so /dev/ttyUSB3. Port
        // 81 is past the last range and gets an empty text.
        if (port >= range.firstPort && port < range.firstPort + range.count)
            return QLatin1String(range.devicePrefix) + QString::number(port - range.firstPort);
    }
    return QString();
#endif
}

QString PortNameMap::devicePath(int32_t port) const {
    if (port < 1)
        return QString();
#ifndef Q_OS_WIN
    const QFileInfo link(linkPath(port));
    // Asked before exists(), which follows the link: a dangling link would otherwise fall through
    // to the default map and name a different device.
    if (link.isSymLink())
        return link.symLinkTarget();
    if (link.exists())
        return link.absoluteFilePath(); // a device node placed there directly
#endif
    return defaultDevicePath(port);
}

bool PortNameMap::createLink(int32_t port, const QString& device, QString* error) const {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
#ifdef Q_OS_WIN
    Q_UNUSED(port);
    Q_UNUSED(device);
    return fail(QStringLiteral("port links are not used on Windows"));
#else
    if (port < 1)
        return fail(QStringLiteral("port number must be 1 or more"));
    if (!QDir().mkpath(linkFolder_))
        return fail(QStringLiteral("cannot create %1").arg(linkFolder_));
    // QFile::link() does not overwrite, so the earlier link has to go first; if linking then
    // fails, the port is left without one.
    if (!removeLink(port))
        return fail(QStringLiteral("cannot replace %1").arg(linkPath(port)));
    if (!QFile::link(device, linkPath(port)))
        return fail(QStringLiteral("cannot link %1 to %2").arg(linkPath(port), device));
    return true;
#endif
}

bool PortNameMap::removeLink(int32_t port) const {
    // devicePath() looks up no link below port 1, so there is nothing to remove and that counts as
    // success.
    if (port < 1)
        return true;
    const QString path = linkPath(port);
    const QFileInfo link(path);
    // exists() follows the link, so a dangling one needs isSymLink().
    if (!link.isSymLink() && !link.exists())
        return true;
    return QFile::remove(path);
}
