#pragma once

#include "ReplyJudge.h"
#include "Requests.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVector>
#include <cstdint>
#include <variant>

// Turns a gathered reply into what the device panels show, by what the last
// request asked for. Only a reply that fits that request is decoded: an
// exception reply, a reply of another function, byte count or length, a wrong
// CRC or a fragment is echoed with a line that says so, and fills nothing.

// What came of one gathered reply, or of a request that got none.
//   Decoded:   a read reply that fits its request, shown in the fields
//   EchoOnly:  a reply that is only echoed (the echo of a write)
//   Exception: an exception reply of the module, named in the monitor
//   Mismatch:  a reply with a right CRC that does not fit the request
//   BadCrc:    a gathering whose CRC is wrong
//   Fragment:  a gathering too short to be a frame
//   NoReply:   nothing gathered within the reply time-out
//   OtherStation: a sound reply from a station that was not asked (only
//              when the request's station is judged)
enum class ReplyOutcome {
    Decoded,
    EchoOnly,
    Exception,
    Mismatch,
    BadCrc,
    Fragment,
    NoReply,
    OtherStation
};
Q_DECLARE_METATYPE(ReplyOutcome)

// The controls a reply can fill.
enum class Target {
    FhGPRSaddr,
    RandomId,
    TmUserRevise,
    DeviceTemp,
    PT_T1,
    PT_T2,
    PT_T3,
    PT_T4,
    PT_T5,
    PT_T6,
    Bt,
    UsartStop,
    UsartPS,
    InType,
};

// objectName of the control: "fhGPRSaddr", "random_ID", "TM_User_revise",
// "device_Temp", "PT_T1".."PT_T6", "bt", "usart_stop", "usart_PS", "IN_Type".
QString TargetObjectName(Target target);

struct SetText {
    Target target;
    QString text;
};

// position is always within the list (out-of-range selections are not emitted).
struct SelectPosition {
    Target target;
    int32_t position;
};

using DecodeAction = std::variant<SetText, SelectPosition>;

// A temperature as the reply carried it, before it became a field's text: the
// register value in tenths or hundredths of a degree, or the sensor's error
// value. For whoever needs the number itself rather than what a field shows.
struct TemperatureReading {
    Target target = Target::PT_T1;
    int32_t raw = 0;
    uint8_t decimals = 1; // 1: tenths of a degree, 2: hundredths
    bool broken = false;  // the error value; its field shows BrokenSensorText()

    double degrees() const { return decimals == 2 ? raw / 100.0 : raw / 10.0; }
};

struct DecodeResult {
    ReplyOutcome outcome = ReplyOutcome::Fragment;
    // to apply in order; empty unless Decoded
    QVector<DecodeAction> actions;
    // The temperatures among those actions, typed, in the same order
    QVector<TemperatureReading> temperatures;
    // The reply's bytes for the monitor: "接收: ", "接收(校验错误): " or
    // "接收(不完整): ", CR LF, hex (the window adds it while AllowMonitor is set)
    QString echo;
    // The line after the echo naming an exception or what does not fit; else empty
    QString notice;
    // The station a frame with a right CRC came from; -1 for none
    int answeringStation = -1;
};

inline bool operator==(const SetText& a, const SetText& b) {
    return a.target == b.target && a.text == b.text;
}
inline bool operator==(const SelectPosition& a, const SelectPosition& b) {
    return a.target == b.target && a.position == b.position;
}

class ReplyDecoder {
public:
    // ReplyBytes: one gathering (at least one byte). expected: what the request
    // that was sent last asked for; its kind and resolution decide the decoding.
    // The station is not judged: any station's reply is taken.
    DecodeResult process(const QByteArray& ReplyBytes, const ReplyExpectation& expected);
    // Judged against the request that was sent (asked): a reply from a
    // station that may not answer it is OtherStation, a write's echo must
    // name its register and value. Kind and resolution come from expected.
    DecodeResult process(const QByteArray& ReplyBytes, const ReplyExpectation& expected,
                         const RegisterRequest& asked);

    // Scratch values, kept between replies; written only by replies that decode.
    int16_t RawInt() const { return m_rawInt; }
    int32_t RawLong() const { return m_rawLong; }

private:
    DecodeResult judged(const QByteArray& ReplyBytes, const ReplyExpectation& expected,
                        const RegisterRequest& asked, const ReplyRules& rules);
    // Fills actions from a reply that fits; false when its kind shows nothing.
    bool decode(const QByteArray& ReplyBytes, const ReplyExpectation& expected,
                DecodeResult& result);

    int16_t m_rawInt = 0;
    int32_t m_rawLong = 0;
};
