#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVector>
#include <cstdint>
#include <variant>

// Turns a gathered reply into what the device panels show, by the kind of the
// last request. Values are found by position alone: the address, function code
// and byte count are not examined, so exception replies decode like any other.

// What came of one gathered reply, or of a request that got none.
//   Decoded:   a read reply that fits its request, shown in the fields
//   EchoOnly:  a reply that is only echoed (the echo of a write)
//   Exception: an exception reply of the module, named in the monitor
//   Mismatch:  a reply with a right CRC that does not fit the request
//   BadCrc:    a gathering whose CRC is wrong
//   Fragment:  a gathering too short to be a frame
//   NoReply:   nothing gathered within the reply time-out
enum class ReplyOutcome { Decoded, EchoOnly, Exception, Mismatch, BadCrc, Fragment, NoReply };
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

struct DecodeResult {
    // false: too short or wrong CRC; the reply is dropped, nothing shown or echoed
    bool accepted = false;
    // to apply in order
    QVector<DecodeAction> actions;
    // "接收: " CR LF hex when accepted (the window adds it while AllowMonitor is set)
    QString echo;
};

inline bool operator==(const SetText& a, const SetText& b) {
    return a.target == b.target && a.text == b.text;
}
inline bool operator==(const SelectPosition& a, const SelectPosition& b) {
    return a.target == b.target && a.position == b.position;
}

class ReplyDecoder {
public:
    // tempHighTicked: temp_High's state now, at decoding time, not at request time.
    DecodeResult process(const QByteArray& ReplyBytes, int32_t replyKind, bool tempHighTicked);

    // Scratch values, kept between replies: a short reply shows stale bytes.
    int16_t RawInt() const { return m_rawInt; }
    int32_t RawLong() const { return m_rawLong; }

private:
    int16_t m_rawInt = 0;
    int32_t m_rawLong = 0;
};

// Shown forms, always with '.' as separator.
QString TenthsText(int32_t v);      // 250 -> "25.0", -5 -> "-0.5"
QString HundredthsText(int32_t v);  // 2534 -> "25.34", -1 -> "-0.01"
QString PlainTenthsText(int32_t v); // 15 -> "1.5", -10 -> "-1", 0 -> "0", -3 -> "-0.3"
