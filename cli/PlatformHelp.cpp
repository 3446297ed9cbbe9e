/*
 * Fills three marks in a help text with one platform's wording. Both wordings are compiled in on
 * each system, and the platform argument alone picks between them, so either help can be produced
 * anywhere; the build decides just what RunningHelpPlatform() answers, which is the default
 * argument.
 */
#include "PlatformHelp.h"

#include <QtGlobal>

namespace {

// The tables below fill these members by position. Being pointers of one type, two swapped texts
// would still compile, so keep both orders alike.
struct Sentences {
    const char* portOption;
    const char* portRefused;
    const char* deviceExample;
};

// Each text continues the help's own lines: the option column, the exit status
// paragraph's indent.
constexpr Sentences kLinux = {
    "  --port COMn|DEVICE|URL\n"
    "                       the port: a COM number as the window numbers them (comN\n"
    "                       links in ~/.config/tqm6c250/ports/ win), a device path,\n"
    "                       or a line behind Ethernet: rtu+tcp://HOST:PORT (a serial\n"
    "                       device server passing RTU frames) or tcp://HOST[:PORT] (a\n"
    "                       Modbus TCP gateway, port 502; unit id = station); IPv6\n"
    "                       as [::1]\n"
    "  --connect-timeout MS a network line: how long its connection may take\n"
    "                       (default 3000)",
    "  3  port: it does not exist, may not be opened (join the group dialout), is in\n"
    "     use (its holder named), or failed; a network line: connection refused, no\n"
    "     route to host, host not found, no connection within the time-out,\n"
    "     connection lost",
    "/dev/ttyUSB0"};

constexpr Sentences kWindows = {
    "  --port COMn          the port as Windows names it: COM1, COM2, ... (COM10 and\n"
    "                       above too), the numbers the window lists",
    "  3  port: it does not exist, may not be opened, is in use by another program,\n"
    "     or failed",
    "COM3"};

} // namespace

HelpPlatform RunningHelpPlatform() {
#ifdef Q_OS_WIN
    return HelpPlatform::Windows;
#else
    return HelpPlatform::Linux;
#endif
}

QString WithPlatformSentences(QString help, HelpPlatform platform) {
    const Sentences& s = platform == HelpPlatform::Windows ? kWindows : kLinux;
    // The replacements run in turn on the growing text, so a mark inside an inserted sentence
    // would be filled by a later step. The tables are read as Latin-1: keep them to ASCII.
    return help.replace(QLatin1String("{port-option}"), QLatin1String(s.portOption))
        .replace(QLatin1String("{port-refused}"), QLatin1String(s.portRefused))
        .replace(QLatin1String("{device-example}"), QLatin1String(s.deviceExample));
}
