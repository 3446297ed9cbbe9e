#include "LibmodbusMaster.h"

#include "SafeFile.h"

#include <QDateTime>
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
    master->devicePath_ = device;
    master->waitOutLateReplies();
    return master;
}

LibmodbusMaster::LibmodbusMaster(_modbus* ctx, const LineConfig& line,
                                 std::unique_ptr<PortLock> lock)
    : ctx_(ctx), line_(line), lock_(std::move(lock)), lastTraffic_(Clock::now()) {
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

// The note is the wall-clock time until which a late reply may come and the
// time-out of the program that left it, "UNTIL_MS TIMEOUT_MS".
void LibmodbusMaster::waitOutLateReplies() {
#ifndef Q_OS_WIN
    const QString note = PortLock::lateReplyNotePath(devicePath_);
    QByteArray text;
    if (!ReadRegularFile(note, 64, text).ok)
        return;
    QFile::remove(note); // this program holds the port now; it leaves its own
    const QList<QByteArray> fields = text.trimmed().split(' ');
    bool ok = false;
    const qint64 untilMs = fields.value(0).toLongLong(&ok);
    const int theirTimeoutMs = std::clamp(fields.value(1).toInt(), 1, 60000);
    const qint64 leftMs = untilMs - QDateTime::currentMSecsSinceEpoch();
    if (!ok || leftMs <= 0)
        return;
    // A clock set back far would make it wait for ever: a minute at most.
    discardUntil(Clock::now() + milliseconds(std::min<qint64>(leftMs, 60000)));
    // A reply later still would be taken for the first one's: the first is confirmed.
    unsureSince_ = Clock::now() - milliseconds(theirTimeoutMs);
#endif
}

void LibmodbusMaster::leaveLateReplyNote() const {
#ifndef Q_OS_WIN
    if (!unsureSince_ || devicePath_.isEmpty())
        return;
    // One more time-out from now, as a run waits after a time-out of its own.
    const qint64 untilMs = QDateTime::currentMSecsSinceEpoch() + std::max(1, line_.timeoutMs);
    ReplaceFile(PortLock::lateReplyNotePath(devicePath_),
                QByteArray::number(untilMs) + ' ' + QByteArray::number(line_.timeoutMs) + '\n');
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
    return std::min<microseconds>(gap, milliseconds(std::max(1, line_.timeoutMs)));
}

MasterResult<QVector<uint16_t>> LibmodbusMaster::readRegisters(uint16_t first, uint16_t count) {
    MasterResult<QVector<uint16_t>> result;
    if (count == 0 || count > MODBUS_MAX_READ_REGISTERS) {
        result.error.kind = MasterError::BadReply;
        result.error.detail = QStringLiteral("cannot read %1 registers").arg(count);
        return result;
    }
    const MasterReply reply =
        transact(RegisterRequest::read(static_cast<uint8_t>(station_), first, count));
    result.error = reply.error;
    if (reply.error.ok())
        result.value = reply.registers;
    return result;
}

MasterError LibmodbusMaster::writeRegister(uint16_t reg, uint16_t value) {
    return transact(RegisterRequest::write(static_cast<uint8_t>(station_), reg, value)).error;
}

MasterReply LibmodbusMaster::transact(const RegisterRequest& request) {
    MasterReply reply;
    for (int attempt = 0; attempt <= line_.retries; ++attempt) {
        reply = exchange(request);
        if (!reply.error.noSoundReply())
            break;
    }
    return reply;
}

MasterReply LibmodbusMaster::exchange(const RegisterRequest& request) {
    MasterReply reply;
    reply.error = awaitQuietLine();
    if (!reply.error.ok())
        return reply;
    const QByteArray pdu = request.pdu();
    if (modbus_send_raw_request(ctx_, reinterpret_cast<const uint8_t*>(pdu.constData()),
                                static_cast<int>(pdu.size())) < 0) {
        reply.error = lineFault(QString::fromLocal8Bit(modbus_strerror(errno)));
        return reply;
    }
    const Clock::time_point sent = Clock::now();
    const Clock::time_point deadline = sent + microseconds(lineTimeUs(line_, request)) +
                                       milliseconds(std::max(1, line_.timeoutMs));
    QByteArray gathered;
    MasterError fault;
    if (!gather(request, deadline, gathered, fault)) {
        reply.error = fault;
        return reply;
    }
    reply = MasterReplyOf(request, gathered);
    if (reply.error.kind == MasterError::NoReply || reply.error.kind == MasterError::Incomplete ||
        reply.error.kind == MasterError::BadReply)
        dropLateReply(reply, sent, deadline);
    else if (unsureSince_ && (reply.error.ok() || reply.error.kind == MasterError::Exception))
        confirmReply(reply, sent, gathered);
    countCrcErrors(request, reply);
    if (reply.station >= 0)
        answeredBy_ = reply.station;
    return reply;
}

void LibmodbusMaster::dropLateReply(MasterReply& reply, Clock::time_point sent,
                                    Clock::time_point deadline) {
    // Its own reply may still come, and take the place of the next one's.
    if (!unsureSince_)
        unsureSince_ = sent;
    // A reply that comes after its time-out, or the rest of a cut-off one,
    // is nobody's answer: it goes before the next request does.
    const int lateWaitMs = lateReplyWaitMs_ >= 0 ? lateReplyWaitMs_ : line_.timeoutMs;
    const int late =
        discardUntil(std::max(deadline, Clock::now()) + milliseconds(std::max(1, lateWaitMs)));
    if (late > 0) {
        const QString note = QStringLiteral("%1 bytes came after it and were dropped").arg(late);
        reply.error.detail =
            reply.error.detail.isEmpty() ? note : reply.error.detail + QStringLiteral("; ") + note;
    }
}

void LibmodbusMaster::confirmReply(MasterReply& reply, Clock::time_point sent,
                                   const QByteArray& frame) {
    // A late reply to the earlier request would have been taken for this
    // one's, and this one's own would follow it about as far behind as the
    // two requests were apart: listened for that long, and a time-out more.
    // (At most a time-out and the late wait apart: an older request's late
    // reply would have come in its own late wait.)
    const int lateWaitMs = lateReplyWaitMs_ >= 0 ? lateReplyWaitMs_ : line_.timeoutMs;
    const auto apart = std::min<Clock::duration>(
        sent - *unsureSince_, milliseconds(std::max(1, line_.timeoutMs) + lateWaitMs));
    QByteArray heard;
    listenUntil(Clock::now() + apart + milliseconds(std::max(1, line_.timeoutMs)), heard);
    if (heard.isEmpty() || heard == frame) {
        // Nothing more, or the same reply again (a retry's and its first
        // try's): the value is the one this request has.
        unsureSince_.reset();
        return;
    }
    unsureSince_ = sent;
    reply.error.kind = MasterError::BadReply;
    reply.error.detail = QStringLiteral("a second reply (%1 bytes) came after it: it may have "
                                        "answered an earlier request that had timed out")
                             .arg(heard.size());
    reply.registers.clear();
}

void LibmodbusMaster::countCrcErrors(const RegisterRequest& request, MasterReply& reply) {
    if (reply.error.kind == MasterError::CrcError) {
        // One damaged reply is noise; one after another is a line set up
        // differently from the module's.
        if (++crcErrorsInARow_ >= 2) {
            reply.error.kind = MasterError::Garbled;
            reply.error.detail = QStringLiteral("%1 replies in a row failed the CRC check; the "
                                                "last: %2")
                                     .arg(crcErrorsInARow_)
                                     .arg(reply.error.detail);
        }
    } else if (reply.station >= 0) {
        crcErrorsInARow_ = 0;
    }
    if (request.station == 0 &&
        (reply.error.kind == MasterError::CrcError || reply.error.kind == MasterError::Garbled))
        reply.error.detail += QStringLiteral("; every module on the line answers address 0, "
                                             "so two or more collide");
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
        Clock::now() + milliseconds(std::max(1, line_.timeoutMs)) + quiet;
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
                              .arg(line_.timeoutMs)
                              .arg(discarded);
            return busy;
        }
    }
}

bool LibmodbusMaster::gather(const RegisterRequest& request, Clock::time_point deadline,
                             QByteArray& gathered, MasterError& error) {
    // Bytes that keep coming end the gathering too, one more time-out on.
    const Clock::time_point hardEnd = deadline + milliseconds(std::max(1, line_.timeoutMs));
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

int LibmodbusMaster::discardUntil(Clock::time_point until) {
    QByteArray dropped;
    return listenUntil(until, dropped);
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
        if (now >= until + milliseconds(std::max(1, line_.timeoutMs)))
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

int LibmodbusMaster::discardUntil(Clock::time_point until) {
    QByteArray dropped;
    return listenUntil(until, dropped);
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
