#pragma once

#include <QString>

namespace PseudoTerminal {

// True when the open descriptor (or, failing that, the device path) is the
// slave side of a pseudo-terminal. A pty has no modem lines and always carries
// eight bits without parity, so settings it cannot hold are not errors there.
bool isSlave(int fd, const QString& devicePath);

} // namespace PseudoTerminal
