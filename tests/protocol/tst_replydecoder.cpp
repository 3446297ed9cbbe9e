/*
 * Feeds Modbus reply frames, whole and damaged, to ReplyDecoder::process together with what the
 * request expects, and compares the outcome, the actions meant for the window, the monitor echo
 * and the notice. Most expectations come from the Requests builders, so builders and decoder are
 * tested against each other. Rows hold the bytes as hex text; HexBytes turns them into a frame,
 * and describe() turns the resulting actions back into short strings. Tests that decode make their
 * own decoder, so rows share no state; where earlier replies matter, one test body sends them all.
 * Exception names and number formatting are called directly, without a decoder.
 */
#include "HexBytes.h"
#include "ModbusException.h"
#include "Registers.h"
#include "ReplyDecoder.h"
#include "Requests.h"
#include "ValueTexts.h"

#include <QtTest>

// addColumn and QFETCH find a column's type through Qt's metatype system, which needs this for a
// type of our own. The macro specialises a Qt template, so it has to stay at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(ReplyExpectation)

namespace {

// "PT_T1=25.0" for a text, "bt#8" for a selection: a readable trace of what the
// window would be told to do, in order.
QStringList describe(const QVector<DecodeAction>& actions) {
    // Entries keep the order of the actions, so comparing the lists also checks the order in which
    // the window would be filled. An action that is neither of the two types handled here leaves
    // no trace; a new alternative in DecodeAction needs a branch before these tests can notice it.
    QStringList out;
    for (const DecodeAction& action : actions) {
        if (const auto* t = std::get_if<SetText>(&action))
            out << TargetObjectName(t->target) + QLatin1Char('=') + t->text;
        else if (const auto* s = std::get_if<SelectPosition>(&action))
            out << TargetObjectName(s->target) + QLatin1Char('#') + QString::number(s->position);
    }
    return out;
}

// What the panels' requests expect, from the request builders (station 1, CH1
// where a channel is needed).
ReplyExpectation readTemp() {
    // One 16-bit register is expected, so a fitting reply has 7 bytes: address, function, byte
    // count, two data bytes and two CRC bytes.
    return Requests::readDeviceTemp(1).expects;
}
// Channels count from 0 here but from 1 in the target names: ch 2 fills PT_T3. With high set the
// value is a 32-bit number in hundredths (4 data bytes), otherwise a 16-bit number in tenths (2
// data bytes).
ReplyExpectation readCh(int ch, bool high) {
    return Requests::readChannel(1, ch, high).expects;
}
// Six values in one reply: 12 data bytes in tenths, 24 in hundredths when high is set.
ReplyExpectation readAll(bool high) {
    return Requests::readAllChannels(1, high).expects;
}
// Stands for any write: its fitting reply is the echo 01 06 00 1F 00 05 78 0F, which carries
// function 06 and no value to show.
ReplyExpectation aWrite() {
    return Requests::writeBaud(1, 5).expects;
}

} // namespace

// Needed for the rows of judgedAgainstTheRequestSent, which carry the whole Request because both
// its expects and its asked parts go to process().
Q_DECLARE_METATYPE(Request)

class TestReplyDecoder : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs slots by name: X_data fills a table, then X runs once for each of its rows. A
    // renamed slot must keep its partner's name in step, or the test runs without its data.
    void decode_data();
    void decode();
    void temperaturesAreTyped_data();
    void temperaturesAreTyped();
    void exceptionReply_data();
    void exceptionReply();
    void replyThatDoesNotFit_data();
    void replyThatDoesNotFit();
    void changedByteIsBadCrc_data();
    void changedByteIsBadCrc();
    void fragmentsAndShortGatherings_data();
    void fragmentsAndShortGatherings();
    void scratchValuesOnlyFromDecodedReplies();
    void sameRequestDecodesEveryReply();
    void exceptionNames_data();
    void exceptionNames();
    void shownForms_data();
    void shownForms();
    void judgedAgainstTheRequestSent_data();
    void judgedAgainstTheRequestSent();
};

