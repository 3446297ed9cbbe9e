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
    if (!lock->acquireFile(name.lockName(), &why)) {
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
    std::unique_ptr<NetworkLineMaster> master(
        new NetworkLineMaster(std::move(socket), name, line, std::move(lock)));
    // A device server hands what its serial side gave between two connections
    // to the next one: a late reply to the program before comes here.
    master->waitOutLateReplies(PortLock::lateReplyNotePath(name.lockName()));
    return master;
}

NetworkLineMaster::NetworkLineMaster(std::unique_ptr<QTcpSocket> socket,
                                     const NetworkPortName& name, const LineConfig& line,
                                     std::unique_ptr<PortLock> lock)
    : RetryingMaster(line), socket_(std::move(socket)), name_(name), lock_(std::move(lock)),
      lastTraffic_(Clock::now()) {}

NetworkLineMaster::~NetworkLineMaster() {
    leaveLateReplyNote();
    socket_->abort();
    socket_.reset();
    lock_.reset(); // after the close: the next owner finds the gateway free
}

MasterError NetworkLineMaster::awaitQuietLine() {
    if (!rtu())
        return MasterError{};
    QByteArray stray;
    listenUntil(lastTraffic_ + microseconds(timing().quietUs()), stray);
    // A connection lost meanwhile is told by the request's own send.
    return MasterError{};
}

MasterError NetworkLineMaster::send(const RegisterRequest& request) {
    const QByteArray out = rtu()
                               ? request.frame()
                               : Mbap::Frame(++transaction_, request.station, request.pdu().mid(1));
    if (socket_->state() != QAbstractSocket::ConnectedState || socket_->write(out) != out.size())
        return lost();
    // A request is a few bytes: it leaves at once unless the connection is gone.
    while (socket_->bytesToWrite() > 0) {
        if (!socket_->waitForBytesWritten(std::max(1, line().timeoutMs)))
            return lost();
    }
    noteTraffic();
    return MasterError{};
}

bool NetworkLineMaster::gather(const RegisterRequest& request, Clock::time_point deadline,
                               QByteArray& gathered, MasterError& error) {
    return rtu() ? gatherRtu(request, deadline, gathered, error)
                 : gatherMbap(transaction_, deadline, gathered, error);
}

int NetworkLineMaster::listenUntil(Clock::time_point until, QByteArray& heard) {
    // Bytes behind the last reply came first.
    const qsizetype before = heard.size();
    heard += held_;
    held_.clear();
    MasterError error;
    do {
        if (!readSome(heard, msUntil(until), error))
            break;
    } while (Clock::now() < until);
    // What is already there goes too.
    readSome(heard, 0, error);
    return static_cast<int>(heard.size() - before);
}

MasterError NetworkLineMaster::lost() const {
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError)
        return fault(QStringLiteral("connection lost"));
    return fault(QStringLiteral("connection lost (%1)").arg(socket_->errorString()));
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

bool NetworkLineMaster::gatherRtu(const RegisterRequest& request, Clock::time_point deadline,
                                  QByteArray& gathered, MasterError& error) {
    // Between the pieces of one reply: a few characters' time, and what the
    // network adds (a gateway sends what its line gave in pieces).
    const int gapMs = static_cast<int>(std::max<int64_t>(100, 4 * timing().characterUs() / 1000));
    const Clock::time_point hardEnd = deadline + milliseconds(std::max(1, line().timeoutMs));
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
