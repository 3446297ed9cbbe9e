#pragma once

#include <QString>

class PortNameMap;

// Turns --port into a device: "COMn" (any case) through the window's port
// numbers and comN links, a network line's URL (NetworkPortName), anything
// else taken as a device path.
struct ResolvedPort {
    QString device;
    QString label;      // "COM90 (/dev/pts/3)" or the path; names the port in messages
    QString error;      // set when the port names no device that exists
    bool usage = false; // the name is no port name at all: a usage error
    bool ok() const { return error.isEmpty(); }
};

ResolvedPort ResolvePort(const QString& port, const PortNameMap& names);