// Replies taken from the worked examples; the others' CRCs computed with an
// independent CRC-16/MODBUS (python).
void TestReplyDecoder::decode_data() {
    // QFETCH looks a column up by this name and checks its type, so both must agree with decode();
    // each row has to stream its values in this order.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<ReplyExpectation>("request");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("expected");

    // The outcome travels as an int, so the enum needs no metatype declaration of its own;
    // decode() casts the result the same way before comparing.
    const int decoded = int(ReplyOutcome::Decoded);
    const int echoOnly = int(ReplyOutcome::EchoOnly);
    using namespace Requests;
    // module temperature, tenths and the error marker
    QTest::newRow("temp 25.0") << "01 03 02 00 FA 38 07" << readTemp() << decoded
                               << QStringList{"device_Temp=25.0"};
    // F800 is -2048 as a signed 16-bit number, the value that marks a broken reading. It must
    // become the error text and not -204.8.
    QTest::newRow("temp error") << "01 03 02 F8 00 FB 84" << readTemp() << decoded
                                << QStringList{"device_Temp=错误"};
    // FFFB is -5 in two's complement, hence -0.5. The whole part of -5/10 is 0, so the sign has to
    // survive separately from it.
    QTest::newRow("temp -0.5") << "01 03 02 FF FB B8 37" << readTemp() << decoded
                               << QStringList{"device_Temp=-0.5"};
    // The two ends of the signed 16-bit range, 32767 here and -32768 in the next row, are ordinary
    // temperatures; the error marker is a single value, not a range.
    QTest::newRow("temp max") << "01 03 02 7F FF D8 34" << readTemp() << decoded
                              << QStringList{"device_Temp=3276.7"};
    QTest::newRow("temp min") << "01 03 02 80 00 D9 84" << readTemp() << decoded
                              << QStringList{"device_Temp=-3276.8"};
    // single channels, in the resolution of the request
    QTest::newRow("CH1 0.01 25.34")
        << "01 03 04 00 00 09 E6 7D E9" << readCh(0, true) << decoded << QStringList{"PT_T1=25.34"};
    // All 32 bits have to be taken as one signed number: FFFFFFFF is -1, shown as -0.01.
    QTest::newRow("CH1 0.01 -0.01")
        << "01 03 04 FF FF FF FF FB A7" << readCh(0, true) << decoded << QStringList{"PT_T1=-0.01"};
    // The marker in hundredths is FFFFB000, which is -20480, ten times the -2048 used in tenths.
    QTest::newRow("CH1 0.01 error")
        << "01 03 04 FF FF B0 00 8F D7" << readCh(0, true) << decoded << QStringList{"PT_T1=错误"};
    QTest::newRow("CH1 0.1") << "01 03 02 00 FA 38 07" << readCh(0, false) << decoded
                             << QStringList{"PT_T1=25.0"};
    // Same bytes as for CH1: the reply does not say which channel it belongs to, so the target can
    // come from the request alone.
    QTest::newRow("CH3 0.1") << "01 03 02 00 FA 38 07" << readCh(2, false) << decoded
                             << QStringList{"PT_T3=25.0"};
    QTest::newRow("CH5 0.1 error")
        << "01 03 02 F8 00 FB 84" << readCh(4, false) << decoded << QStringList{"PT_T5=错误"};
    QTest::newRow("CH6 0.01") << "01 03 04 00 00 09 E6 7D E9" << readCh(5, true) << decoded
                              << QStringList{"PT_T6=25.34"};
    // all six channels
    QTest::newRow("all 0.1") << "01 03 0C 00 FA 00 FB FF FB F8 00 00 00 01 2C D6 A1"
                             << readAll(false) << decoded
                             << QStringList{"PT_T1=25.0", "PT_T2=25.1", "PT_T3=-0.5",
                                            "PT_T4=错误", "PT_T5=0.0",  "PT_T6=30.0"};
    // High word first: 00 00 09 C4 is 2500, shown as 25.00, and 00 00 75 30 is 30000, shown as
    // 300.00. A broken CH4 gives its own error text and does not stop CH5 and CH6 from being
    // filled.
    QTest::newRow("all 0.01") << "01 03 18 00 00 09 C4 00 00 09 C5 FF FF FF FB FF FF B0 00 "
                                 "00 00 00 00 00 00 75 30 6F 01"
                              << readAll(true) << decoded
                              << QStringList{"PT_T1=25.00", "PT_T2=25.01", "PT_T3=-0.05",
                                             "PT_T4=错误",  "PT_T5=0.00",  "PT_T6=300.00"};
    // identity, offset, station address
    QTest::newRow("ID 4660") << "01 03 02 12 34 B5 33" << readDeviceId(1).expects << decoded
                             << QStringList{"random_ID=4660"};
    // The ID is read as unsigned, unlike the temperatures: FFFF must give 65535 and not -1.
    QTest::newRow("ID unsigned") << "01 03 02 FF FF B9 F4" << readDeviceId(1).expects << decoded
                                 << QStringList{"random_ID=65535"};
    // FFF6 is -10 tenths. An offset drops a zero decimal, so it shows as -1, where a temperature
    // would show -1.0.
    QTest::newRow("offset -1") << "01 03 02 FF F6 79 F2" << readOffset(1, 0).expects << decoded
                               << QStringList{"TM_User_revise=-1"};
    QTest::newRow("offset 0.5") << "01 03 02 00 05 78 47" << readOffset(1, 0).expects << decoded
                                << QStringList{"TM_User_revise=0.5"};
    QTest::newRow("offset 0") << "01 03 02 00 00 B8 44" << readOffset(1, 0).expects << decoded
                              << QStringList{"TM_User_revise=0"};
    // The same bytes as "temp error", but an offset knows no marker, so the number itself is
    // shown.
    QTest::newRow("offset -2048 has no error value")
        << "01 03 02 F8 00 FB 84" << readOffset(1, 0).expects << decoded
        << QStringList{"TM_User_revise=-204.8"};
    // 012C is 300, but just the low byte 2C counts, which gives 44.
    QTest::newRow("station addr low byte") << "01 03 02 01 2C B8 09" << readStationAddr(1).expects
                                           << decoded << QStringList{"fhGPRSaddr=44"};
    // The module answers a request to address 0 with its own address.
    QTest::newRow("reply from station 7 to station 0")
        << "07 03 02 00 FA B0 07" << Requests::readDeviceTemp(0).expects << decoded
        << QStringList{"device_Temp=25.0"};
    // list positions
    QTest::newRow("type K") << "01 03 02 00 10 B9 88" << readInputType(1, 0).expects << decoded
                            << QStringList{"IN_Type#11"};
    // A code that the type table does not hold falls back to position 0, so the reply still moves
    // the selection.
    QTest::newRow("type outside table") << "01 03 02 00 0B F9 83" << readInputType(1, 0).expects
                                        << decoded << QStringList{"IN_Type#0"};
    // The code is passed on as the position without a lookup, unlike the input type, where code 16
    // gives position 11.
    QTest::newRow("baud code 8 as decoded")
        << "01 03 02 00 08 B9 82" << readBaud(1).expects << decoded << QStringList{"bt#8"};
    // A stop bit code past the end of the list gives no action at all, yet the outcome stays
    // Decoded: the frame itself was right, so there is nothing to report in a notice.
    QTest::newRow("stop bits beyond list")
        << "01 03 02 00 03 F8 45" << readStopBits(1).expects << decoded << QStringList{};
    QTest::newRow("parity ODD") << "01 03 02 00 01 79 84" << readParity(1).expects << decoded
                                << QStringList{"usart_PS#1"};
    QTest::newRow("stop bits 2.0") << "01 03 02 00 02 39 85" << readStopBits(1).expects << decoded
                                   << QStringList{"usart_stop#2"};
    // write echoes and kinds that show nothing: echo only
    QTest::newRow("write echo") << "01 06 00 1F 00 05 78 0F" << aWrite() << echoOnly
                                << QStringList{};
    QTest::newRow("restart echo") << "01 06 00 25 55 AA 27 2E" << restart(1).expects << echoOnly
                                  << QStringList{};
    // The frame fits function 03 and one register, so it passes the checks; with kind 99 no target
    // is known, and the reply is echoed without filling anything.
    QTest::newRow("unknown kind") << "01 03 02 00 FA 38 07" << ReplyExpectation{99, 0x03, 1, false}
                                  << echoOnly << QStringList{};
}

