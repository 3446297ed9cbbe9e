// The tool's side of the line against an independent slave: a libmodbus RTU
// server on one end of a socat pseudo-terminal pair, the tool's channel (the
// QSerialPort port layer behind a comN link), request composition and reply
// decoding on the other. Neither side knows the other.

#include "FrameCodec.h"
#include "LibmodbusSlave.h"
#include "PortNameMap.h"
#include "QtSerialPortLayer.h"
#include "Registers.h"
#include "ReplyDecoder.h"
#include "Requests.h"
#include "SocatPtyPair.h"
#include "cComm.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <modbus/modbus.h>
#include <thread>

// The data table keeps each column as a QVariant, so Request has to be known to the meta-type
// system before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Request)

namespace {

// Flattens the decoder's actions into one comparable string, in the order the decoder gave them: a
// text as target=text, a list choice as target#position. No actions give an empty string, and
// actions of another kind are passed over.
QString shown(const DecodeResult& result) {
    QStringList out;
    for (const DecodeAction& action : result.actions) {
        if (const auto* set = std::get_if<SetText>(&action)) {
            out << TargetObjectName(set->target) + QLatin1Char('=') + set->text;
        } else if (const auto* select = std::get_if<SelectPosition>(&action)) {
            out << TargetObjectName(select->target) + QLatin1Char('#') +
                       QString::number(select->position);
        }
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestToolVsLibmodbus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void toolReadsAndDecodes_data();
    void toolReadsAndDecodes();
    // Has to stay behind the read test: Qt Test runs the slots in declaration order, and this one
    // changes the baud register from 5 to 7, while the "baud" row above expects bt#5.
    void toolWriteReachesTheSlave();

private:
    QString ask(const Request& request, bool high, DecodeResult* decoded);

    SocatPtyPair socat_;
    QTemporaryDir config_;
    LibmodbusSlave slave_;
    std::unique_ptr<QtSerialPortLayer> layer_;
    std::unique_ptr<PortNameMap> names_;
    SystemTickSource ticks_;
    QTimer poll_;
    std::unique_ptr<cComm> channel_;
    ReplyDecoder decoder_;
};

void TestToolVsLibmodbus::initTestCase() {
    if (!SocatPtyPair::available()) {
        QSKIP("socat is not installed");
    }
    QVERIFY(socat_.start());

    // The slave takes end 0 of the pair and the tool gets end 1 below. The registers are filled
    // before serve(), so the first request already meets these values.
    QVERIFY(slave_.start(socat_.end(0)));
    uint16_t* r = slave_.registers();
    r[REG_STATION_ADDR] = 1;
    r[REG_BAUD] = 5;
    r[REG_DEVICE_TEMP] = 250;
    r[REG_DEVICE_ID] = 0xBEEF;
    // The last two channels differ between the tables on purpose for the test: CH5 is 150.0 in
    // tenths but 1500.00 in hundredths, so a reply read from the wrong table shows. 150000 also
    // needs more than 16 bits, which exercises both registers of a pair.
    const int16_t tenths[] = {253, -183, TEMP_0_1_ERROR, 0, 1500, 7};
    const int32_t hundredths[] = {2534, -1830, TEMP_0_01_ERROR, 0, 150000, 1};
    for (int ch = 0; ch < 6; ++ch) {
        r[REG_TEMP_0_1 + ch] = static_cast<uint16_t>(tenths[ch]);
        // A hundredths value fills two registers, so the channels lie two apart: CH5 (ch = 4)
        // begins 8 registers after the first.
        SetLong(r, REG_TEMP_0_01 + 2 * ch, hundredths[ch]);
    }
    r[REG_INPUT_TYPE + 2] = 0x10; // K
    // Offsets are in tenths and signed: -10 is stored as 0xFFF6 and must come back as -1.
    r[REG_OFFSET] = static_cast<uint16_t>(-10);
    slave_.serve();

    // Set before the name map is made, so the link made below is kept in the temporary folder
    // instead of the user's own configuration.
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    names_ = std::make_unique<PortNameMap>(QStringLiteral("tqm6c250"));
    QString error;
    QVERIFY2(names_->createLink(95, socat_.end(1), &error), qPrintable(error));
    layer_ = std::make_unique<QtSerialPortLayer>(*names_);
    channel_ = std::make_unique<cComm>(*layer_, ticks_);
    channel_->InitObject(&poll_);
    QCOMPARE(channel_->OpenComm(95, 9600, 0, 0), int32_t(cComm::OpenOk));
}

void TestToolVsLibmodbus::cleanupTestCase() {
    // The channel refers to the layer, so it goes first; both are gone before the line under them
    // is taken down.
    channel_.reset();
    layer_.reset();
    slave_.stop();
    socat_.stop();
    qunsetenv("XDG_CONFIG_HOME");
}

// Sends one request and waits up to 3 s for its reply. Returns the reply as hex, or a short
// message when there was no frame or no reply; in those two cases decoded is left as the caller
// passed it.
QString TestToolVsLibmodbus::ask(const Request& request, bool high, DecodeResult* decoded) {
    const auto frame = FrameWithCrc(request.text);
    if (!frame) {
        return QStringLiteral("no frame");
    }
    // The spy exists before the request goes out, so a notification cannot slip past it.
    QSignalSpy replies(channel_.get(), &cComm::OnComm);
    channel_->SendData(*frame);
    if (!replies.wait(3000)) {
        return QStringLiteral("no reply");
    }
    const QByteArray bytes = channel_->GetData();
    Q_UNUSED(high) // the request carries the resolution it was sent in
    *decoded = decoder_.process(bytes, request.expects);
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

void TestToolVsLibmodbus::toolReadsAndDecodes_data() {
    QTest::addColumn<Request>("request");
    QTest::addColumn<bool>("high");
    QTest::addColumn<QString>("expected");

    QTest::newRow("station address") << Requests::readStationAddr(1) << false << "fhGPRSaddr=1";
    QTest::newRow("ID, unsigned") << Requests::readDeviceId(1) << false << "random_ID=48879";
    QTest::newRow("device temperature")
        << Requests::readDeviceTemp(1) << false << "device_Temp=25.0";
    QTest::newRow("baud") << Requests::readBaud(1) << false << "bt#5";
    QTest::newRow("offset CH1") << Requests::readOffset(1, 0) << false << "TM_User_revise=-1";
    QTest::newRow("input type CH3") << Requests::readInputType(1, 2) << false << "IN_Type#11";
    QTest::newRow("CH2, 0.1") << Requests::readChannel(1, 1, false) << false << "PT_T2=-18.3";
    QTest::newRow("CH5, 0.01") << Requests::readChannel(1, 4, true) << true << "PT_T5=1500.00";
    QTest::newRow("all, 0.1") << Requests::readAllChannels(1, false) << false
                              << "PT_T1=25.3 PT_T2=-18.3 PT_T3=错误 PT_T4=0.0 PT_T5=150.0 "
                                 "PT_T6=0.7";
    QTest::newRow("all, 0.01") << Requests::readAllChannels(1, true) << true
                               << "PT_T1=25.34 PT_T2=-18.30 PT_T3=错误 PT_T4=0.00 "
                                  "PT_T5=1500.00 PT_T6=0.01";
}

void TestToolVsLibmodbus::toolReadsAndDecodes() {
    QFETCH(Request, request);
    QFETCH(bool, high);
    QFETCH(QString, expected);
    DecodeResult decoded;
    const QString reply = ask(request, high, &decoded);
    // The outcome is checked first, so a failure prints the raw reply or ask()'s message instead
    // of an unexplained difference in texts.
    QVERIFY2(decoded.outcome == ReplyOutcome::Decoded, qPrintable(reply));
    QCOMPARE(shown(decoded), expected);
}

// Shows that the write took effect and was not merely echoed: register 0x1F started at 5, and the
// read that follows must return 7.
void TestToolVsLibmodbus::toolWriteReachesTheSlave() {
    DecodeResult decoded;
    // The slave echoes a single-register write by the standard.
    QCOMPARE(ask(Requests::writeBaud(1, 7), false, &decoded), "01 06 00 1F 00 07 F9 CE");
    QCOMPARE(decoded.outcome, ReplyOutcome::EchoOnly);
    QCOMPARE(shown(decoded), QString());
    QCOMPARE(ask(Requests::readBaud(1), false, &decoded), "01 03 02 00 07 F9 86");
    QCOMPARE(shown(decoded), "bt#7");
}

// No widget is used, so a core application is enough; the event loop it provides is still needed
// by the poll timer and the signal spy.
QTEST_GUILESS_MAIN(TestToolVsLibmodbus)
#include "tst_toolvslibmodbus.moc"
