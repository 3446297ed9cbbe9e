#pragma once

#include "LineConfig.h"
#include "RegisterMaster.h"

#include <chrono>
#include <memory>

struct _modbus;

// Why a line could not be opened.
struct OpenFailure {
    enum Kind {
        None,
        NoSuchDevice,     // nothing at the path
        PermissionDenied, // the device exists but this user may not open it
        Refused,          // busy, not a serial device, or a setting it will not take
    };
    Kind kind = None;
    QString message;
};

// The RTU master on libmodbus: framing by the silent interval, the response
// time-out, CRC and exception replies are libmodbus's. libmodbus sends to
// stations 1..247 only and takes station 0 for a broadcast that gets no reply;
// the module answers 0 and has addresses up to 254, so requests to those
// stations are sent raw and their replies checked here.
class LibmodbusMaster : public RegisterMaster {
public:
    static std::unique_ptr<LibmodbusMaster> open(const LineConfig& line, OpenFailure* failure);
    ~LibmodbusMaster() override;

    void setStation(int station) override;
    int station() const override { return station_; }
    int timeoutMs() const override { return line_.timeoutMs; }
    const LineConfig& line() const { return line_; }

    MasterResult<QVector<uint16_t>> readRegisters(uint16_t first, uint16_t count) override;
    MasterError writeRegister(uint16_t reg, uint16_t value) override;

private:
    LibmodbusMaster(_modbus* ctx, const LineConfig& line);
    bool libmodbusAddresses() const { return station_ >= 1 && station_ <= 247; }
    MasterResult<QVector<uint16_t>> readOnce(uint16_t first, uint16_t count);
    MasterError writeOnce(uint16_t reg, uint16_t value);
    // Sends a request raw and takes the reply; checks length and CRC.
    MasterError rawExchange(const uint8_t* request, int length, QByteArray& reply);
    MasterError errorOfErrno(int error) const;
    // Keeps the silent interval between the end of a reply and the next request.
    void waitSilentInterval();
    void noteLineQuiet();

    _modbus* ctx_;
    LineConfig line_;
    int station_ = 1;
    std::chrono::steady_clock::time_point lastTraffic_{};
};
