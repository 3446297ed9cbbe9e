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
    if (QueryDosDeviceW(dosName.c_str(), targets.data(), static_cast<DWORD>(targets.size())) != 0 ||
        GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        return true;
    // Not every port is in that list (Wine's ports on a pseudo-terminal are not): an
    // open without access rights tells whether the name leads to a device at all. One
    // held by another program is there; the open that follows says it is in use.
    const std::wstring path = L"\\\\.\\" + dosName;
    const HANDLE port = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (port != INVALID_HANDLE_VALUE) {
        CloseHandle(port);
        return true;
    }
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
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
