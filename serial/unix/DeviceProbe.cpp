#include "DeviceProbe.h"

#include <QFile>

#include <poll.h>
#include <sys/stat.h>

namespace DeviceProbe {

bool hasHungUp(int fd) {
    if (fd < 0)
        return true;
    pollfd probe{};
    probe.fd = fd;
    probe.events = POLLIN | POLLOUT;
    if (::poll(&probe, 1, 0) < 0)
        return false; // interrupted: no verdict, so keep the port
    return (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::optional<NodeIdentity> identify(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    NodeIdentity id;
    id.fileSystem = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? static_cast<uint64_t>(st.st_rdev) : 0;
    id.type = static_cast<uint32_t>(st.st_mode & S_IFMT);
    return id;
}

} // namespace DeviceProbe
