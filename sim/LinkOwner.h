#pragma once

#include <QString>
#include <optional>

// Who made a comN link: the simulator writes a record "comN.pid" beside each
// link it makes, so that a later one can tell the link of a simulator that was
// killed (its pty gone, the pts number free for another terminal) from the
// link of one that still runs.
struct LinkOwner {
    qint64 pid = 0;
    // The process's start in clock ticks after boot, so that a pid the system
    // has since given to another process does not count as the owner; 0 where
    // it is not known.
    quint64 startTime = 0;
    QString device;

    static LinkOwner thisProcess(const QString& device);
    // The record at path, or nullopt when there is none or it is not one of ours.
    static std::optional<LinkOwner> read(const QString& path);
    bool write(const QString& path, QString* error) const;

    bool isThisProcess() const;
    bool isAlive() const;
};