void TestReplyDecoder::decode() {
    QFETCH(QString, reply);
    QFETCH(ReplyExpectation, request);
    QFETCH(int, outcome);
    QFETCH(QStringList, expected);

    // Without a third argument process() does not judge the station, which is also how the row
    // with station 7 passes.
    ReplyDecoder decoder;
    const DecodeResult result = decoder.process(HexBytes(reply), request);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(describe(result.actions), expected);
    // The echo is built from the raw bytes, so the hex text of a row must be upper case with
    // single spaces to compare equal.
    QCOMPARE(result.echo, QStringLiteral("接收: \r\n") + reply);
    // A notice is reserved for replies that are refused or do not fit. EchoOnly rows must leave it
    // empty too.
    QVERIFY(result.notice.isEmpty());
}

// The register values behind the shown texts, "raw/decimals" or "!" for the
// error value, read off the same worked-example replies by hand.
void TestReplyDecoder::temperaturesAreTyped_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<ReplyExpectation>("request");
    QTest::addColumn<QStringList>("expected");
    // "250/1" means raw 250 with one decimal, 25.0. The raw number stays unscaled, so the same
    // 25.0 would read "2500/2" from a reply in hundredths.
    QTest::newRow("all 0.1") << "01 03 0C 00 FA 00 FB FF FB F8 00 00 00 01 2C D6 A1"
                             << readAll(false)
                             << QStringList{"PT_T1 250/1", "PT_T2 251/1", "PT_T3 -5/1",
                                            "PT_T4 !",     "PT_T5 0/1",   "PT_T6 300/1"};
    QTest::newRow("all 0.01") << "01 03 18 00 00 09 C4 00 00 09 C5 FF FF FF FB FF FF B0 00 "
                                 "00 00 00 00 00 00 75 30 6F 01"
                              << readAll(true)
                              << QStringList{"PT_T1 2500/2", "PT_T2 2501/2", "PT_T3 -5/2",
                                             "PT_T4 !",      "PT_T5 0/2",    "PT_T6 30000/2"};
    QTest::newRow("device temperature")
        << "01 03 02 00 FA 38 07" << readTemp() << QStringList{"device_Temp 250/1"};
    // The offset is shown in tenths as well, but it is a setting and must not turn up among the
    // measured temperatures.
    QTest::newRow("offset is no temperature")
        << "01 03 02 FF F6 79 F2" << Requests::readOffset(1, 0).expects << QStringList{};
    QTest::newRow("exception carries none") << "01 83 02 C0 F1" << readAll(false) << QStringList{};
}

