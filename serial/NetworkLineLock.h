#pragma once

#include "NetworkPortName.h"

#include <QString>
#include <memory>

class QLockFile;

// The lock of a network line among our programs: LCK..net_HOST_PORT in the
// lock folder the serial devices' locks are in, in QLockFile's format, so
// the window and the command line never share one gateway connection.
class NetworkLineLock {
public:
    NetworkLineLock();
    ~NetworkLineLock();
    NetworkLineLock(const NetworkLineLock&) = delete;
    NetworkLineLock& operator=(const NetworkLineLock&) = delete;

    static QString lockFilePath(const NetworkPortName& line);
    // False when another live program holds it (a lock left by one that ended is taken over).
    bool acquire(const NetworkPortName& line);
    void release();

private:
    std::unique_ptr<QLockFile> lock_;
};
