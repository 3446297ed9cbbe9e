#pragma once

#include <QString>

// Whether Windows knows a serial port by this name (COM1 ... COM256): the system's
// own list of device names, so a missing port is named before any open is tried.
// Elsewhere a COM name is no device: false.
bool ComPortIsPresent(const QString& name);

struct ResolvedPort;

// A COMn on Windows: labelled by its name alone (the name is the device), and a
// port that is not there named as a missing device is elsewhere: "COM99 does not
// exist".
ResolvedPort ResolveWindowsComPort(ResolvedPort port, const QString& name, bool present);
