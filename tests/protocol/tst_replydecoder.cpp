#include "Registers.h"
#include "ReplyDecoder.h"

#include <QtTest>

namespace {

QByteArray hex(const QString& text) {
    return QByteArray::fromHex(text.toLatin1());
}

// "PT_T1=25.0" for a text, "bt#8" for a selection: a readable trace of what the
// window would be told to do, in order.
QStringList describe(const QVector<DecodeAction>& actions) {
    QStringList out;
    for (const DecodeAction& action : actions) {
        if (const auto* t = std::get_if<SetText>(&action))
            out << TargetObjectName(t->target) + QLatin1Char('=') + t->text;
        else if (const auto* s = std::get_if<SelectPosition>(&action))
            out << TargetObjectName(s->target) + QLatin1Char('#') + QString::number(s->position);
    }
    return out;
}

QStringList allSix(const QString& text) {
    QStringList out;
    for (int i = 1; i <= 6; ++i)
        out << QStringLiteral("PT_T%1=%2").arg(i).arg(text);
    return out;
}

} // namespace

class TestReplyDecoder : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void changedByteIsDropped_data();
    void changedByteIsDropped();
    void tooShortIsDropped_data();
    void tooShortIsDropped();
    void sameKindDecodesEveryReply();
    void shownForms_data();
    void shownForms();
};

