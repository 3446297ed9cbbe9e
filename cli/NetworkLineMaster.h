#pragma once

#include "LibmodbusMaster.h"
#include "NetworkPortName.h"

#include <QByteArray>
#include <QTcpSocket>
#include <memory>

// The master on a line behind Ethernet, with the serial line's rules: one
// request at a time, the same reply judge (JudgeReply), retries, and no reply
// ever taken for the answer to a later request.
//
// rtu+tcp://: the RTU frames with their CRC go through the connection as they
// would go on the wire; the gateway's serial side runs at the line settings,
// which count for the line time. tcp://: each PDU goes with an MBAP header
// (unit id = the station, a new transaction id each time); a reply whose
// transaction id is not the request's is a late one and dropped. Its PDU is
// judged as the RTU frame it stands for.
//
// A lost connection is a line fault, so watch opens it again as it reopens a
// lost port. The connection is locked among our programs like a device.
class NetworkLineMaster : public RegisterMaster {
public:
    using Clock = std::chrono::steady_clock;

    static std::unique_ptr<NetworkLineMaster> open(const NetworkPortName& name,
                                                   const LineConfig& line, OpenFailure* failure);
    ~NetworkLineMaster() override;

    void setStation(int station) override { station_ = station; }
    int station() const override { return station_; }
    int timeoutMs() const override { return line_.timeoutMs; }
    int answeredBy() const override { return answeredBy_; }
    void setLateReplyWaitMs(int ms) override { lateReplyWaitMs_ = ms; }

    MasterResult<QVector<uint16_t>> readRegisters(uint16_t first, uint16_t count) override;
    MasterError writeRegister(uint16_t reg, uint16_t value) override;

private:
    NetworkLineMaster(std::unique_ptr<QTcpSocket> socket, const NetworkPortName& name,
                      const LineConfig& line, std::unique_ptr<PortLock> lock);
    MasterReply transact(const RegisterRequest& request);
    MasterReply exchange(const RegisterRequest& request);
    // The whole request onto the connection; false when it is gone (error set).
    bool send(const QByteArray& out, MasterError& error);
    MasterError lost() const;
    // Appends what comes within waitMs; false when the connection failed (error set).
    bool readSome(QByteArray& into, int waitMs, MasterError& error);
    // RTU bytes until the announced length, a gap, or the deadline with nothing.
    bool gatherRtu(const RegisterRequest& request, Clock::time_point deadline, QByteArray& gathered,
                   MasterError& error);
    // The reply of this transaction as the RTU frame it stands for; empty on none.
    bool gatherMbap(uint16_t transaction, Clock::time_point deadline, QByteArray& frame,
                    MasterError& error);
    // Drops what came between requests (and, after a time-out, for one more).
    MasterError dropStray(int forMs, int* dropped);
    void noteTraffic() { lastTraffic_ = Clock::now(); }
    LineTiming timing() const { return {line_.baud, line_.bitsPerByte()}; }

    std::unique_ptr<QTcpSocket> socket_; // connected, used through its blocking calls
    NetworkPortName name_;
    LineConfig line_;
    std::unique_ptr<PortLock> lock_;
    QByteArray held_; // bytes of the connection not yet judged (MBAP)
    int station_ = 1;
    int answeredBy_ = -1;
    int lateReplyWaitMs_ = -1;
    int crcErrorsInARow_ = 0;
    uint16_t transaction_ = 0;
    Clock::time_point lastTraffic_{};
};
