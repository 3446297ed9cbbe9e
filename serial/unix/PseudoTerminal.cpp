/*
 * Recognises the slave side of a pseudo-terminal, on Linux first by the descriptor's device
 * number, then by where the device path leads.
 */
#include "PseudoTerminal.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/types.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

namespace PseudoTerminal {

namespace {

#if defined(__linux__)
// Character-device majors of Unix98 pty slaves.
constexpr unsigned kFirstSlaveMajor = 136;
constexpr unsigned kLastSlaveMajor = 143;

bool hasSlaveMajor(const struct stat& st) {
    if (!S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= kFirstSlaveMajor && m <= kLastSlaveMajor;
}
#endif

} // namespace

bool isSlave(int fd, const QString& devicePath) {
#if defined(__linux__)
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && hasSlaveMajor(st))
        return true;
#else
    (void)fd;
#endif
    // Links are resolved first, so a link to /dev/pts/4 counts; a path that does not exist gives
    // an empty string and false.
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    return canonical.startsWith(QStringLiteral("/dev/pts/"));
}

} // namespace PseudoTerminal
