// The whole tool against the simulated module: the real window, the
// QSerialPort layer and a pseudo-terminal. Every button of the device panels
// goes over the line, and what the fields show is what the module holds.

#include "FrameCodec.h"
#include "InProcessModule.h"
#include "Registers.h"
#include "WindowRig.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Replies take some 450 ms by design (poll, quiet gap, reply timer).
constexpr int kReplyWaitMs = 5000;

// The settings differ from one another and are checked by value further down: 0xBEEF shows as
// decimal 48879, baud code 7 as "38400". Changing one here means changing the expected strings in
// the read tests, and station address 7 is also the first byte of the frames spelled out below.
ModuleSettings TestModuleSettings() {
    ModuleSettings settings;
    settings.stationAddress = 7;
    settings.baudCode = 7;     // 38400
    settings.stopBitsCode = 2; // 2.0
    settings.parityCode = 2;   // EVEN
    settings.deviceId = 0xBEEF;
    settings.restartSilenceMs = 400;
    return settings;
}

// The pinned readings (PinReadings), and CH5 with an offset of -1.5.
void PinReadingsAndOffset(InProcessModule& sim) {
    // The offset goes straight into the module with no window or line involved. 0x02FC is
    // REG_OFFSET + 4, the fifth channel, and 0xFFF1 is -15 in 16-bit two's complement. The frame
    // is addressed to station 7, so it fits only a module built from TestModuleSettings.
    SimulatedModule& module = sim.module();
    PinReadings(module);
    // Offset -15 tenths into REG_OFFSET + 4, written the way a client would.
    QVERIFY(module.handleFrame(WithCrc(QByteArray::fromHex("070602FCFFF1"))));
    QCOMPARE(module.offsetTenths(4), int16_t(-15));
}

} // namespace

// Qt Test calls init and cleanup around every test function and every data row, so each row gets a
// new window and a new module and no setting written in one row reaches the next.
class TestE2eWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void portOpensFromTheWindow();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row added there.
    void readShowsTheModulesValue_data();
    void readShowsTheModulesValue();
    void readAllShowsSixChannels_data();
    void readAllShowsSixChannels();
    void writeChangesTheModule_data();
    void writeChangesTheModule();
    void restartThenReadAfterTheSilence();

    // Failures are shown, never turned into a reading.
    void exceptionReplyIsNamedAndFillsNothing();
    void wrongCrcIsShownAndFillsNothing();
    void stationThatIsNotThereShowsNoReply();
    void wrongPcSpeedShowsCrcError();

private:
    // The monitor's text after the given number of characters.
    QString monitorSince(int position) const;

    // The monitor's last pair is the request the module got and the reply it wrote.
    void expectLastExchangeEchoed();

    std::unique_ptr<RealPortWindow> tool_;
    std::unique_ptr<InProcessModule> sim_;
    // Holds frames for other stations too, which is how the test for an absent station can check
    // what went out.
    QList<QByteArray> received_; // frames the module got
    QList<QByteArray> written_;  // replies it wrote
};

void TestE2eWindow::init() {
    // The order matters: the module is plugged into the window's port list under kSimPort before
    // openPort, which needs that entry to open. The signals are connected before the port opens,
    // so no frame or reply goes unrecorded.
    tool_ = std::make_unique<RealPortWindow>();
    sim_ = std::make_unique<InProcessModule>(TestModuleSettings());
    PinReadingsAndOffset(*sim_);
    QString error;
    QVERIFY2(sim_->plug(tool_->ports(), kSimPort, &error), qPrintable(error));
    received_.clear();
    written_.clear();
    connect(sim_->server(), &SimServer::frameReceived,
            [this](const QByteArray& frame) { received_.append(frame); });
    connect(sim_->server(), &SimServer::bytesWritten,
            [this](const QByteArray& bytes) { written_.append(bytes); });

    tool_->show();
    QVERIFY(tool_->openPort());
    // Requests carry the address in this field, so it must match the module's 7 or the module
    // stays silent.
    tool_->set("Slaveaddr", QStringLiteral("7"));
}

