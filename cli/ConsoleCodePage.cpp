/*
 * Switches a Windows console to UTF-8 and back, remembering the former code page when the switch
 * succeeded.
 */
#include "ConsoleCodePage.h"

#include <QtGlobal>
#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

Utf8ConsoleOutput::Utf8ConsoleOutput() {
#ifdef Q_OS_WIN
    DWORD mode = 0;
    const bool console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
                         GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
    const UINT current = GetConsoleOutputCP();
    if (console && current != 0 && current != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        previous_ = current;
#endif
}

Utf8ConsoleOutput::~Utf8ConsoleOutput() {
#ifdef Q_OS_WIN
    if (previous_ != 0) {
        // Text still buffered must go out before the switch back, or it would be shown in the old
        // code page.
        std::fflush(stdout);
        std::fflush(stderr);
        SetConsoleOutputCP(previous_);
    }
#endif
}
