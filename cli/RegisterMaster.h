#pragma once

#include "ReplyJudge.h"

#include <QByteArrayView>
#include <QString>
#include <QVector>
#include <cstdint>

// Why a request to the module came to nothing. Each kind is one exit status,
// whatever the station (ExitCodes.h).
struct MasterError {
    enum Kind {
        None,
        NoReply,    // nothing at all within the time-out
        Incomplete, // the start of a reply, then silence
        CrcError,   // a whole frame whose CRC is wrong
        Garbled,    // CRC errors again and again: another line speed or parity
        Exception,  // the module answered with an exception reply
        BadReply,   // a sound frame that does not fit the request
        LineBusy,   // the line never fell quiet, so nothing was sent
        LineFault,  // the line itself failed (device gone, write refused)
    };
    Kind kind = None;
    uint8_t exceptionCode = 0; // for Exception
    QString detail;            // what came (bytes, sizes), what did not fit, what failed

    bool ok() const { return kind == None; }
    // Nothing sound that fits the request came (neither a reply nor an
    // exception, and the line did not fail): the request is worth sending
    // again, and the program's status is "no reply".
    bool noSoundReply() const { return kind != None && kind != Exception && kind != LineFault; }
    // "no reply within 500 ms", "CRC error: ...", "exception 02 (illegal data
    // address) 非法数据地址", "reply does not fit: ..."
    QString describe(int timeoutMs) const;
    // The kind alone, for a table cell: "no reply", "CRC error", "exception 02", ...
    QString shortName() const;
};

// A gathered reply as the command line takes it: the judge's verdict as the
// error class and its detail text, with the answering station and a read's values.
struct MasterReply {
    MasterError error;           // None: the reply answers the request
    int station = -1;            // the station a sound frame that may answer came from
    QVector<uint16_t> registers; // a read's values
};
MasterReply MasterReplyOf(const RegisterRequest& request, QByteArrayView gathered);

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
    // The station the last sound reply came from: the request's, or for a
    // request to station 0 the one that answered it; -1 before any.
    virtual int answeredBy() const { return station(); }

    // After a request's time-out the line is listened to for a while, so that
    // a late reply is nobody's answer: one more time-out unless set here. A
    // scan, whose silent probes are most of its time, asks for less.
    virtual void setLateReplyWaitMs(int ms) { static_cast<void>(ms); }

    virtual MasterResult<QVector<uint16_t>> readRegisters(uint16_t first, uint16_t count) = 0;
    virtual MasterError writeRegister(uint16_t reg, uint16_t value) = 0;
};
