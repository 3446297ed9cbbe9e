#include "DeviceProbe.h"

#include <poll.h>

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

} // namespace DeviceProbe
