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
// lost port. The connection is locked among our programs like a device, and
// over rtu+tcp:// a late reply is waited out across programs as on a serial
// port, through the note beside the line's lock.
class NetworkLineMaster : public RetryingMaster {
public:
    static std::unique_ptr<NetworkLineMaster> open(const NetworkPortName& name,
                                                   const LineConfig& line, OpenFailure* failure);
    ~NetworkLineMaster() override;

protected:
    // rtu+tcp://: the serial side's silent interval before a frame (3.5
    // characters); what came meanwhile is no reply of ours. (Over Modbus TCP
    // the transaction id tells a late reply, and the stream is never cut.)
    MasterError awaitQuietLine() override;
    MasterError send(const RegisterRequest& request) override;
    bool gather(const RegisterRequest& request, Clock::time_point deadline, QByteArray& gathered,
                MasterError& error) override;
    int listenUntil(Clock::time_point until, QByteArray& heard) override;
    bool repliesNameTheirRequest() const override { return !rtu(); }

private:
    NetworkLineMaster(std::unique_ptr<QTcpSocket> socket, const NetworkPortName& name,
                      const LineConfig& line, std::unique_ptr<PortLock> lock);
    bool rtu() const { return name_.kind == NetworkPortName::Kind::RtuOverTcp; }
    MasterError lost() const;
    // Appends what comes within waitMs; false when the connection failed (error set).
    bool readSome(QByteArray& into, int waitMs, MasterError& error);
    // RTU bytes until the announced length, a gap, or the deadline with nothing.
    bool gatherRtu(const RegisterRequest& request, Clock::time_point deadline, QByteArray& gathered,
                   MasterError& error);
    // The reply of this transaction as the RTU frame it stands for; empty on none.
    bool gatherMbap(uint16_t transaction, Clock::time_point deadline, QByteArray& frame,
                    MasterError& error);
    void noteTraffic() { lastTraffic_ = Clock::now(); }

    std::unique_ptr<QTcpSocket> socket_; // connected, used through its blocking calls
    NetworkPortName name_;
    std::unique_ptr<PortLock> lock_;
    QByteArray held_; // bytes of the connection not yet judged
    uint16_t transaction_ = 0;
    Clock::time_point lastTraffic_{};
};