// prelude: an earlier reply through the same decoder (kind/ticked as given),
// which leaves bytes in the scratch values. Replies taken from the worked
// examples; the short frames' CRCs and the stale-byte results computed with python.
void TestReplyDecoder::decode_data() {
    QTest::addColumn<QString>("prelude");
    QTest::addColumn<int>("preludeKind");
    QTest::addColumn<bool>("preludeTicked");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("expected");

    const QString none;
    // module temperature, tenths and the error marker
    QTest::newRow("temp 25.0") << none << 0 << false << "01 03 02 00 FA 38 07" << int(rkDeviceTemp)
                               << false << QStringList{"device_Temp=25.0"};
    QTest::newRow("temp error") << none << 0 << false << "01 03 02 F8 00 FB 84" << int(rkDeviceTemp)
                                << false << QStringList{"device_Temp=错误"};
    QTest::newRow("temp -0.5") << none << 0 << false << "01 03 02 FF FB B8 37" << int(rkDeviceTemp)
                               << false << QStringList{"device_Temp=-0.5"};
    QTest::newRow("temp max") << none << 0 << false << "01 03 02 7F FF D8 34" << int(rkDeviceTemp)
                              << false << QStringList{"device_Temp=3276.7"};
    QTest::newRow("temp min") << none << 0 << false << "01 03 02 80 00 D9 84" << int(rkDeviceTemp)
                              << false << QStringList{"device_Temp=-3276.8"};
    // single channels
    QTest::newRow("CH1 0.01 25.34") << none << 0 << false << "01 03 04 00 00 09 E6 7D E9"
                                    << int(rkCh1) << true << QStringList{"PT_T1=25.34"};
    QTest::newRow("CH1 0.01 -0.01") << none << 0 << false << "01 03 04 FF FF FF FF FB A7"
                                    << int(rkCh1) << true << QStringList{"PT_T1=-0.01"};
    QTest::newRow("CH1 0.01 error") << none << 0 << false << "01 03 04 FF FF B0 00 8F D7"
                                    << int(rkCh1) << true << QStringList{"PT_T1=错误"};
    QTest::newRow("CH3 0.1") << none << 0 << false << "01 03 02 00 FA 38 07" << int(rkCh3) << false
                             << QStringList{"PT_T3=25.0"};
    QTest::newRow("CH5 0.1 error") << none << 0 << false << "01 03 02 F8 00 FB 84" << int(rkCh5)
                                   << false << QStringList{"PT_T5=错误"};
    QTest::newRow("CH6 0.01") << none << 0 << false << "01 03 04 00 00 09 E6 7D E9" << int(rkCh6)
                              << true << QStringList{"PT_T6=25.34"};
    // the check box is read when the reply is decoded, not when it was requested
    QTest::newRow("ticked after 0.1 request")
        << none << 0 << false << "01 03 02 00 FA 38 07" << int(rkCh1) << true
        << QStringList{"PT_T1=163983.43"};
    QTest::newRow("unticked after 0.01 request")
        << none << 0 << false << "01 03 04 00 00 09 E6 7D E9" << int(rkCh1) << false
        << QStringList{"PT_T1=0.0"};
    // all six channels
    QTest::newRow("all 0.1") << none << 0 << false
                             << "01 03 0C 00 FA 00 FB FF FB F8 00 00 00 01 2C D6 A1"
                             << int(rkAllChannels) << false
                             << QStringList{"PT_T1=25.0", "PT_T2=25.1", "PT_T3=-0.5",
                                            "PT_T4=错误", "PT_T5=0.0",  "PT_T6=30.0"};
    QTest::newRow("all 0.01") << none << 0 << false
                              << "01 03 18 00 00 09 C4 00 00 09 C5 FF FF FF FB FF FF B0 00 "
                                 "00 00 00 00 00 00 75 30 6F 01"
                              << int(rkAllChannels) << true
                              << QStringList{"PT_T1=25.00", "PT_T2=25.01", "PT_T3=-0.05",
                                             "PT_T4=错误",  "PT_T5=0.00",  "PT_T6=300.00"};
    // identity, offset, station address
    QTest::newRow("ID 4660") << none << 0 << false << "01 03 02 12 34 B5 33" << int(rkDeviceId)
                             << false << QStringList{"random_ID=4660"};
    QTest::newRow("ID unsigned") << none << 0 << false << "01 03 02 FF FF B9 F4" << int(rkDeviceId)
                                 << false << QStringList{"random_ID=65535"};
    QTest::newRow("offset -1") << none << 0 << false << "01 03 02 FF F6 79 F2" << int(rkOffset)
                               << false << QStringList{"TM_User_revise=-1"};
    QTest::newRow("offset 0.5") << none << 0 << false << "01 03 02 00 05 78 47" << int(rkOffset)
                                << false << QStringList{"TM_User_revise=0.5"};
    QTest::newRow("offset 0") << none << 0 << false << "01 03 02 00 00 B8 44" << int(rkOffset)
                              << false << QStringList{"TM_User_revise=0"};
    QTest::newRow("offset -2048 has no error value")
        << none << 0 << false << "01 03 02 F8 00 FB 84" << int(rkOffset) << false
        << QStringList{"TM_User_revise=-204.8"};
    QTest::newRow("station addr low byte")
        << none << 0 << false << "01 03 02 01 2C B8 09" << int(rkStationAddr) << false
        << QStringList{"fhGPRSaddr=44"};
    // list positions
    QTest::newRow("type K") << none << 0 << false << "01 03 02 00 10 B9 88" << int(rkInputType)
                            << false << QStringList{"IN_Type#11"};
    QTest::newRow("type outside table") << none << 0 << false << "01 03 02 00 0B F9 83"
                                        << int(rkInputType) << false << QStringList{"IN_Type#0"};
    QTest::newRow("baud code 8 as decoded") << none << 0 << false << "01 03 02 00 08 B9 82"
                                            << int(rkDeviceBaud) << false << QStringList{"bt#8"};
    QTest::newRow("stop bits beyond list") << none << 0 << false << "01 03 02 00 03 F8 45"
                                           << int(rkStopBits) << false << QStringList{};
    QTest::newRow("parity ODD") << none << 0 << false << "01 03 02 00 01 79 84" << int(rkParity)
                                << false << QStringList{"usart_PS#1"};
    QTest::newRow("stop bits 2.0") << none << 0 << false << "01 03 02 00 02 39 85"
                                   << int(rkStopBits) << false << QStringList{"usart_stop#2"};
    // write echoes and unknown kinds: echo only
    QTest::newRow("write echo") << none << 0 << false << "01 06 00 1F 00 05 78 0F" << int(rkNone)
                                << false << QStringList{};
    QTest::newRow("unknown kind") << none << 0 << false << "01 03 02 00 FA 38 07" << 99 << false
                                  << QStringList{};
    // the exception reply, read by position: its CRC bytes become the value
    QTest::newRow("exception as temp")
        << none << 0 << false << "01 83 02 C0 F1" << int(rkDeviceTemp) << false
        << QStringList{"device_Temp=-1614.3"};
    QTest::newRow("exception as station addr")
        << none << 0 << false << "01 83 02 C0 F1" << int(rkStationAddr) << false
        << QStringList{"fhGPRSaddr=241"};
    QTest::newRow("exception as all, channels 2-6 stale")
        << none << 0 << false << "01 83 02 C0 F1" << int(rkAllChannels) << false
        << allSix(QStringLiteral("-1614.3"));
    QTest::newRow("exception as baud beyond list")
        << none << 0 << false << "01 83 02 C0 F1" << int(rkDeviceBaud) << false << QStringList{};
    // short replies (right CRC): direct settings skipped, assembled values keep stale bytes
    QTest::newRow("short temp keeps stale low byte")
        << "01 03 02 00 FA 38 07" << int(rkDeviceTemp) << false << "01 03 40 21"
        << int(rkDeviceTemp) << false << QStringList{"device_Temp=869.8"};
    QTest::newRow("short 0.01 keeps stale low word")
        << "01 03 04 00 00 09 E6 7D E9" << int(rkCh1) << true << "01 83 02 C0 F1" << int(rkCh2)
        << true << QStringList{"PT_T2=-10579451.14"};
    QTest::newRow("short all 0.1 from fresh scratch")
        << none << 0 << false << "01 03 40 21" << int(rkAllChannels) << false
        << allSix(QStringLiteral("844.8"));
    QTest::newRow("short station addr")
        << none << 0 << false << "01 03 40 21" << int(rkStationAddr) << false << QStringList{};
    QTest::newRow("short ID") << none << 0 << false << "01 03 40 21" << int(rkDeviceId) << false
                              << QStringList{};
    QTest::newRow("short parity") << none << 0 << false << "01 03 40 21" << int(rkParity) << false
                                  << QStringList{};
    QTest::newRow("short type selects PT100")
        << none << 0 << false << "01 03 40 21" << int(rkInputType) << false
        << QStringList{"IN_Type#0"};
    QTest::newRow("3-byte frame offset")
        << "01 03 02 00 05 78 47" << int(rkOffset) << false << "01 7E 80" << int(rkOffset) << false
        << QStringList{"TM_User_revise=0.5"};
    // the ID sets the scratch whole from byte 3, clearing its upper bytes
    QTest::newRow("ID clears upper scratch bytes")
        << "01 03 02 12 34 B5 33" << int(rkDeviceId) << false << "01 83 02 C0 F1" << int(rkCh1)
        << true << QStringList{"PT_T1=-10579476.30"};
}

