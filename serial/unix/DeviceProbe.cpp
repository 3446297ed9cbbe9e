/*
 * Answers questions about device nodes and open terminals from system calls alone, without opening
 * a device or keeping any state. Some checks start from a path and follow its links, others from a
 * descriptor the caller holds, and stillNames compares the two.
 */
#include "DeviceProbe.h"

#include <QFile>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DeviceProbe {

bool hasHungUp(int fd) {
    if (fd < 0)
        return true;
    pollfd probe{};
    probe.fd = fd;
    probe.events = POLLIN | POLLOUT;
    if (::poll(&probe, 1, 0) < 0)
        return false; // interrupted: no verdict, so keep the port
    // poll reports these three bits unasked. Waiting input alone sets POLLIN and is no hang-up.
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

bool stillNames(const QString& path, int fd) {
    struct stat held {};
    if (fd < 0 || ::fstat(fd, &held) != 0)
        return false;
    const std::optional<NodeIdentity> node = identify(path);
    if (!node)
        return false;
    // A device node made anew for the same device is still that device.
    if (S_ISCHR(held.st_mode) || S_ISBLK(held.st_mode))
        return node->device == static_cast<uint64_t>(held.st_rdev);
    // Inode numbers repeat across file systems, so both values must match.
    return node->fileSystem == static_cast<uint64_t>(held.st_dev) &&
           node->inode == static_cast<uint64_t>(held.st_ino);
}

bool mayReadWrite(const QString& path) {
    // AT_EACCESS: the ids and capabilities the open itself runs with.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | W_OK, AT_EACCESS) == 0;
}

namespace {

bool inGroup(gid_t group) {
    // getgroups need not include the effective group, so it is checked separately.
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // On failure this gives -1, the loop is skipped and the answer is false.
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == group)
            return true;
    return false;
}

} // namespace

QString groupToJoin(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
    // Mode 0660 passes, while 0640 does not, since joining would not give write access. Group 0 is
    // never suggested.
    if ((st.st_mode & kGroupReadWrite) != kGroupReadWrite || st.st_gid == 0 || inGroup(st.st_gid))
        return {};
    std::vector<char> scratch(4096);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
        return {};
    // gr_name points into scratch, so it is converted before that buffer goes away.
    return QString::fromLocal8Bit(found->gr_name);
}

} // namespace DeviceProbe
