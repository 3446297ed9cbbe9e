#include "ComPortPresence.h"

#include "PortResolver.h"

#include <QtGlobal>
#ifdef Q_OS_WIN
#include <windows.h>

#include <vector>
#endif

bool ComPortIsPresent(const QString& name) {
#ifdef Q_OS_WIN
    // The target list of a name can be long; a buffer too small still tells that
    // the name is there.
    std::vector<wchar_t> targets(1024);
    const std::wstring dosName = name.toStdWString();
    if (QueryDosDeviceW(dosName.c_str(), targets.data(), static_cast<DWORD>(targets.size())) != 0)
        return true;
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
#else
    Q_UNUSED(name);
    return false;
#endif
}

ResolvedPort ResolveWindowsComPort(ResolvedPort port, const QString& name, bool present) {
    port.label = name;
    if (!present)
        port.error = QStringLiteral("%1 does not exist").arg(name);
    return port;
}