// Runs after a failed row as well, so the next init starts from nothing.
void TestE2eWindow::cleanup() {
    tool_.reset(); // closes the port first, as the user ends the tool
    sim_.reset();
}

// Call this only when the latest request got a reply and the monitor already shows it; it does not
// wait. After a silent request the last two frames would not be a sent and received pair. A failed
// check leaves only this helper, and the calling test is still marked as failed.
void TestE2eWindow::expectLastExchangeEchoed() {
    QVERIFY(!received_.isEmpty());
    QVERIFY(!written_.isEmpty());
    const QList<MonitorFrame> frames = tool_->monitorFrames();
    QVERIFY(frames.size() >= 2);
    QCOMPARE(frames[frames.size() - 2], (MonitorFrame{true, HexText(received_.last())}));
    QCOMPARE(frames.last(), (MonitorFrame{false, HexText(written_.last())}));
}

void TestE2eWindow::portOpensFromTheWindow() {
    auto* ports = tool_->control<QComboBox>("ComboPort");
    QVERIFY(ports->findText(kSimEntry) >= 0);
    QCOMPARE(ports->currentText(), kSimEntry);
    // With the port open the choice is locked and only closing is offered, so the selected entry
    // stays the one in use.
    QVERIFY(!ports->isEnabled());
    QVERIFY(!tool_->control<QPushButton>("cmdOpenPort")->isEnabled());
    QVERIFY(tool_->control<QPushButton>("cmdClosePort")->isEnabled());
    QVERIFY(tool_->messages.messages.isEmpty());
    // The choice is remembered.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                       SettingsStore::executableBaseName(), SettingsStore::executableBaseName());
    // What is stored is the entry's position in the list, as text, and not the port's name.
    QCOMPARE(settings.value(QStringLiteral("Config/ComPort")).toString(),
             QString::number(ports->currentIndex()));
}

// Channels are counted from 0, so CH5 is 4. The ten rows here and two for each of the six channels
// below make 22 runs.
void TestE2eWindow::readShowsTheModulesValue_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("channel"); // -1: none chosen
    QTest::addColumn<bool>("tempHigh");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("station address")
        << QByteArray("Command20") << -1 << false << QByteArray("fhGPRSaddr") << "7";
    QTest::newRow("device baud") << QByteArray("Command7") << -1 << false << QByteArray("bt")
                                 << "38400";
    QTest::newRow("stop bits") << QByteArray("Command65") << -1 << false << QByteArray("usart_stop")
                               << "2.0";
    QTest::newRow("parity") << QByteArray("Command55") << -1 << false << QByteArray("usart_PS")
                            << "EVEN";
    QTest::newRow("input type CH4")
        << QByteArray("Command30") << 3 << false << QByteArray("IN_Type") << "PT1000";
    QTest::newRow("input type CH5")
        << QByteArray("Command30") << 4 << false << QByteArray("IN_Type") << "K";
    // The -15 tenths set by PinReadingsAndOffset come back as "-1.5".
    QTest::newRow("offset CH5") << QByteArray("Command11") << 4 << false
                                << QByteArray("TM_User_revise") << "-1.5";
    // A zero offset shows as plain "0", without a decimal.
    QTest::newRow("offset CH1") << QByteArray("Command11") << 0 << false
                                << QByteArray("TM_User_revise") << "0";
    QTest::newRow("ID") << QByteArray("Command29") << -1 << false << QByteArray("random_ID")
                        << "48879";
    QTest::newRow("device temperature")
        << QByteArray("Command37") << -1 << false << QByteArray("device_Temp") << "25.3";

    // One channel's read button, its field, and the text expected at each resolution.
    struct Channel {
        const char* button;
        const char* field;
        const char* tenths;
        const char* hundredths;
    };
    // The button numbers follow no sequence, so each is paired with its field by hand. CH4 shows
    // the error text "错误" at both resolutions instead of a number.
    const Channel channels[] = {
        {"Command41", "PT_T1", "25.3", "25.34"},  {"Command43", "PT_T2", "-5.7", "-5.70"},
        {"Command2", "PT_T3", "300.0", "300.00"}, {"Command3", "PT_T4", "错误", "错误"},
        {"Command8", "PT_T5", "-1.5", "-1.50"},   {"Command9", "PT_T6", "1234.5", "1234.50"},
    };
    for (const Channel& ch : channels) {
        QTest::addRow("%s 0.1", ch.field) << QByteArray(ch.button) << -1 << false
                                          << QByteArray(ch.field) << QString::fromUtf8(ch.tenths);
        QTest::addRow("%s 0.01", ch.field)
            << QByteArray(ch.button) << -1 << true << QByteArray(ch.field)
            << QString::fromUtf8(ch.hundredths);
    }
}

