#include "LibmodbusMaster.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <modbus/modbus.h>
#include <thread>

#ifndef Q_OS_WIN
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Whatever comes beyond the largest frame is no reply.
constexpr int kMaxGathered = RegisterRequest::kMaxReplyBytes;

// libmodbus opens the name as it is given: on Windows COM10 and above open only as
// the device file \\.\COMn, which does no harm to the lower ones.
QByteArray rtuDeviceName(const QString& device) {
#ifdef Q_OS_WIN
    if (!device.isEmpty() && !device.startsWith(QLatin1String("\\\\.\\")))
        return "\\\\.\\" + device.toLocal8Bit();
#endif
    return device.toLocal8Bit();
}

MasterError lineFault(const QString& detail) {
    MasterError e;
    e.kind = MasterError::LineFault;
    e.detail = detail;
    return e;
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What lets this user open the device: its group, when it has one that is
// not root's; otherwise nothing a group membership gives.
QString permissionAdvice(const QString& device) {
#ifndef Q_OS_WIN
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) == 0) {
        const group* g = ::getgrgid(st.st_gid);
        const QString name = g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
        if (st.st_gid != 0 && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP))
            return QStringLiteral("permission denied; join the group %1 "
                                  "(sudo usermod -aG %1 $USER, then log in again)")
                .arg(name);
        return QStringLiteral("permission denied: the device belongs to %1:%2 with mode %3, "
                              "so no group gives access; a udev rule can give it one")
            .arg(QFileInfo(device).owner(), name)
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
#endif
    Q_UNUSED(device);
    return QStringLiteral("permission denied");
}

} // namespace

QString LineConfig::describe() const {
    return QStringLiteral("%1 8%2%3").arg(baud).arg(QLatin1Char(parity)).arg(stopBits);
}

int64_t LibmodbusMaster::lineTimeUs(const LineConfig& line, const RegisterRequest& request) {
    return request.lineTimeUs(LineTiming{line.baud, line.bitsPerByte()});
}

std::unique_ptr<LibmodbusMaster> LibmodbusMaster::open(const LineConfig& line,
                                                       OpenFailure* failure) {
    auto fail = [failure](OpenFailure::Kind kind, const QString& message) {
        failure->kind = kind;
        failure->message = message;
        return nullptr;
    };
    QString device = line.device;
#ifndef Q_OS_WIN
    // (Windows port names are not paths; there the open itself tells.)
    const QFileInfo node(line.device);
    if (!node.exists())
        return fail(OpenFailure::NoSuchDevice, QStringLiteral("does not exist"));
    // One lock per device, whatever link leads to it: the window names its
    // lock after the canonical path too.
    device = node.canonicalFilePath();
#endif
    auto lock = std::make_unique<PortLock>();
    QString why;
    if (!lock->acquire(device, &why))
        return fail(OpenFailure::InUse, why);

    modbus_t* ctx =
        modbus_new_rtu(rtuDeviceName(device).constData(), line.baud, line.parity, 8, line.stopBits);
    if (!ctx)
        return fail(OpenFailure::Refused, QString::fromLocal8Bit(modbus_strerror(errno)));
    if (modbus_connect(ctx) != 0) {
        const int error = errno;
        modbus_free(ctx);
        if (error == ENOENT || error == ENODEV || error == ENXIO)
            return fail(OpenFailure::NoSuchDevice, errnoText(error));
        if (error == EACCES || error == EPERM)
            return fail(OpenFailure::PermissionDenied, permissionAdvice(device));
        if (error == EBUSY)
            return fail(OpenFailure::InUse,
                        QStringLiteral("in use by another program (%1)").arg(errnoText(error)));
        return fail(OpenFailure::Refused, errnoText(error));
    }
#if !defined(Q_OS_WIN) && defined(TIOCEXCL)
    // No other open of the device while this one lasts (root passes it; the
    // lock file above holds for root too).
    if (::ioctl(modbus_get_socket(ctx), TIOCEXCL) != 0) {
        const int error = errno;
        modbus_close(ctx);
        modbus_free(ctx);
        return fail(OpenFailure::Refused, errnoText(error));
    }
#endif
    // Whatever the device had gathered before the open is no reply of ours.
    modbus_flush(ctx);
    std::unique_ptr<LibmodbusMaster> master(new LibmodbusMaster(ctx, line, std::move(lock)));
#ifndef Q_OS_WIN
    // (On Windows a port has no lock file to put the note beside.)
    master->waitOutLateReplies(PortLock::lateReplyNotePath(device));
#endif
    return master;
}

