#pragma once

#include <QString>

// Whether Windows knows a serial port by this name (COM1 ... COM256): the system's
// own list of device names, else whether the name opens as a device, so a missing
// port is named as such rather than by the open's error.
// Elsewhere a COM name is no device: false.
bool ComPortIsPresent(const QString& name);

struct ResolvedPort;

// A COMn on Windows: labelled by its name alone (the name is the device), and a
// port that is not there named as a missing device is elsewhere: "COM99 does not
// exist".
ResolvedPort ResolveWindowsComPort(ResolvedPort port, const QString& name, bool present);