void TestE2eWindow::readShowsTheModulesValue() {
    QFETCH(QByteArray, button);
    QFETCH(int, channel);
    QFETCH(bool, tempHigh);
    QFETCH(QByteArray, field);
    QFETCH(QString, expected);
    // Both choices are made before the click, because the request is built from them: the channel
    // picks the register and tempHigh the resolution.
    tool_->setChannel(channel);
    tool_->setTempHigh(tempHigh);

    // No events are processed between the click and the check below, so a reply cannot have filled
    // the field yet. Without that check, a value left over from before could pass for an answer.
    tool_->click(button.constData());
    // The request blanks the field, so what shows next came over the line.
    QVERIFY2(tool_->shown(field.constData()).trimmed().isEmpty(),
             qPrintable(tool_->shown(field.constData())));

    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown(field.constData()), expected, kReplyWaitMs);
    // One click sends exactly one request; a repeat or an extra poll would fail here.
    QCOMPARE(received_.size(), 1);
    expectLastExchangeEchoed();
    QCOMPARE(tool_->monitorFrames().size(), 2);
    QVERIFY(tool_->messages.messages.isEmpty());
}

void TestE2eWindow::readAllShowsSixChannels_data() {
    QTest::addColumn<bool>("tempHigh");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("0.1 degree") << false
                                << QStringList{"25.3", "-5.7", "300.0", "错误", "-1.5", "1234.5"};
    QTest::newRow("0.01 degree") << true << QStringList{"25.34", "-5.70", "300.00",
                                                        "错误",  "-1.50", "1234.50"};
}

void TestE2eWindow::readAllShowsSixChannels() {
    QFETCH(bool, tempHigh);
    QFETCH(QStringList, expected);
    tool_->setTempHigh(tempHigh);
    // Same order as the expected list, CH1 to CH6.
    const char* fields[] = {"PT_T1", "PT_T2", "PT_T3", "PT_T4", "PT_T5", "PT_T6"};

    // One button blanks all six fields, each to a single space.
    tool_->click("Command45");
    for (const char* field : fields)
        QCOMPARE(tool_->shown(field), QStringLiteral(" "));

    // Only the last channel is waited for. The others are compared at once afterwards, so they
    // must be filled by the time PT_T6 is.
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown("PT_T6"), expected[5], kReplyWaitMs);
    for (int ch = 0; ch < 6; ++ch)
        QCOMPARE(tool_->shown(fields[ch]), expected[ch]);
    expectLastExchangeEchoed();
}