void TestReplyDecoder::decode() {
    QFETCH(QString, prelude);
    QFETCH(int, preludeKind);
    QFETCH(bool, preludeTicked);
    QFETCH(QString, reply);
    QFETCH(int, kind);
    QFETCH(bool, ticked);
    QFETCH(QStringList, expected);

    ReplyDecoder decoder;
    if (!prelude.isEmpty())
        QVERIFY(decoder.process(hex(prelude), preludeKind, preludeTicked).accepted);

    const DecodeResult result = decoder.process(hex(reply), kind, ticked);
    QVERIFY(result.accepted);
    QCOMPARE(describe(result.actions), expected);
    QCOMPARE(result.echo, QStringLiteral("接收: \r\n") + reply);
}

void TestReplyDecoder::changedByteIsDropped_data() {
    QTest::addColumn<int>("position");
    for (int i = 0; i < 7; ++i)
        QTest::newRow(qPrintable(QStringLiteral("byte %1").arg(i))) << i;
}

void TestReplyDecoder::changedByteIsDropped() {
    QFETCH(int, position);
    QByteArray reply = hex(QStringLiteral("01 03 02 00 01 79 84"));
    reply[position] = static_cast<char>(reply.at(position) ^ 0x10);

    ReplyDecoder decoder;
    for (int kind : {int(rkParity), int(rkDeviceTemp), int(rkNone)}) {
        const DecodeResult result = decoder.process(reply, kind, false);
        QVERIFY(!result.accepted);
        QVERIFY(result.actions.isEmpty());
        QVERIFY(result.echo.isEmpty());
    }
    // nothing of the dropped reply reached the scratch values
    QCOMPARE(decoder.RawInt(), int16_t(0));
    QCOMPARE(decoder.RawLong(), int32_t(0));
}

void TestReplyDecoder::tooShortIsDropped_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("one byte, as when nothing was gathered") << QByteArray(1, '\0');
    QTest::newRow("FF FF, the CRC of no bytes") << QByteArray(2, '\xFF');
}

void TestReplyDecoder::tooShortIsDropped() {
    QFETCH(QByteArray, reply);
    ReplyDecoder decoder;
    const DecodeResult result = decoder.process(reply, rkDeviceTemp, false);
    QVERIFY(!result.accepted);
    QVERIFY(result.actions.isEmpty());
    QVERIFY(result.echo.isEmpty());
}

// No request in between: the second reply goes to the same control.
void TestReplyDecoder::sameKindDecodesEveryReply() {
    ReplyDecoder decoder;
    const QByteArray first = hex(QStringLiteral("01 03 02 00 FA 38 07"));
    const QByteArray second = hex(QStringLiteral("01 03 02 FF FB B8 37"));
    QCOMPARE(describe(decoder.process(first, rkCh2, false).actions), QStringList{"PT_T2=25.0"});
    QCOMPARE(describe(decoder.process(second, rkCh2, false).actions), QStringList{"PT_T2=-0.5"});
}

void TestReplyDecoder::shownForms_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("tenths");
    QTest::addColumn<QString>("hundredths");
    QTest::addColumn<QString>("plain");

    QTest::newRow("0") << 0 << "0.0"
                       << "0.00"
                       << "0";
    QTest::newRow("250") << 250 << "25.0"
                         << "2.50"
                         << "25";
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

QTEST_APPLESS_MAIN(TestReplyDecoder)
#include "tst_replydecoder.moc"
