#include "WideConsole.h"

#include <QtGlobal>
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

bool WriteToConsole(std::FILE* stream, const QString& text) {
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return false;
    std::fflush(stream); // what went out as bytes before stays before
    const auto* next = reinterpret_cast<const wchar_t*>(text.utf16());
    auto left = static_cast<DWORD>(text.size());
    while (left > 0) {
        DWORD written = 0;
        // A console that takes nothing more is not written again as bytes: what it
        // showed would be doubled.
        if (!WriteConsoleW(handle, next, left, &written, nullptr) || written == 0)
            return true;
        next += written;
        left -= written;
    }
    return true;
#else
    Q_UNUSED(stream);
    Q_UNUSED(text);
    return false;
#endif
}