void TestReplyDecoder::temperaturesAreTyped() {
    QFETCH(QString, reply);
    QFETCH(ReplyExpectation, request);
    QFETCH(QStringList, expected);
    ReplyDecoder decoder;
    const DecodeResult result = decoder.process(HexBytes(reply), request);
    QStringList got;
    // For a broken channel neither raw nor decimals is compared: they have no meaning there, and
    // code that uses a reading has to look at broken first.
    for (const TemperatureReading& t : result.temperatures)
        got << TargetObjectName(t.target) + QLatin1Char(' ') +
                   (t.broken ? QStringLiteral("!")
                             : QStringLiteral("%1/%2").arg(t.raw).arg(int(t.decimals)));
    QCOMPARE(got, expected);
}

void TestReplyDecoder::exceptionReply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<ReplyExpectation>("request");
    QTest::addColumn<QString>("notice");

    // Worked examples: the offset read with no channel asks for 0x02F7, outside the map.
    QTest::newRow("illegal address, station 1")
        << "01 83 02 C0 F1" << Requests::readOffset(1, -1).expects
        << "异常应答: 功能码 03, 异常码 02 (非法数据地址)";
    // The reply comes from address 0 here, and the notice is the same as for station 1: it names
    // the function and the code but not the station.
    QTest::newRow("illegal address, station 0")
        << "00 83 02 91 31" << Requests::readOffset(0, -1).expects
        << "异常应答: 功能码 03, 异常码 02 (非法数据地址)";
    QTest::newRow("as module temperature")
        << "01 83 02 C0 F1" << readTemp() << "异常应答: 功能码 03, 异常码 02 (非法数据地址)";
    QTest::newRow("as station address") << "01 83 02 C0 F1" << Requests::readStationAddr(1).expects
                                        << "异常应答: 功能码 03, 异常码 02 (非法数据地址)";
    QTest::newRow("as all six") << "01 83 02 C0 F1" << readAll(false)
                                << "异常应答: 功能码 03, 异常码 02 (非法数据地址)";
    QTest::newRow("as baud") << "01 83 02 C0 F1" << Requests::readBaud(1).expects
                             << "异常应答: 功能码 03, 异常码 02 (非法数据地址)";
    // The reply carries 86, which is 06 with the top bit set to mark an exception. The notice must
    // show the function that was asked, 06, without that bit.
    QTest::newRow("write refused, illegal address")
        << "01 86 02 C3 A1" << aWrite() << "异常应答: 功能码 06, 异常码 02 (非法数据地址)";
    QTest::newRow("write refused, illegal value")
        << "01 86 03 02 61" << Requests::writeOffset(0, 0, 200).expects
        << "异常应答: 功能码 06, 异常码 03 (非法数据值)";
    QTest::newRow("device busy") << "01 83 06 C1 32" << readAll(true)
                                 << "异常应答: 功能码 03, 异常码 06 (从站设备忙)";
    // Code 07 has no name in ModbusException, so the generic text is used, while the number is
    // still printed.
    QTest::newRow("code outside the standard")
        << "01 83 07 00 F2" << readTemp() << "异常应答: 功能码 03, 异常码 07 (未知异常)";
}

