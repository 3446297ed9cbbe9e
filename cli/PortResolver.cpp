/*
 * Sorts a port argument into a network line, a COM number or a plain path, and returns the device
 * with a label for messages. Failure is told by the error text alone: device may be filled in even
 * then, so callers must ask ok() first.
 */
#include "PortResolver.h"

#include "NetworkPortName.h"
#include "PortNameMap.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

ResolvedPort ResolveNetworkPort(const QString& port) {
    ResolvedPort r;
    QString why;
    const std::optional<NetworkPortName> name = NetworkPortName::parse(port, &why);
    if (!name) {
        r.label = port;
        // A reason that already says what a port is stands alone; others get the accepted forms
        // appended.
        r.error = why.contains(QLatin1String("a port is"))
                      ? why
                      : why + QStringLiteral("; ") + PortNameForms();
        r.usage = true;
        return r;
    }
    r.device = name->url();
    r.label = name->url();
    return r;
}

} // namespace

ResolvedPort ResolvePort(const QString& port, const PortNameMap& names) {
    ResolvedPort r;
    // Three digits at most, so toInt() cannot overflow; COM1000 does not match and is tried as a
    // path. COM007 becomes 7 and is shown as COM7.
    static const QRegularExpression com(QStringLiteral("^[Cc][Oo][Mm]([0-9]{1,3})$"));
    const auto m = com.match(port);
    if (LooksLikeNetworkPort(port))
        return ResolveNetworkPort(port);
    if (!m.hasMatch()) {
        r.device = port;
        r.label = port;
        if (!QFileInfo::exists(port))
            r.error = QStringLiteral("%1 does not exist").arg(port);
        return r;
    }
    const int number = m.captured(1).toInt();
    const QString name = QStringLiteral("COM%1").arg(number);
    r.device = names.devicePath(number);
    if (r.device.isEmpty()) {
        r.label = name;
        r.error = QStringLiteral("%1 names no device: a number above 80 exists only as a link %2")
                      .arg(name, names.linkPath(number));
        return r;
    }
    r.label = QStringLiteral("%1 (%2)").arg(name, r.device);
#ifdef Q_OS_WIN
    return r; // COMn is no path: whether it is there, the open tells
#endif
    if (!QFileInfo::exists(r.device)) {
        // isSymLink() looks at the link itself, so it holds for a dangling one too.
        const bool linked = QFileInfo(names.linkPath(number)).isSymLink();
        r.error =
            linked ? QStringLiteral("%1 is linked to %2, which does not exist").arg(name, r.device)
                   : QStringLiteral("%1 is %2, which does not exist").arg(name, r.device);
    }
    return r;
}
