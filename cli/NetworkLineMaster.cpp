#include "NetworkLineMaster.h"

#include "FrameCodec.h"
#include "MbapFrame.h"
#include "NetworkConnect.h"

#include <algorithm>

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int kMaxGathered = 260;

MasterError fault(const QString& detail) {
    MasterError e;
    e.kind = MasterError::LineFault;
    e.detail = detail;
    return e;
}

int msUntil(std::chrono::steady_clock::time_point t) {
    const auto left = duration_cast<milliseconds>(t - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<int64_t>(0, left));
}

} // namespace

std::unique_ptr<NetworkLineMaster>
NetworkLineMaster::open(const NetworkPortName& name, const LineConfig& line, OpenFailure* failure) {
    auto lock = std::make_unique<PortLock>();
    QString why;
    if (!lock->acquire(name.lockName(), &why)) {
        failure->kind = OpenFailure::InUse;
        failure->message = why;
        return nullptr;
    }
    NetworkFailure failed = NetworkFailure::None;
    QString detail;
    std::unique_ptr<QTcpSocket> socket = ConnectTcp(name, line.connectTimeoutMs, &failed, &detail);
    if (!socket) {
        failure->kind = failed == NetworkFailure::HostNotFound ? OpenFailure::NoSuchDevice
                                                               : OpenFailure::Refused;
        failure->message = NetworkFailureText(failed, line.connectTimeoutMs, detail);
        return nullptr;
    }
    return std::unique_ptr<NetworkLineMaster>(
        new NetworkLineMaster(std::move(socket), name, line, std::move(lock)));
}

NetworkLineMaster::NetworkLineMaster(std::unique_ptr<QTcpSocket> socket,
                                     const NetworkPortName& name, const LineConfig& line,
                                     std::unique_ptr<PortLock> lock)
    : socket_(std::move(socket)), name_(name), line_(line), lock_(std::move(lock)),
      lastTraffic_(Clock::now()) {}

NetworkLineMaster::~NetworkLineMaster() {
    socket_->abort();
    socket_.reset();
    lock_.reset(); // after the close: the next owner finds the gateway free
}

MasterResult<QVector<uint16_t>> NetworkLineMaster::readRegisters(uint16_t first, uint16_t count) {
    MasterResult<QVector<uint16_t>> result;
    if (count == 0 || count > 125) {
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

MasterError NetworkLineMaster::writeRegister(uint16_t reg, uint16_t value) {
    return transact(RegisterRequest::write(static_cast<uint8_t>(station_), reg, value)).error;
}

MasterReply NetworkLineMaster::transact(const RegisterRequest& request) {
    MasterReply reply;
    for (int attempt = 0; attempt <= line_.retries; ++attempt) {
        reply = exchange(request);
        if (!reply.error.noSoundReply())
            break;
    }
    return reply;
}

MasterReply NetworkLineMaster::exchange(const RegisterRequest& request) {
    const bool rtu = name_.kind == NetworkPortName::Kind::RtuOverTcp;
    MasterReply reply;
    if (rtu) {
        // The serial side's silent interval before a frame (3.5 characters);
        // what came meanwhile is no reply of ours. (Over Modbus TCP the
        // transaction id tells a late reply, and the stream is never cut.)
        reply.error = dropStray(msUntil(lastTraffic_ + microseconds(timing().quietUs())), nullptr);
        if (!reply.error.ok())
            return reply;
    }
    const uint16_t transaction = ++transaction_;
    const QByteArray out =
        rtu ? request.frame() : Mbap::Frame(transaction, request.station, request.pdu().mid(1));
    MasterError error;
    if (!send(out, error))
        return MasterReply{error, -1, {}};
    noteTraffic();
    const Clock::time_point deadline = Clock::now() + microseconds(request.lineTimeUs(timing())) +
                                       milliseconds(std::max(1, line_.timeoutMs));
    QByteArray gathered;
    const bool gatheredOk = rtu ? gatherRtu(request, deadline, gathered, error)
                                : gatherMbap(transaction, deadline, gathered, error);
    if (!gatheredOk)
        return MasterReply{error, -1, {}};
    reply = MasterReplyOf(request, gathered);
    if (rtu &&
        (reply.error.kind == MasterError::NoReply || reply.error.kind == MasterError::Incomplete)) {
        // A late reply, or the rest of a cut-off one, is nobody's answer.
        int late = 0;
        const MasterError lost =
            dropStray(lateReplyWaitMs_ >= 0 ? lateReplyWaitMs_ : line_.timeoutMs, &late);
        if (!lost.ok())
            return MasterReply{lost, -1, {}};
        if (late > 0)
            reply.error.detail += QStringLiteral("%1%2 bytes came after it and were dropped")
                                      .arg(reply.error.detail.isEmpty() ? "" : "; ")
                                      .arg(late);
    }
    if (reply.error.kind == MasterError::CrcError && ++crcErrorsInARow_ >= 2) {
        reply.error.kind = MasterError::Garbled;
        reply.error.detail =
            QStringLiteral("%1 replies in a row failed the CRC check; the last: %2")
                .arg(crcErrorsInARow_)
                .arg(reply.error.detail);
    } else if (reply.error.kind != MasterError::CrcError && reply.station >= 0) {
        crcErrorsInARow_ = 0;
    }
    if (reply.station >= 0)
        answeredBy_ = reply.station;
    return reply;
}

MasterError NetworkLineMaster::lost() const {
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError)
        return fault(QStringLiteral("connection lost"));
    return fault(QStringLiteral("connection lost (%1)").arg(socket_->errorString()));
}

bool NetworkLineMaster::send(const QByteArray& out, MasterError& error) {
    if (socket_->state() != QAbstractSocket::ConnectedState || socket_->write(out) != out.size()) {
        error = lost();
        return false;
    }
    // A request is a few bytes: it leaves at once unless the connection is gone.
    while (socket_->bytesToWrite() > 0) {
        if (!socket_->waitForBytesWritten(std::max(1, line_.timeoutMs))) {
            error = lost();
            return false;
        }
    }
    return true;
}

bool NetworkLineMaster::readSome(QByteArray& into, int waitMs, MasterError& error) {
    if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(waitMs)) {
        // Nothing within waitMs is no fault; a closed or reset connection is.
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            error = lost();
            return false;
        }
        return true;
    }
    const QByteArray came = socket_->readAll();
    if (!came.isEmpty()) {
        into.append(came);
        noteTraffic();
    }
    return true;
}