// Each row sets a control, writes it with one button and reads it back with another.
// expectedRegister is the raw 16-bit content, so negative values appear in their unsigned form.
void TestE2eWindow::writeChangesTheModule_data() {
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("expectedRegister");
    // A later read through the window shows the new setting.
    QTest::addColumn<QByteArray>("readButton");
    QTest::addColumn<QByteArray>("readField");
    QTest::addColumn<QString>("readExpected");

    QTest::newRow("station address")
        << QByteArray("fhGPRSaddr") << "9" << -1 << QByteArray("Command21") << int(REG_STATION_ADDR)
        << 9 << QByteArray("Command20") << QByteArray("fhGPRSaddr") << "9";
    QTest::newRow("device baud") << QByteArray("bt") << "19200" << -1 << QByteArray("Command6")
                                 << int(REG_BAUD) << 6 << QByteArray("Command7") << QByteArray("bt")
                                 << "19200";
    QTest::newRow("stop bits") << QByteArray("usart_stop") << "1.0" << -1 << QByteArray("Command64")
                               << int(REG_STOP_BITS) << 0 << QByteArray("Command65")
                               << QByteArray("usart_stop") << "1.0";
    QTest::newRow("parity") << QByteArray("usart_PS") << "ODD" << -1 << QByteArray("Command60")
                            << int(REG_PARITY) << 1 << QByteArray("Command55")
                            << QByteArray("usart_PS") << "ODD";
    QTest::newRow("input type CH3")
        << QByteArray("IN_Type") << "N" << 2 << QByteArray("Command31") << int(REG_INPUT_TYPE + 2)
        << 0x17 << QByteArray("Command30") << QByteArray("IN_Type") << "N";
    // 25.34 + 2.5 = 27.84 degrees, shown in tenths.
    QTest::newRow("offset CH1 shows in the reading")
        << QByteArray("TM_User_revise") << "2.5" << 0 << QByteArray("Command10") << int(REG_OFFSET)
        << 25 << QByteArray("Command41") << QByteArray("PT_T1") << "27.8";
    // -12.8 degrees is -128 tenths, and 65536 - 128 = 65408 = 0xFF80.
    QTest::newRow("offset CH6 at the low end")
        << QByteArray("TM_User_revise") << "-12.8" << 5 << QByteArray("Command10")
        << int(REG_OFFSET + 5) << 0xFF80 << QByteArray("Command11") << QByteArray("TM_User_revise")
        << "-12.8";
}

void TestE2eWindow::writeChangesTheModule() {
    QFETCH(QByteArray, control);
    QFETCH(QString, value);
    QFETCH(int, channel);
    QFETCH(QByteArray, button);
    QFETCH(int, reg);
    QFETCH(int, expectedRegister);
    QFETCH(QByteArray, readButton);
    QFETCH(QByteArray, readField);
    QFETCH(QString, readExpected);
    const SimulatedModule& module = sim_->module();
    // The register must start with a different value, or the wait below would succeed at once
    // without any write.
    QVERIFY(module.readRegister(static_cast<uint16_t>(reg)) != expectedRegister);

    tool_->setChannel(channel);
    tool_->set(control.constData(), value);
    tool_->click(button.constData());

    // The module changes before its reply has reached the window, so the monitor needs a wait of
    // its own after this one.
    QTRY_COMPARE_WITH_TIMEOUT(int(module.readRegister(static_cast<uint16_t>(reg)).value_or(-1)),
                              expectedRegister, kReplyWaitMs);
    // The module echoes a write, and the tool shows the echo.
    QTRY_COMPARE_WITH_TIMEOUT(tool_->monitorFrames().size(), 2, kReplyWaitMs);
    expectLastExchangeEchoed();
    // The reply repeats the request byte for byte. In the station address row that means it still
    // comes from the old address 7, and only later requests use 9.
    QCOMPARE(written_.last(), received_.last());

    // Requests go to the address the module now answers to.
    tool_->set("Slaveaddr", QString::number(module.stationAddress()));
    // In most rows the field read back is the one just typed into. The click blanks it, so the
    // expected text can only return with the reply.
    tool_->click(readButton.constData());
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown(readField.constData()), readExpected, kReplyWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(tool_->monitorFrames().size(), 4, kReplyWaitMs);
    expectLastExchangeEchoed();
    QVERIFY(tool_->messages.messages.isEmpty());
}

