/*
 * Opens the simulator's end of a serial line, either a new pseudo-terminal or an existing device,
 * and puts it in raw, non-blocking mode. Both kinds go through makeRaw(), which reads the
 * terminal's current settings, edits that copy and writes it back in one call. Two tables
 * translate between speeds and termios codes; only speeds in the first can be set. A failure
 * returns false with its text in error, which must not be null.
 */
#include "LineEndpoint.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct SpeedRow {
    int baud;
    speed_t code;
};

constexpr SpeedRow kSpeeds[] = {
    {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// Codes outside the table above, named so that a client's odd speed still
// reads as the number it is.
constexpr SpeedRow kOtherSpeeds[] = {
    {50, B50},         {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {1800, B1800},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

// Gives 0 for a code in neither table. A speed such as 460800 can be read here where the platform
// defines it, yet speedCode() refuses to set it.
int speedOf(speed_t code) {
    for (const auto& row : kSpeeds) {
        if (row.code == code) {
            return row.baud;
        }
    }
    for (const auto& row : kOtherSpeeds) {
        if (row.code == code) {
            return row.baud;
        }
    }
    return 0;
}

bool speedCode(int baud, speed_t& code) {
    for (const auto& row : kSpeeds) {
        if (row.baud == baud) {
            code = row.code;
            return true;
        }
    }
    return false;
}

// Reads errno, so it has to run before any cleanup: the close in closeFd() may overwrite it.
QString lastError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

bool setSpeed(termios& tio, int baud, QString* error) {
    speed_t code{};
    if (!speedCode(baud, code)) {
        *error = QStringLiteral("line speed %1 is not supported here").arg(baud);
        return false;
    }
    cfsetispeed(&tio, code);
    cfsetospeed(&tio, code);
    return true;
}

// Null settings leave the stop bits as found, and the speed too unless ptyClientBaud is positive.
// Nothing reaches the terminal before tcsetattr, so an unsupported speed leaves it unchanged.
bool makeRaw(int fd, const LineSettings* settings, QString* error, int ptyClientBaud = 0) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        *error = lastError("tcgetattr");
        return false;
    }
    cfmakeraw(&tio);
    // CLOCAL makes the terminal ignore the modem control lines, so a missing carrier is no
    // hang-up; CREAD enables the receiver. With CRTSCTS cleared below, output does not wait for
    // CTS.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    // VMIN 1: with O_NONBLOCK an empty line reads as EAGAIN, so a read of 0
    // bytes means the device hung up (with VMIN 0 it would mean "no data").
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (ptyClientBaud > 0 && !setSpeed(tio, ptyClientBaud, error)) {
        return false;
    }
    if (settings) {
        if (!setSpeed(tio, settings->baud, error)) {
            return false;
        }
        // cfmakeraw has already chosen eight data bits. Clearing first matters when going from odd
        // to even parity, where a leftover PARODD would keep it odd. Any parity other than 'E' or
        // 'O' means none, and any stopBits other than 2 means one.
        tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CSTOPB);
        if (settings->parity == 'E') {
            tio.c_cflag |= PARENB;
        } else if (settings->parity == 'O') {
            tio.c_cflag |= PARENB | PARODD;
        }
        if (settings->stopBits == 2) {
            tio.c_cflag |= CSTOPB;
        }
    }
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        *error = lastError("tcsetattr");
        return false;
    }
    return true;
}

// The reset to -1 keeps the destructor from closing the same descriptor again after a failed
// open().
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

bool IsSupportedLineSpeed(int baud) {
    speed_t code{};
    return speedCode(baud, code);
}

PtyEndpoint::~PtyEndpoint() {
    closeFd(slave_);
    closeFd(master_);
}

bool PtyEndpoint::open(QString* error, int clientBaud) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) {
        *error = lastError("posix_openpt");
        return false;
    }
    // The slave side cannot be opened until unlockpt has run on the master.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        *error = lastError("grantpt/unlockpt");
        closeFd(master_);
        return false;
    }
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) {
        *error = lastError("ptsname_r");
        closeFd(master_);
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    // Holding the slave open keeps the master readable (no hang-up) while no
    // client has the port open, and sets the raw mode clients find.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) {
        *error = lastError("open slave");
        closeFd(master_);
        return false;
    }
    return makeRaw(slave_, nullptr, error, clientBaud);
}

// Accepts any settings without applying them; the terminal keeps the modes set by open() or by a
// client.
bool PtyEndpoint::applyLineSettings(const LineSettings&, QString*) {
    return true;
}

// On Linux a query on the master reports the slave's termios, so this follows the speed a client
// sets. No value means the master is closed or the query failed, while 0 means a speed in neither
// table.
std::optional<int> PtyEndpoint::peerLineSpeed() const {
    termios tio{};
    if (master_ < 0 || tcgetattr(master_, &tio) != 0) {
        return std::nullopt;
    }
    return speedOf(cfgetospeed(&tio));
}

DeviceEndpoint::~DeviceEndpoint() {
    closeFd(fd_);
}

bool DeviceEndpoint::open(const QString& path, const LineSettings& settings, QString* error) {
    path_ = path;
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        *error = lastError("open");
        return false;
    }
    if (!makeRaw(fd_, &settings, error)) {
        closeFd(fd_);
        return false;
    }
    return true;
}

// Unlike in open(), a failure here leaves the descriptor open.
bool DeviceEndpoint::applyLineSettings(const LineSettings& settings, QString* error) {
    return makeRaw(fd_, &settings, error);
}