MasterError NetworkLineMaster::dropStray(int forMs, int* dropped) {
    MasterError error;
    const Clock::time_point until = Clock::now() + milliseconds(forMs);
    QByteArray stray = held_;
    held_.clear();
    do {
        if (!readSome(stray, msUntil(until), error))
            return error;
        if (stray.size() > 4096)
            stray.clear(); // only the count matters
    } while (Clock::now() < until);
    // What is already there goes too.
    if (!readSome(stray, 0, error))
        return error;
    if (dropped)
        *dropped = static_cast<int>(stray.size());
    return MasterError{};
}

bool NetworkLineMaster::gatherRtu(const RegisterRequest& request, Clock::time_point deadline,
                                  QByteArray& gathered, MasterError& error) {
    // Between the pieces of one reply: a few characters' time, and what the
    // network adds (a gateway sends what its line gave in pieces).
    const int gapMs = static_cast<int>(std::max<int64_t>(100, 4 * timing().characterUs() / 1000));
    const Clock::time_point hardEnd = deadline + milliseconds(std::max(1, line_.timeoutMs));
    for (;;) {
        const int announced = request.replyLength(gathered);
        if ((announced > 0 && gathered.size() >= announced) || gathered.size() >= kMaxGathered)
            break;
        const bool started = !gathered.isEmpty();
        if ((!started && Clock::now() >= deadline) || (started && Clock::now() >= hardEnd))
            break;
        const qsizetype before = gathered.size();
        if (!readSome(gathered, started ? std::min(gapMs, msUntil(hardEnd)) : msUntil(deadline),
                      error))
            return false;
        if (started && gathered.size() == before)
            break; // a gap ends it
    }
    // Bytes beyond what the reply announces stay for the quiet-line wait.
    const int announced = request.replyLength(gathered);
    if (announced > 0 && gathered.size() > announced) {
        held_ = gathered.mid(announced);
        gathered.truncate(announced);
    }
    return true;
}

bool NetworkLineMaster::gatherMbap(uint16_t transaction, Clock::time_point deadline,
                                   QByteArray& frame, MasterError& error) {
    QByteArray& bytes = held_;
    for (;;) {
        const int length = Mbap::FrameLength(bytes);
        if (length < 0) {
            error.kind = MasterError::BadReply;
            error.detail = QStringLiteral("no Modbus TCP header: %1").arg(GetHEXString(bytes));
            bytes.clear();
            return false;
        }
        if (length > 0 && bytes.size() >= length) {
            const Mbap::Header header = *Mbap::ReadHeader(bytes);
            const QByteArray adu = bytes.left(length);
            bytes.remove(0, length);
            if (header.transaction != transaction)
                continue; // a late reply to an earlier request
            // The unit id stands where the station byte of the RTU frame stood.
            frame = WithCrc(adu.mid(Mbap::kHeaderBytes - 1));
            return true;
        }
        if (Clock::now() >= deadline)
            return true;
        if (!readSome(bytes, msUntil(deadline), error))
            return false;
    }
}
