#pragma once

#include <QString>

// What stands at a path the programs are about to write or read. A link is
// followed to what it names: a link to a regular file is that file, a link to
// a device is a device.
struct FileTarget {
    enum Kind {
        Missing, // nothing there (or a link to nothing): the write creates it
        Regular, // a regular file
        Other,   // a FIFO, a folder, a device, a socket: never replaced or read
    };
    Kind kind = Missing;
    QString path;        // the path as given
    QString resolved;    // every link followed: where a replace must go
    QString description; // for Other: "a FIFO", "a folder", "a character device", ...

    static FileTarget Inspect(const QString& path);

    bool replaceable() const { return kind != Other; }
    // "not a regular file (a FIFO)": the reason a refusal gives, without the path.
    QString refusal() const;
};
