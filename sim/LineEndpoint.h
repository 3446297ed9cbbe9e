#pragma once

#include <QString>
#include <optional>

// Line settings of the module's own serial interface.
struct LineSettings {
    int baud = 9600;
    char parity = 'N'; // 'N', 'O' or 'E'
    int stopBits = 1;  // 1 or 2
};

// The module's end of a serial line: a file descriptor opened non-blocking and
// raw (no echo, no line editing, eight data bits).
class LineEndpoint {
public:
    virtual ~LineEndpoint() = default;
    virtual int fd() const = 0;
    // The path the other side opens (/dev/pts/N) or the device served.
    virtual QString devicePath() const = 0;
    // A pseudo-terminal carries no speed or framing; a real port takes them.
    virtual bool applyLineSettings(const LineSettings& settings, QString* error) = 0;
    // The line speed the other side set on its end, where the line tells it:
    // the two ends of a pseudo-terminal share one termios. 0 for a speed
    // outside the POSIX table; nullopt where the far end's speed is not known
    // (a real port runs at the speed we set on it).
    virtual std::optional<int> peerLineSpeed() const { return std::nullopt; }
};

// A new pseudo-terminal. The module holds the master side; the tool, mbpoll or
// any other program opens devicePath(). The module keeps the slave side open
// itself as well, so the line survives clients that come and go.
class PtyEndpoint : public LineEndpoint {
public:
    PtyEndpoint() = default;
    ~PtyEndpoint() override;
    PtyEndpoint(const PtyEndpoint&) = delete;
    PtyEndpoint& operator=(const PtyEndpoint&) = delete;

    // clientBaud: the speed a client finds on the port until it sets one.
    bool open(QString* error, int clientBaud = 9600);
    int fd() const override { return master_; }
    QString devicePath() const override { return slavePath_; }
    bool applyLineSettings(const LineSettings& settings, QString* error) override;
    // Read afresh on each call: clients change it whenever they like.
    std::optional<int> peerLineSpeed() const override;

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};

// A real serial port (one end of a null-modem pair of adapters).
class DeviceEndpoint : public LineEndpoint {
public:
    DeviceEndpoint() = default;
    ~DeviceEndpoint() override;
    DeviceEndpoint(const DeviceEndpoint&) = delete;
    DeviceEndpoint& operator=(const DeviceEndpoint&) = delete;

    bool open(const QString& path, const LineSettings& settings, QString* error);
    int fd() const override { return fd_; }
    QString devicePath() const override { return path_; }
    bool applyLineSettings(const LineSettings& settings, QString* error) override;

private:
    int fd_ = -1;
    QString path_;
};

// Line speeds a POSIX port can be set to without driver-specific calls.
bool IsSupportedLineSpeed(int baud);