// Three requests: the restart command, a read that falls into the silence, and a read after it.
void TestE2eWindow::restartThenReadAfterTheSilence() {
    SimulatedModule& module = sim_->module();
    tool_->click("Command38");
    QTRY_COMPARE_WITH_TIMEOUT(module.restartCount(), 1, kReplyWaitMs);
    // The first six bytes leave out the two CRC bytes: station 7, function 06, register 0x0025,
    // value 0x55AA.
    QCOMPARE(HexText(received_.last().left(6)), QStringLiteral("07 06 00 25 55 AA"));
    QTRY_COMPARE_WITH_TIMEOUT(tool_->monitorFrames().size(), 2, kReplyWaitMs);
    expectLastExchangeEchoed();

    // While the module restarts it hears the request and stays silent.
    tool_->click("Command29");
    QTRY_COMPARE_WITH_TIMEOUT(received_.size(), 2, kReplyWaitMs);
    QVERIFY(module.isRestarting());
    // Still only the restart's own reply; the second request was heard but not answered.
    QCOMPARE(written_.size(), 1);

    // After the silence the next read is answered as usual.
    sim_->ticks().advance(module.restartSilenceMs());
    QVERIFY(!module.isRestarting());
    tool_->click("Command29");
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown("random_ID"), QStringLiteral("48879"), kReplyWaitMs);
    expectLastExchangeEchoed();
    // The silent read left no received line: sent, received, sent, sent, received.
    QList<bool> directions;
    for (const MonitorFrame& frame : tool_->monitorFrames())
        directions.append(frame.sent);
    QCOMPARE(directions, (QList<bool>{true, false, true, true, false}));
}

// The position comes from monitorLength taken before the click. Both count QString characters, and
// the result is right only while the monitor appends and removes nothing in front.
QString TestE2eWindow::monitorSince(int position) const {
    return tool_->control<QPlainTextEdit>("txtMonitor")->toPlainText().mid(position);
}

static int monitorLength(const RealPortWindow& tool) {
    return int(tool.control<QPlainTextEdit>("txtMonitor")->toPlainText().size());
}

// With no channel chosen the offset read asks for 0x02F7, below the channel
// registers; the module answers "illegal data address".
void TestE2eWindow::exceptionReplyIsNamedAndFillsNothing() {
    tool_->setChannel(-1);
    // A value is put in first, so the empty field at the end shows that the request cleared it and
    // the exception did not refill it.
    tool_->set("TM_User_revise", QStringLiteral("5"));
    // The spy is set up before the click so that the signal cannot be missed. Index [0][1] further
    // down is the second argument of its first emission.
    QSignalSpy finished(tool_->window, &frmMain::ReplyFinished);
    const int before = monitorLength(*tool_);

    tool_->click("Command11");

    QVERIFY(finished.wait(kReplyWaitMs));
    QCOMPARE(HexText(received_.last()), QStringLiteral("07 03 02 F7 00 01 34 26"));
    // Exception reply of station 7, CRC by hand (CRC-16/MODBUS).
    QCOMPARE(HexText(written_.last()), QStringLiteral("07 83 02 20 F0"));
    QCOMPARE(monitorSince(before),
             QStringLiteral("发送: \n07 03 02 F7 00 01 34 26\n"
                            "接收: \n07 83 02 20 F0\n"
                            "异常应答: 功能码 03, 异常码 02 (非法数据地址)\n"));
    QCOMPARE(tool_->shown("TM_User_revise"), QString());
    QCOMPARE(finished[0][1].value<ReplyOutcome>(), ReplyOutcome::Exception);
    // Nothing was read, so "设置" has nothing of the module's to write back.
    QVERIFY(tool_->messages.messages.isEmpty());
}

