#pragma once

#include "LateReplyNote.h"
#include "LineConfig.h"
#include "RegisterMaster.h"
#include "RegisterRequest.h"

#include <chrono>
#include <optional>

// The rules of a master on an RTU line, whatever carries its bytes: one
// request at a time with its retries, the reply judged by the request model's
// judge, and no reply ever taken for the answer to a later request. After a
// time-out, a cut-off reply or one that does not fit, the line is listened to
// for one more time-out and what comes is dropped; from then on the master is
// unsure, and a sound reply counts only when no second one follows it. CRC
// errors one after another name a line set up differently from the module's.
//
// Across programs the same holds through a note beside the line's lock
// (LateReplyNote): a master that ends unsure leaves one, and the next master
// on the line waits it out, dropping what comes, before its first request.
//
// A master puts its own transport behind the hooks: the quiet line before a
// request, the request's bytes, gathering the reply and listening afterwards.
class RetryingMaster : public RegisterMaster {
public:
    using Clock = std::chrono::steady_clock;

    void setStation(int station) override { station_ = station; }
    int station() const override { return station_; }
    int timeoutMs() const override { return line_.timeoutMs; }
    int answeredBy() const override { return answeredBy_; }
    void setLateReplyWaitMs(int ms) override { lateReplyWaitMs_ = ms; }
    const LineConfig& line() const { return line_; }

    MasterResult<QVector<uint16_t>> readRegisters(uint16_t first, uint16_t count) override;
    MasterError writeRegister(uint16_t reg, uint16_t value) override;

protected:
    explicit RetryingMaster(const LineConfig& line) : line_(line) {}

    // Waits until the line has been quiet for the silent interval, dropping
    // what came; an error when it does not fall quiet or fails.
    virtual MasterError awaitQuietLine() = 0;
    virtual MasterError send(const RegisterRequest& request) = 0;
    // Gathers the reply until it is whole, a gap ends it, or the deadline
    // passes with nothing; false on a line fault (error set).
    virtual bool gather(const RegisterRequest& request, Clock::time_point deadline,
                        QByteArray& gathered, MasterError& error) = 0;
    // Keeps what comes until the time in heard; the number of bytes.
    virtual int listenUntil(Clock::time_point until, QByteArray& heard) = 0;
    // True where each reply names the request it answers (a Modbus TCP
    // transaction id): a late one is told apart, so no wait is needed for it.
    virtual bool repliesNameTheirRequest() const { return false; }

    int discardUntil(Clock::time_point until);
    LineTiming timing() const { return {line_.baud, line_.bitsPerByte()}; }
    // Once the line is open: waits out the note a program before this one
    // left at path, and keeps the path for this master's own note.
    void waitOutLateReplies(const QString& notePath);
    // From the master's destructor, while it still holds the line: the note,
    // when a late reply may still come.
    void leaveLateReplyNote() const;

private:
    MasterReply transact(const RegisterRequest& request);
    MasterReply exchange(const RegisterRequest& request);
    void dropLateReply(MasterReply& reply, Clock::time_point sent, Clock::time_point deadline);
    void confirmReply(MasterReply& reply, Clock::time_point sent, const QByteArray& frame);
    void countCrcErrors(const RegisterRequest& request, MasterReply& reply);
    int lateWaitMs() const { return lateReplyWaitMs_ >= 0 ? lateReplyWaitMs_ : line_.timeoutMs; }

    LineConfig line_;
    int station_ = 1;
    int answeredBy_ = -1;
    int lateReplyWaitMs_ = -1; // -1: one more time-out
    int crcErrorsInARow_ = 0;
    std::optional<LateReplyNote> note_;
    // When the earliest request was sent whose late reply may still come.
    std::optional<Clock::time_point> unsureSince_;
};
