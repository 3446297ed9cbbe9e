#pragma once

#include "LineConfig.h"
#include "PortLock.h"
#include "RegisterRequest.h"
#include "RetryingMaster.h"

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
class LibmodbusMaster : public RetryingMaster {
public:
    static std::unique_ptr<LibmodbusMaster> open(const LineConfig& line, OpenFailure* failure);
    ~LibmodbusMaster() override;

    // The line time of a request and its longest reply at these settings, in
    // microseconds; the reply time-out is counted from its end.
    static int64_t lineTimeUs(const LineConfig& line, const RegisterRequest& request);

protected:
    // Waits until nothing has come for the silent interval; LineBusy when the
    // line does not fall quiet within a time-out.
    MasterError awaitQuietLine() override;
    MasterError send(const RegisterRequest& request) override;
    bool gather(const RegisterRequest& request, Clock::time_point deadline, QByteArray& gathered,
                MasterError& error) override;
    int listenUntil(Clock::time_point until, QByteArray& heard) override;

private:
    LibmodbusMaster(_modbus* ctx, const LineConfig& line, std::unique_ptr<PortLock> lock);
    // Up to max bytes appended, waiting at most waitUs for the first; 0 when
    // nothing came, -1 on a line fault (error set).
    int readSome(QByteArray& into, int max, int64_t waitUs, MasterError& error);
    std::chrono::microseconds byteGap() const;

    _modbus* ctx_;
    std::unique_ptr<PortLock> lock_;
    int fd_ = -1;
    Clock::time_point lastTraffic_{};
};