LibmodbusMaster::LibmodbusMaster(_modbus* ctx, const LineConfig& line,
                                 std::unique_ptr<PortLock> lock)
    : RetryingMaster(line), ctx_(ctx), lock_(std::move(lock)), lastTraffic_(Clock::now()) {
#ifndef Q_OS_WIN
    fd_ = modbus_get_socket(ctx_);
#else
    // libmodbus keeps the Windows handle to itself: its own receive gathers there.
    const int ms = std::max(1, line.timeoutMs);
    modbus_set_response_timeout(ctx_, ms / 1000, (ms % 1000) * 1000);
    const auto gap = duration_cast<milliseconds>(byteGap()).count();
    modbus_set_byte_timeout(ctx_, static_cast<uint32_t>(gap / 1000),
                            static_cast<uint32_t>((gap % 1000) * 1000));
    modbus_set_slave(ctx_, 0);
#endif
}

LibmodbusMaster::~LibmodbusMaster() {
    leaveLateReplyNote();
#if !defined(Q_OS_WIN) && defined(TIOCNXCL)
    ::ioctl(fd_, TIOCNXCL);
#endif
    modbus_close(ctx_);
    modbus_free(ctx_);
    lock_.reset(); // after the close: the next owner finds the device free
}

// Between the bytes of one reply: a few characters' time, enough for a USB
// adapter's latency, never more than the reply time-out itself.
microseconds LibmodbusMaster::byteGap() const {
    const microseconds gap =
        std::max<microseconds>(milliseconds(50), 4 * microseconds(timing().characterUs()));
    return std::min<microseconds>(gap, milliseconds(std::max(1, line().timeoutMs)));
}

MasterError LibmodbusMaster::send(const RegisterRequest& request) {
    const QByteArray pdu = request.pdu();
    if (modbus_send_raw_request(ctx_, reinterpret_cast<const uint8_t*>(pdu.constData()),
                                static_cast<int>(pdu.size())) < 0)
        return lineFault(QString::fromLocal8Bit(modbus_strerror(errno)));
    return MasterError{};
}

#ifndef Q_OS_WIN

int LibmodbusMaster::readSome(QByteArray& into, int max, int64_t waitUs, MasterError& error) {
    pollfd p{fd_, POLLIN, 0};
    const int waitMs = static_cast<int>(std::max<int64_t>(0, (waitUs + 999) / 1000));
    const int ready = ::poll(&p, 1, waitMs);
    if (ready < 0) {
        if (errno == EINTR)
            return 0;
        error = lineFault(errnoText(errno));
        return -1;
    }
    if (ready == 0)
        return 0;
    if ((p.revents & POLLIN) == 0) {
        error = lineFault(QStringLiteral("the device hung up"));
        return -1;
    }
    char buffer[kMaxGathered];
    const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(std::min<int>(max, sizeof buffer)));
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        error = lineFault(errnoText(errno));
        return -1;
    }
    if (n == 0) {
        error = lineFault(QStringLiteral("the device hung up"));
        return -1;
    }
    into.append(buffer, static_cast<qsizetype>(n));
    lastTraffic_ = Clock::now();
    return static_cast<int>(n);
}

MasterError LibmodbusMaster::awaitQuietLine() {
    // 3.5 characters, at least 1.75 ms, after the open too (a longer wait
    // there, for what a USB adapter may still hold, would cost every call of a
    // script more than its exchange; the open's flush and the fit checks cover it).
    const microseconds quiet(timing().quietUs());
    const Clock::time_point giveUp =
        Clock::now() + milliseconds(std::max(1, line().timeoutMs)) + quiet;
    int discarded = 0;
    MasterError error;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point due = lastTraffic_ + quiet;
        QByteArray stray;
        // Whatever is pending is dropped at once; then the rest of the interval.
        const int64_t waitUs = now >= due ? 0 : duration_cast<microseconds>(due - now).count();
        const int n = readSome(stray, kMaxGathered, waitUs, error);
        if (n < 0)
            return error;
        discarded += n;
        if (n == 0 && Clock::now() >= due)
            return MasterError{};
        if (n > 0 && Clock::now() >= giveUp) {
            MasterError busy;
            busy.kind = MasterError::LineBusy;
            busy.detail = QStringLiteral("bytes kept coming for %1 ms before the request "
                                         "(%2 dropped; another master or module sending?)")
                              .arg(line().timeoutMs)
                              .arg(discarded);
            return busy;
        }
    }
}

