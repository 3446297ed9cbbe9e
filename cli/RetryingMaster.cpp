#include "RetryingMaster.h"

#include <algorithm>

using std::chrono::microseconds;
using std::chrono::milliseconds;

MasterResult<QVector<uint16_t>> RetryingMaster::readRegisters(uint16_t first, uint16_t count) {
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

MasterError RetryingMaster::writeRegister(uint16_t reg, uint16_t value) {
    return transact(RegisterRequest::write(static_cast<uint8_t>(station_), reg, value)).error;
}

MasterReply RetryingMaster::transact(const RegisterRequest& request) {
    MasterReply reply;
    for (int attempt = 0; attempt <= line_.retries; ++attempt) {
        reply = exchange(request);
        if (!reply.error.noSoundReply())
            break;
    }
    return reply;
}

MasterReply RetryingMaster::exchange(const RegisterRequest& request) {
    MasterReply reply;
    reply.error = awaitQuietLine();
    if (!reply.error.ok())
        return reply;
    reply.error = send(request);
    if (!reply.error.ok())
        return reply;
    const Clock::time_point sent = Clock::now();
    const Clock::time_point deadline = sent + microseconds(request.lineTimeUs(timing())) +
                                       milliseconds(std::max(1, line_.timeoutMs));
    QByteArray gathered;
    MasterError fault;
    if (!gather(request, deadline, gathered, fault)) {
        reply.error = fault;
        return reply;
    }
    reply = MasterReplyOf(request, gathered);
    if (!repliesNameTheirRequest()) {
        if (reply.error.kind == MasterError::NoReply ||
            reply.error.kind == MasterError::Incomplete ||
            reply.error.kind == MasterError::BadReply)
            dropLateReply(reply, sent, deadline);
        else if (unsureSince_ && (reply.error.ok() || reply.error.kind == MasterError::Exception))
            confirmReply(reply, sent, gathered);
    }
    countCrcErrors(request, reply);
    if (reply.station >= 0)
        answeredBy_ = reply.station;
    return reply;
}

void RetryingMaster::dropLateReply(MasterReply& reply, Clock::time_point sent,
                                   Clock::time_point deadline) {
    // Its own reply may still come, and take the place of the next one's.
    if (!unsureSince_)
        unsureSince_ = sent;
    // A reply that comes after its time-out, or the rest of a cut-off one,
    // is nobody's answer: it goes before the next request does.
    const int late =
        discardUntil(std::max(deadline, Clock::now()) + milliseconds(std::max(1, lateWaitMs())));
    if (late > 0) {
        const QString note = QStringLiteral("%1 bytes came after it and were dropped").arg(late);
        reply.error.detail =
            reply.error.detail.isEmpty() ? note : reply.error.detail + QStringLiteral("; ") + note;
    }
}

void RetryingMaster::confirmReply(MasterReply& reply, Clock::time_point sent,
                                  const QByteArray& frame) {
    // A late reply to the earlier request would have been taken for this
    // one's, and this one's own would follow it about as far behind as the
    // two requests were apart: listened for that long, and a time-out more.
    // (At most a time-out and the late wait apart: an older request's late
    // reply would have come in its own late wait.)
    const auto apart = std::min<Clock::duration>(
        sent - *unsureSince_, milliseconds(std::max(1, line_.timeoutMs) + lateWaitMs()));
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

void RetryingMaster::countCrcErrors(const RegisterRequest& request, MasterReply& reply) {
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

void RetryingMaster::waitOutLateReplies(const QString& notePath) {
    // Where each reply names its request a late one is told apart anyway.
    if (repliesNameTheirRequest())
        return;
    note_.emplace(notePath);
    const std::optional<LateReplyNote::Wait> wait = note_->take();
    if (!wait)
        return;
    discardUntil(Clock::now() + wait->left);
    // A reply later still would be taken for the first one's: the first is confirmed.
    unsureSince_ = Clock::now() - milliseconds(wait->theirTimeoutMs);
}

void RetryingMaster::leaveLateReplyNote() const {
    if (note_ && unsureSince_)
        note_->leave(line_.timeoutMs);
}

int RetryingMaster::discardUntil(Clock::time_point until) {
    QByteArray dropped;
    return listenUntil(until, dropped);
}