void TestReplyDecoder::exceptionReply() {
    QFETCH(QString, reply);
    QFETCH(ReplyExpectation, request);
    QFETCH(QString, notice);

    ReplyDecoder decoder;
    const DecodeResult result = decoder.process(HexBytes(reply), request);
    QCOMPARE(result.outcome, ReplyOutcome::Exception);
    // An exception is a frame in good order, so it is echoed like a normal reply, but it must not
    // touch a control: what the window shows stays as it was.
    QVERIFY(result.actions.isEmpty());
    QCOMPARE(result.echo, QStringLiteral("接收: \r\n") + reply);
    QCOMPARE(result.notice, notice);
}

void TestReplyDecoder::replyThatDoesNotFit_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<ReplyExpectation>("request");
    QTest::addColumn<QString>("notice");

    // short and long frames with a right CRC
    QTest::newRow("4 bytes") << "01 03 40 21" << readTemp()
                             << "应答与请求不符: 长度 4 字节, 应为 7 字节";
    // With three bytes the second one already belongs to the CRC, so 7E is no function code. The
    // length must be reported before the function is looked at.
    QTest::newRow("3 bytes") << "01 7E 80" << Requests::readOffset(1, 0).expects
                             << "应答与请求不符: 长度 3 字节, 应为 7 字节";
    // The byte count says 2 but three data bytes follow. The CRC covers all of them and is right,
    // so the length check alone can catch this frame.
    QTest::newRow("one byte beyond its count")
        << "01 03 02 00 FA 00 06 D2" << readTemp() << "应答与请求不符: 长度 8 字节, 应为 7 字节";
    // An exception has a length of its own: address, function, code and two CRC bytes make 5,
    // whatever the request expected.
    QTest::newRow("exception frame too long")
        << "01 83 02 00 F1 50" << readTemp() << "应答与请求不符: 长度 6 字节, 应为 5 字节";
    // byte counts that are not twice the registers asked for
    QTest::newRow("0.01 reply to a 0.1 request")
        << "01 03 04 00 00 09 E6 7D E9" << readCh(0, false) << "应答与请求不符: 字节数 4, 应为 2";
    // This frame agrees with its own byte count, so the notice names the count and not the length.
    // Decoding it anyway would take two of the four bytes a 32-bit value needs.
    QTest::newRow("0.1 reply to a 0.01 request")
        << "01 03 02 00 FA 38 07" << readCh(0, true) << "应答与请求不符: 字节数 2, 应为 4";
    QTest::newRow("one channel to read all")
        << "01 03 02 00 FA 38 07" << readAll(false) << "应答与请求不符: 字节数 2, 应为 12";
    QTest::newRow("six channels to a single read")
        << "01 03 0C 00 FA 00 FB FF FB F8 00 00 00 01 2C D6 A1" << readTemp()
        << "应答与请求不符: 字节数 12, 应为 2";
    // other function codes
    QTest::newRow("function 04 to a read")
        << "01 04 02 00 FA 39 73" << readTemp() << "应答与请求不符: 功能码 04, 应为 03";
    // The echo is also one byte longer than the expected reply, but the function is the more
    // telling difference and is the one named.
    QTest::newRow("write echo to a read")
        << "01 06 00 1F 00 05 78 0F" << readTemp() << "应答与请求不符: 功能码 06, 应为 03";
    QTest::newRow("read reply to a write")
        << "01 03 02 00 05 78 47" << aWrite() << "应答与请求不符: 功能码 03, 应为 06";
    // A default-made ReplyExpectation stands for "nothing sent yet". The frame is in good order,
    // so the reason must be the absent request and not a length or function.
    QTest::newRow("before any request")
        << "01 03 02 00 FA 38 07" << ReplyExpectation{} << "应答与请求不符: 未发送请求";
}