bool LibmodbusMaster::gather(const RegisterRequest& request, Clock::time_point deadline,
                             QByteArray& gathered, MasterError& error) {
    // Bytes that keep coming end the gathering too, one more time-out on.
    const Clock::time_point hardEnd = deadline + milliseconds(std::max(1, line().timeoutMs));
    for (;;) {
        const int announced = request.replyLength(gathered);
        if (announced > 0 && gathered.size() >= announced)
            return true;
        if (gathered.size() >= kMaxGathered)
            return true;
        const Clock::time_point now = Clock::now();
        int64_t waitUs = 0;
        if (gathered.isEmpty()) {
            if (now >= deadline)
                return true;
            waitUs = duration_cast<microseconds>(deadline - now).count();
        } else {
            // A reply under way may finish past the deadline; a gap ends it.
            if (now >= hardEnd)
                return true;
            waitUs = byteGap().count();
        }
        // Only what the reply announces is taken; anything behind it stays
        // for the quiet-line wait to drop.
        // (three bytes tell the length).
        const int size = static_cast<int>(gathered.size());
        const int wanted = announced > 0    ? announced - size
                           : announced == 0 ? 3 - size
                                            : kMaxGathered - size;
        const int n = readSome(gathered, wanted, waitUs, error);
        if (n < 0)
            return false;
        if (n == 0 && !gathered.isEmpty())
            return true;
    }
}

int LibmodbusMaster::listenUntil(Clock::time_point until, QByteArray& heard) {
    const qsizetype before = heard.size();
    MasterError error;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const int got = static_cast<int>(heard.size() - before);
        // Bytes still coming at the end are waited out by a gap.
        const Clock::time_point end = std::max(until, got ? lastTraffic_ + byteGap() : until);
        if (now >= end)
            return got;
        const int n =
            readSome(heard, kMaxGathered, duration_cast<microseconds>(end - now).count(), error);
        if (n < 0)
            return got;
        if (now >= until + milliseconds(std::max(1, line().timeoutMs)))
            return static_cast<int>(heard.size() - before); // the next quiet-line wait takes over
    }
}

#else // Q_OS_WIN

// libmodbus gathers one frame by its own rules and time-outs; the frame's
// bytes are judged here as on the other systems. A fragment ends as no reply.
int LibmodbusMaster::readSome(QByteArray&, int, int64_t, MasterError&) {
    return 0;
}

MasterError LibmodbusMaster::awaitQuietLine() {
    const auto due = lastTraffic_ + microseconds(timing().quietUs());
    const auto now = Clock::now();
    if (now < due)
        std::this_thread::sleep_for(due - now);
    modbus_flush(ctx_);
    return MasterError{};
}

bool LibmodbusMaster::gather(const RegisterRequest& request, Clock::time_point deadline,
                             QByteArray& gathered, MasterError& error) {
    // The wait for the first byte ends at the deadline, line time included.
    const int64_t leftUs =
        std::max<int64_t>(1000, duration_cast<microseconds>(deadline - Clock::now()).count());
    modbus_set_response_timeout(ctx_, static_cast<uint32_t>(leftUs / 1000000),
                                static_cast<uint32_t>(leftUs % 1000000));
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH] = {};
    const int n = modbus_receive_confirmation(ctx_, rsp);
    const int receiveError = errno;
    lastTraffic_ = Clock::now();
    if (n < 0 && receiveError != EMBBADCRC) {
        if (receiveError == ETIMEDOUT)
            return true;
        error = lineFault(QString::fromLocal8Bit(modbus_strerror(receiveError)));
        return false;
    }
    // A reply from another station (0) or with a bad CRC (-1) comes without its length.
    const int length =
        n > 0 ? n : request.replyLength(QByteArrayView(reinterpret_cast<char*>(rsp), 3));
    gathered = QByteArray(reinterpret_cast<const char*>(rsp),
                          std::clamp(length, 3, MODBUS_RTU_MAX_ADU_LENGTH));
    return true;
}

// What comes meanwhile is not seen here; it is flushed.
int LibmodbusMaster::listenUntil(Clock::time_point until, QByteArray&) {
    const auto now = Clock::now();
    if (now < until)
        std::this_thread::sleep_for(until - now);
    modbus_flush(ctx_);
    return 0;
}

#endif
