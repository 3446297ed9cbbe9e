#pragma once

#include <QString>
#include <QVector>
#include <cstdint>

// Why a request to the module came to nothing.
struct MasterError {
    enum Kind {
        None,
        NoReply,   // nothing, or nothing whole and sound, within the time-out
        Exception, // the module answered with an exception reply
        BadReply,  // a sound frame that does not answer the request
        LineFault, // the line itself failed (device gone, write refused)
    };
    Kind kind = None;
    uint8_t exceptionCode = 0; // for Exception
    QString detail;            // for BadReply and LineFault

    bool ok() const { return kind == None; }
    // "no reply within 500 ms", "exception 02 非法数据地址", ...
    QString describe(int timeoutMs) const;
};

template <typename T> struct MasterResult {
    MasterError error;
    T value{};
    bool ok() const { return error.ok(); }
};

// A Modbus RTU master on one line, talking to one station at a time: read
// holding registers (03) and write a single register (06). The program puts
// libmodbus behind it; tests put a fake.
class RegisterMaster {
public:
    virtual ~RegisterMaster() = default;

    // Station 0..255; the module answers its own address and 0.
    virtual void setStation(int station) = 0;
    virtual int station() const = 0;
    virtual int timeoutMs() const = 0;

    virtual MasterResult<QVector<uint16_t>> readRegisters(uint16_t first, uint16_t count) = 0;
    virtual MasterError writeRegister(uint16_t reg, uint16_t value) = 0;
};