void TestReplyDecoder::replyThatDoesNotFit() {
    QFETCH(QString, reply);
    QFETCH(ReplyExpectation, request);
    QFETCH(QString, notice);

    ReplyDecoder decoder;
    const DecodeResult result = decoder.process(HexBytes(reply), request);
    QCOMPARE(result.outcome, ReplyOutcome::Mismatch);
    QVERIFY(result.actions.isEmpty());
    QCOMPARE(result.echo, QStringLiteral("接收: \r\n") + reply);
    QCOMPARE(result.notice, notice);
}

void TestReplyDecoder::changedByteIsBadCrc_data() {
    QTest::addColumn<int>("position");
    // Seven rows, one for each byte of the frame; the last two change the CRC itself instead of
    // the data.
    for (int i = 0; i < 7; ++i)
        QTest::newRow(qPrintable(QStringLiteral("byte %1").arg(i))) << i;
}

void TestReplyDecoder::changedByteIsBadCrc() {
    QFETCH(int, position);
    QByteArray reply = HexBytes(QStringLiteral("01 03 02 00 01 79 84"));
    // Flips one bit, which a CRC-16 is sure to detect. Flipping the whole byte count or function
    // would otherwise look like a mismatch, so these rows also show that the CRC is checked first.
    reply[position] = static_cast<char>(reply.at(position) ^ 0x10);

    ReplyDecoder decoder;
    for (const ReplyExpectation& request :
         {Requests::readParity(1).expects, readTemp(), aWrite()}) {
        // The same damaged bytes go against a request they would have fitted, another read and a
        // write. The write would give Mismatch if the function were judged before the CRC.
        const DecodeResult result = decoder.process(reply, request);
        QCOMPARE(result.outcome, ReplyOutcome::BadCrc);
        QVERIFY(result.actions.isEmpty());
        // A damaged reply has its own echo heading. The expected text is made from the changed
        // bytes, since the monitor has to show what really arrived.
        QCOMPARE(result.echo, QStringLiteral("接收(校验错误): \r\n") +
                                  QString::fromLatin1(reply.toHex(' ').toUpper()));
        QVERIFY(result.notice.isEmpty());
    }
}

void TestReplyDecoder::fragmentsAndShortGatherings_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("echo");
    QTest::newRow("one byte") << QByteArray(1, '\x01') << int(ReplyOutcome::Fragment)
                              << "接收(不完整): \r\n01";
    // Two bytes can be no frame with a CRC, and FF FF is the CRC of nothing.
    QTest::newRow("FF FF") << QByteArray(2, '\xFF') << int(ReplyOutcome::BadCrc)
                           << "接收(校验错误): \r\nFF FF";
}

void TestReplyDecoder::fragmentsAndShortGatherings() {
    QFETCH(QByteArray, reply);
    QFETCH(int, outcome);
    QFETCH(QString, echo);
    ReplyDecoder decoder;
    // The request does not matter for these rows: neither gathering is long enough to be compared
    // with it.
    const DecodeResult result = decoder.process(reply, readTemp());
    QCOMPARE(int(result.outcome), outcome);
    QVERIFY(result.actions.isEmpty());
    QCOMPARE(result.echo, echo);
    QVERIFY(result.notice.isEmpty());
}

