#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace DeviceProbe {

// True when the terminal behind the open descriptor has hung up: the device
// was removed, or the far end of a pseudo-terminal closed. Never waits.
bool hasHungUp(int fd);

// Which file-system node a path names, links followed: enough to tell when a
// device node is created, removed or replaced, without opening it.
struct NodeIdentity {
    uint64_t fileSystem = 0;
    uint64_t inode = 0;
    uint64_t device = 0; // the device number of a device node, else 0
    uint32_t type = 0;   // the file-type bits of the mode
};

// Empty when nothing is there (or a link points nowhere).
std::optional<NodeIdentity> identify(const QString& path);

// Whether the path still names the device that the descriptor has open: false
// once its node is gone or stands for another device.
bool stillNames(const QString& path, int fd);

// Whether this process may open the node for reading and writing, by its
// effective ids, groups and capabilities.
bool mayReadWrite(const QString& path);

// The group of the node when that group may read and write it and this
// process is not in it; else empty.
QString groupToJoin(const QString& path);

} // namespace DeviceProbe
