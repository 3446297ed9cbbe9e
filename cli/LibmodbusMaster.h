#pragma once

#include "LineConfig.h"
#include "PortLock.h"
#include "RegisterMaster.h"
#include "RegisterRequest.h"

#include <chrono>
#include <memory>
#include <optional>

struct _modbus;

// Why a line could not be opened. message never names the device: the caller
// puts the port in front once.
struct OpenFailure {
    enum Kind {
        None,
        NoSuchDevice,     // nothing at the path
        PermissionDenied, // the device exists but this user may not open it
        InUse,            // another program holds it (its lock file or exclusive open)
        Refused,          // not a serial device, or a setting it will not take
    };
    Kind kind = None;
    QString message;
};

// The RTU master: libmodbus opens and sets up the line and sends each request
// with its CRC; the reply is gathered and judged by the request model's judge (JudgeReply), the
// same way for every station 0..255 (libmodbus itself serves 1..247 and takes 0 for a broadcast
// without reply, while the module answers 0 and has addresses up to 254).
//
// No reply is ever taken for the answer to a later request: before each
// request the line must have been quiet for a silent interval (what came
// meanwhile is discarded), after a time-out or a cut-off reply it is listened
// to for one more time-out and what comes is discarded, and a reply counts
// only when it fits the request.
class LibmodbusMaster : public RegisterMaster {
public:
    using Clock = std::chrono::steady_clock;

    static std::unique_ptr<LibmodbusMaster> open(const LineConfig& line, OpenFailure* failure);
    ~LibmodbusMaster() override;

    void setStation(int station) override { station_ = station; }
    int station() const override { return station_; }
    int timeoutMs() const override { return line_.timeoutMs; }
    int answeredBy() const override { return answeredBy_; }
    void setLateReplyWaitMs(int ms) override { lateReplyWaitMs_ = ms; }
    const LineConfig& line() const { return line_; }

    MasterResult<QVector<uint16_t>> readRegisters(uint16_t first, uint16_t count) override;
    MasterError writeRegister(uint16_t reg, uint16_t value) override;

    // The line time of a request and its longest reply at these settings, in
    // microseconds; the reply time-out is counted from its end.
    static int64_t lineTimeUs(const LineConfig& line, const RegisterRequest& request);

private:
    LibmodbusMaster(_modbus* ctx, const LineConfig& line, std::unique_ptr<PortLock> lock);
    // One request with its retries.
    MasterReply transact(const RegisterRequest& request);
    MasterReply exchange(const RegisterRequest& request);
    // Waits until nothing has come for the silent interval; LineBusy when the
    // line does not fall quiet within a time-out.
    MasterError awaitQuietLine();
    // Gathers the reply until it is whole, a gap ends it, or the deadline
    // passes with nothing; false on a line fault (error set).
    bool gather(const RegisterRequest& request, Clock::time_point deadline, QByteArray& gathered,
                MasterError& error);
    // Reads and drops what comes until the time; the number of bytes dropped.
    int discardUntil(Clock::time_point until);
    // The same, keeping what came in heard; the number of bytes.
    int listenUntil(Clock::time_point until, QByteArray& heard);
    // After a time-out, a cut-off reply or one that does not fit: its own
    // reply may still come, so the line is listened to for one more
    // time-out and what comes is dropped; the run is unsure from then on.
    void dropLateReply(MasterReply& reply, Clock::time_point sent, Clock::time_point deadline);
    // A sound reply while unsure: taken only when no second reply follows
    // it (or the same one again); else it fails as not the request's own.
    void confirmReply(MasterReply& reply, Clock::time_point sent, const QByteArray& frame);
    void countCrcErrors(const RegisterRequest& request, MasterReply& reply);
    // Across programs: one that ends unsure leaves a note beside the port's
    // lock (PortLock::lateReplyNotePath); the next waits it out, dropping
    // what comes, before its first request.
    void waitOutLateReplies();
    void leaveLateReplyNote() const;
    // Up to max bytes appended, waiting at most waitUs for the first; 0 when
    // nothing came, -1 on a line fault (error set).
    int readSome(QByteArray& into, int max, int64_t waitUs, MasterError& error);
    LineTiming timing() const { return {line_.baud, line_.bitsPerByte()}; }
    std::chrono::microseconds byteGap() const;

    _modbus* ctx_;
    LineConfig line_;
    std::unique_ptr<PortLock> lock_;
    int lateReplyWaitMs_ = -1; // -1: one more time-out
    int fd_ = -1;
    int station_ = 1;
    int answeredBy_ = -1;
    int crcErrorsInARow_ = 0;
    QString devicePath_; // canonical, for the late-reply note
    // When the earliest request was sent whose late reply may still come.
    std::optional<Clock::time_point> unsureSince_;
    Clock::time_point lastTraffic_{};
};