void TestE2eWindow::wrongCrcIsShownAndFillsNothing() {
    FaultOptions faults;
    // A rate of 1.0 spoils every reply, and the fixed seed repeats the same damage on each run.
    faults.crcErrorRate = 1.0;
    faults.seed = 3;
    sim_->setFaults(faults);
    QSignalSpy finished(tool_->window, &frmMain::ReplyFinished);
    const int before = monitorLength(*tool_);

    tool_->click("Command45");

    QVERIFY(finished.wait(kReplyWaitMs));
    QCOMPARE(finished[0][1].value<ReplyOutcome>(), ReplyOutcome::BadCrc);
    // written_ holds the bytes as they went out, damage included, and the monitor must show
    // exactly those.
    QCOMPARE(monitorSince(before), QStringLiteral("发送: \n") + HexText(received_.last()) +
                                       QStringLiteral("\n接收(校验错误): \n") +
                                       HexText(written_.last()) + QLatin1Char('\n'));
    for (const char* field : {"PT_T1", "PT_T2", "PT_T3", "PT_T4", "PT_T5", "PT_T6"})
        QCOMPARE(tool_->shown(field), QStringLiteral(" "));
}

void TestE2eWindow::stationThatIsNotThereShowsNoReply() {
    // The PC side as a first start leaves it: 300 8N1, so the wait for one
    // register is (8 + 7) bytes x 10 bits / 300 = 500 ms, plus 500.
    QCOMPARE(tool_->shown("Combt"), QStringLiteral("300"));
    tool_->set("Slaveaddr", QStringLiteral("5"));
    QSignalSpy finished(tool_->window, &frmMain::ReplyFinished);
    const int before = monitorLength(*tool_);

    tool_->click("Command29");
    // The wait begins within the click itself, before any event is processed.
    QVERIFY(tool_->window->AwaitingReply());

    QVERIFY(finished.wait(kReplyWaitMs));
    QCOMPARE(finished[0][1].value<ReplyOutcome>(), ReplyOutcome::NoReply);
    // The module hears the frame for station 5 but, being station 7, writes nothing.
    QCOMPARE(HexText(received_.last()), QStringLiteral("05 03 00 21 00 01 D5 84"));
    QVERIFY(written_.isEmpty());
    QCOMPARE(monitorSince(before),
             QStringLiteral("发送: \n05 03 00 21 00 01 D5 84\n无应答 (1000 ms)\n"));
    QCOMPARE(tool_->shown("random_ID"), QStringLiteral(" "));
    QVERIFY(!tool_->window->AwaitingReply());
}

// The module runs at 9600; a PC side at another speed hears garbage.
void TestE2eWindow::wrongPcSpeedShowsCrcError() {
    // The other tests get their answers with the PC side left at 300, so speeds have to agree only
    // once this check is on.
    sim_->server()->setLineSpeedCheck(true);
    // The new speed is chosen with the port closed and takes effect when it is opened again.
    tool_->click("cmdClosePort");
    tool_->set("Combt", QStringLiteral("19200"));
    QVERIFY(tool_->openPort());
    QSignalSpy finished(tool_->window, &frmMain::ReplyFinished);
    int before = monitorLength(*tool_);

    tool_->click("Command29");

    QVERIFY(finished.wait(kReplyWaitMs));
    QCOMPARE(finished[0][1].value<ReplyOutcome>(), ReplyOutcome::BadCrc);
    // Only the heading is looked for, since the garbled bytes under it are not predicted here.
    QVERIFY2(monitorSince(before).contains(QStringLiteral("\n接收(校验错误): \n")),
             qPrintable(monitorSince(before)));
    QCOMPARE(tool_->shown("random_ID"), QStringLiteral(" "));

    // At the module's speed the same read is answered.
    tool_->click("cmdClosePort");
    tool_->set("Combt", QStringLiteral("9600"));
    QVERIFY(tool_->openPort());
    // Taken again so that the CRC error of the first read is not counted against the second.
    before = monitorLength(*tool_);
    tool_->click("Command29");
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown("random_ID"), QStringLiteral("48879"), kReplyWaitMs);
    QVERIFY(!monitorSince(before).contains(QStringLiteral("校验错误")));
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestE2eWindow)
#include "tst_e2ewindow.moc"
