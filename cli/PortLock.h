#pragma once

#include <QString>
#include <memory>

class QLockFile;

// The lock file of a serial device that every program of ours takes, the
// window through QSerialPort and the command line here: LCK..<name> in the
// system's lock folder, <name> the canonical device path without /dev/ and
// with '/' as '_' (/dev/pts/3: LCK..pts_3), in QLockFile's format (PID,
// program, host), so each side sees the other's and names its owner.
class PortLock {
public:
    PortLock();
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // The lock file of a device given by its canonical path.
    static QString lockFilePath(const QString& canonicalDevice);
    // Beside it, the note of a program that ended with a request unanswered:
    // until when a late reply may still come on the line.
    static QString lateReplyNotePath(const QString& canonicalDevice);

    // Takes the lock, or says why not: "in use by tqm6c250 (PID 4711)". A
    // lock left by a program that ended is taken over.
    bool acquire(const QString& canonicalDevice, QString* why);
    // The lock file itself, on every system: a network line has no open of
    // its own that Windows could keep exclusive, as it does a port's.
    bool acquireFile(const QString& name, QString* why);
    void release();

private:
    std::unique_ptr<QLockFile> lock_;
};
