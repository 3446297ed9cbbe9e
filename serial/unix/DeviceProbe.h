#pragma once

namespace DeviceProbe {

// True when the terminal behind the open descriptor has hung up: the device
// was removed, or the far end of a pseudo-terminal closed. Never waits.
bool hasHungUp(int fd);

} // namespace DeviceProbe