// The scratch values hold what the last decoded reply put there: exception,
// ill-fitting and damaged replies leave them alone.
void TestReplyDecoder::scratchValuesOnlyFromDecodedReplies() {
    ReplyDecoder decoder;
    QCOMPARE(
        decoder.process(HexBytes(QStringLiteral("01 03 04 00 00 09 E6 7D E9")), readCh(0, true))
            .outcome,
        ReplyOutcome::Decoded);
    // The second reply sets RawInt to -5 and must leave RawLong at 2534 (0x09E6) from the first,
    // since the two hold values of different width.
    QCOMPARE(decoder.process(HexBytes(QStringLiteral("01 03 02 FF FB B8 37")), readTemp()).outcome,
             ReplyOutcome::Decoded);
    QCOMPARE(decoder.RawLong(), int32_t(2534));
    QCOMPARE(decoder.RawInt(), int16_t(-5));

    // In order: an exception, a frame of four bytes, one with a byte too many, one with a wrong
    // CRC and a single byte.
    for (const char* reply : {"01 83 02 C0 F1", "01 03 40 21", "01 03 02 00 FA 00 06 D2",
                              "01 03 02 00 FA 38 08", "01"}) {
        // Both widths are tried, as a 16-bit read would write RawInt and a 32-bit read RawLong if
        // the value were stored before the checks.
        decoder.process(HexBytes(QString::fromLatin1(reply)), readTemp());
        decoder.process(HexBytes(QString::fromLatin1(reply)), readCh(1, true));
        QCOMPARE(decoder.RawLong(), int32_t(2534));
        QCOMPARE(decoder.RawInt(), int16_t(-5));
    }
    // The ID sets RawLong whole to its high byte.
    decoder.process(HexBytes(QStringLiteral("01 03 02 12 34 B5 33")),
                    Requests::readDeviceId(1).expects);
    // 0x1234 is shown as 4660, but RawLong ends up as 0x12, which replaces the 2534 kept so far.
    QCOMPARE(decoder.RawLong(), int32_t(0x12));
}

// No request in between: the second reply goes to the same control.
void TestReplyDecoder::sameRequestDecodesEveryReply() {
    ReplyDecoder decoder;
    const QByteArray first = HexBytes(QStringLiteral("01 03 02 00 FA 38 07"));
    const QByteArray second = HexBytes(QStringLiteral("01 03 02 FF FB B8 37"));
    // The decoder must not use up or remember the expectation: a second call with an equal one
    // gives the same target and resolution, with the new value.
    QCOMPARE(describe(decoder.process(first, readCh(1, false)).actions), QStringList{"PT_T2=25.0"});
    QCOMPARE(describe(decoder.process(second, readCh(1, false)).actions),
             QStringList{"PT_T2=-0.5"});
}

// The standard exception names (Modbus application protocol, section 7).
void TestReplyDecoder::exceptionNames_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("01") << 0x01 << "非法功能";
    QTest::newRow("02") << 0x02 << "非法数据地址";
    QTest::newRow("03") << 0x03 << "非法数据值";
    QTest::newRow("04") << 0x04 << "从站设备故障";
    QTest::newRow("05") << 0x05 << "确认";
    QTest::newRow("06") << 0x06 << "从站设备忙";
    QTest::newRow("07") << 0x07 << "未知异常";
    QTest::newRow("08") << 0x08 << "存储奇偶性差错";
    QTest::newRow("09") << 0x09 << "未知异常";
    QTest::newRow("0A") << 0x0A << "网关路径不可用";
    QTest::newRow("0B") << 0x0B << "网关目标设备无响应";
    // 00 and 0C lie just outside the named codes, 07 and 09 are gaps between them, and FF is the
    // largest code a byte can hold. A lookup by index has to handle all five.
    QTest::newRow("00") << 0x00 << "未知异常";
    QTest::newRow("0C") << 0x0C << "未知异常";
    QTest::newRow("FF") << 0xFF << "未知异常";
}

void TestReplyDecoder::exceptionNames() {
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(ModbusException::Name(static_cast<uint8_t>(code)), name);
    // Two upper-case hex digits with a leading zero, so 0x0A is "0A" and not "a" or "10".
    const QString codeText = QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(ModbusException::MonitorLine(0x06, static_cast<uint8_t>(code)),
             QStringLiteral("异常应答: 功能码 06, 异常码 ") + codeText + QStringLiteral(" (") +
                 name + QLatin1Char(')'));
}

