#pragma once

#include <QString>
#include <cstdint>

// Turns a port number (the N of "COMN") into the device it stands for.
//
// On Windows port N is the device COMN. Elsewhere a link named "comN" in
// <config>/<app>/ports/ names the device for port N and wins over a fixed
// default map: COM1-16 are /dev/ttyS0-15, COM17-48 /dev/ttyUSB0-31 and
// COM49-80 /dev/ttyACM0-31; higher numbers exist only as links. <config> is
// $XDG_CONFIG_HOME, or ~/.config when that is unset, empty or not absolute.
class PortNameMap {
public:
    // appName picks the folder, so a helper program can manage the links of
    // another program (the simulator passes "tqm6c250").
    explicit PortNameMap(const QString& appName);

    // The map of the running program, named after its executable's base name.
    static PortNameMap forThisProgram();

    // The executable's base name, as the settings store names the program.
    static QString thisProgramName();

    const QString& appName() const { return appName_; }
    // Folder that holds the comN links; it need not exist.
    const QString& linkFolder() const { return linkFolder_; }
    // Where the link for a port would be.
    QString linkPath(int32_t port) const;

    // Device path for a port, or an empty text when the number names none.
    // A link that points nowhere still names its target, so the port fails to open.
    QString devicePath(int32_t port) const;
    // The fixed map alone, without links.
    static QString defaultDevicePath(int32_t port);

    // Makes comN point at device, replacing an earlier link; creates the folder.
    // Not available on Windows, where port numbers name devices directly.
    bool createLink(int32_t port, const QString& device, QString* error = nullptr) const;
    // Removes comN; true when no link is left behind.
    bool removeLink(int32_t port) const;

private:
    static QString configRoot();

    QString appName_;
    QString linkFolder_;
};