void TestReplyDecoder::shownForms_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("tenths");
    QTest::addColumn<QString>("hundredths");
    QTest::addColumn<QString>("plain");

    QTest::newRow("0") << 0 << "0.0"
                       << "0.00"
                       << "0";
    // Two forms of the same tenths: the fixed one keeps its decimal, "25.0", and the plain one
    // drops it when it is zero, "25". The latter is what the offset field shows.
    QTest::newRow("250") << 250 << "25.0"
                         << "2.50"
                         << "25";
    // Dividing -5 by 10 or 100 gives 0, which has no sign, so the minus must be added apart. In
    // hundredths the fraction also needs its leading zero: "-0.05" and not "-0.5".
    QTest::newRow("-5") << -5 << "-0.5"
                        << "-0.05"
                        << "-0.5";
    QTest::newRow("-1") << -1 << "-0.1"
                        << "-0.01"
                        << "-0.1";
    QTest::newRow("15") << 15 << "1.5"
                        << "0.15"
                        << "1.5";
    QTest::newRow("-10") << -10 << "-1.0"
                         << "-0.10"
                         << "-1";
    QTest::newRow("30000") << 30000 << "3000.0"
                           << "300.00"
                           << "3000";
    QTest::newRow("int32 max") << 2147483647 << "214748364.7"
                               << "21474836.47"
                               << "214748364.7";
    // The positive counterpart of this value does not fit in 32 bits, so the formatters cannot
    // simply negate it as an int. It is written as a subtraction because 2147483648 is no int
    // literal.
    QTest::newRow("int32 min") << int(-2147483647 - 1) << "-214748364.8"
                               << "-21474836.48"
                               << "-214748364.8";
}

void TestReplyDecoder::shownForms() {
    QFETCH(int, value);
    QFETCH(QString, tenths);
    QFETCH(QString, hundredths);
    QFETCH(QString, plain);
    QCOMPARE(TenthsText(value), tenths);
    QCOMPARE(HundredthsText(value), hundredths);
    QCOMPARE(PlainTenthsText(value), plain);
}

// With the request that was sent, the station and a write's echo are judged
// too; what does not fit fills nothing and is named.
void TestReplyDecoder::judgedAgainstTheRequestSent_data() {
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("station");
    QTest::newRow("another station")
        << Requests::readDeviceTemp(3) << "04 03 02 00 FA F4 07" << int(ReplyOutcome::OtherStation)
        << "应答与请求不符: 站号 4, 应为 3" << 4;
    // The control for the row before: the same request, answered by station 3 itself, is decoded.
    QTest::newRow("its own station") << Requests::readDeviceTemp(3) << "03 03 02 00 07 80 46"
                                     << int(ReplyOutcome::Decoded) << "" << 3;
    // Address 0 is answered by a module with its own address, so no station can be required. The
    // one that answered is still returned, here 4.
    QTest::newRow("station 0 takes any one")
        << Requests::readDeviceTemp(0) << "04 03 02 00 FA F4 07" << int(ReplyOutcome::Decoded) << ""
        << 4;
    // The module already answers under the address it was just given, so the echo comes from 9
    // although the request went to 1. Demanding station 1 would refuse a write that succeeded.
    QTest::newRow("the new address answers its write")
        << Requests::writeStationAddr(1, 9) << "09 06 00 1E 00 09 28 82"
        << int(ReplyOutcome::EchoOnly) << "" << 9;
    // Function and length fit here; the register 001F agrees and just the value differs, so the
    // echo must be compared with what was written.
    QTest::newRow("an echo of another value")
        << Requests::writeBaud(1, 6) << "01 06 00 1F 00 05 78 0F" << int(ReplyOutcome::Mismatch)
        << "应答与请求不符: 回显 001F 0005, 应为 001F 0006" << 1;
}

void TestReplyDecoder::judgedAgainstTheRequestSent() {
    QFETCH(Request, request);
    QFETCH(QString, reply);
    QFETCH(int, outcome);
    QFETCH(QString, notice);
    QFETCH(int, station);
    ReplyDecoder decoder;
    // The third argument brings in the station, register and value that were sent; expects by
    // itself holds neither the station nor the written value to compare.
    const DecodeResult result = decoder.process(HexBytes(reply), request.expects, request.asked);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.notice, notice);
    // The station is filled in for replies that are refused as well, so the caller can tell who
    // answered.
    QCOMPARE(result.answeringStation, station);
    QCOMPARE(result.echo, QStringLiteral("接收: \r\n") + reply);
    if (outcome != int(ReplyOutcome::Decoded))
        QVERIFY(result.actions.isEmpty());
    else
        QCOMPARE(result.actions.size(), 1);
    // Without the request the window records no station: every reply is taken as before.
    if (outcome == int(ReplyOutcome::OtherStation))
        QCOMPARE(decoder.process(HexBytes(reply), request.expects).outcome, ReplyOutcome::Decoded);
}

QTEST_APPLESS_MAIN(TestReplyDecoder)
#include "tst_replydecoder.moc"
