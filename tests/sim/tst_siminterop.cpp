// The simulated module on a real pseudo-terminal, spoken to by two clients it
// was not written for: mbpoll (libmodbus underneath) and the tool's own
// channel with the QSerialPort port layer, request composition and decoding.

#include "ComPortLink.h"
#include "FrameCodec.h"
#include "InProcessModule.h"
#include "Mbpoll.h"
#include "QtSerialPortLayer.h"
#include "Registers.h"
#include "ReplyDecoder.h"
#include "Requests.h"
#include "cComm.h"

#include <QTemporaryDir>
#include <QtTest>

// Drives a simulated module through its serial device path from independent clients and compares
// what they get with the module's own state. init() builds a module with known conditions before
// each test and each data row, and cleanup() destroys it. The mbpoll tests start an external
// program and check its output, or the module after a write. The channel test sends one request
// through cComm, waits for OnComm, and gives the received bytes to ReplyDecoder with the
// expectation derived from that request.
class TestSimInterop : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { sim_.reset(); }
    void mbpollReadsWhatTheModuleHolds_data();
    void mbpollReadsWhatTheModuleHolds();
    void mbpollWriteChangesTheModule();
    void mbpollSeesStandardExceptions();
    void toolChannelReadsTheModule_data();
    void toolChannelReadsTheModule();

private:
    // Filled by init() and emptied by cleanup(). The _data slots run before init(), so they must
    // not use it.
    std::unique_ptr<InProcessModule> sim_;
};

void TestSimInterop::init() {
    // Each test gets a fresh module on a fresh line.
    sim_ = std::make_unique<InProcessModule>();
    QString error;
    QVERIFY2(sim_->serve(&error), qPrintable(error));
    SimulatedModule& m = sim_->module();
    // Channels count from 0 and values are hundredths: this is CH3 at -18.30. The line after it
    // breaks CH6.
    m.sensors().pinChannel(2, -1830); // a freezer
    m.setBroken(5, true);
    // FFF6 is -10 as a signed 16-bit value, in tenths of a degree.
    QVERIFY(m.handleFrame(QByteArray::fromHex("000602F9FFF69824"))); // CH2 offset -1.0
    QCOMPARE(m.offsetTenths(1), int16_t(-10));
}

void TestSimInterop::mbpollReadsWhatTheModuleHolds_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("firstRegister");
    QTest::addColumn<int>("count");

    QTest::newRow("station address") << "4" << int(REG_STATION_ADDR) << 1;
    QTest::newRow("ID") << "4" << int(REG_DEVICE_ID) << 1;
    QTest::newRow("device temperature") << "4" << int(REG_DEVICE_TEMP) << 1;
    QTest::newRow("line codes") << "4" << int(REG_STOP_BITS) << 2;
    QTest::newRow("six temperatures, 0.1") << "4" << int(REG_TEMP_0_1) << 6;
    QTest::newRow("six temperatures, 0.01") << "4:int" << int(REG_TEMP_0_01) << 12;
    QTest::newRow("input types") << "4" << int(REG_INPUT_TYPE) << 6;
    QTest::newRow("offsets") << "4" << int(REG_OFFSET) << 6;
}

void TestSimInterop::mbpollReadsWhatTheModuleHolds() {
    if (!HaveProgram("mbpoll")) {
        QSKIP("mbpoll is not installed");
    }
    QFETCH(QString, type);
    QFETCH(int, firstRegister);
    QFETCH(int, count);
    // A wide value has its high word in the lower register, which is why -B is passed below.
    // Twelve registers then become -c 6.
    const bool wide = type.endsWith(QLatin1String(":int"));
    // mbpoll counts references from 1 and 32-bit values, not registers.
    const MbpollResult r =
        RunMbpoll(sim_->devicePath(), {"-t", type, "-B", "-r", QString::number(firstRegister + 1),
                                       "-c", QString::number(wide ? count / 2 : count)});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    QCOMPARE(r.values.size(), wide ? count / 2 : count);
    for (int i = 0; i < count; i += wide ? 2 : 1) {
        const auto reg = static_cast<uint16_t>(firstRegister + i);
        const uint16_t hi = sim_->module().readRegister(reg).value();
        // FFFF in the high word and F8DA in the low word give -1830; a narrow register is
        // sign-extended from 16 bits instead.
        const qint64 expected = wide ? qint64(int32_t((uint32_t(hi) << 16) |
                                                      sim_->module().readRegister(reg + 1).value()))
                                     : qint64(int16_t(hi));
        QCOMPARE(r.values.value(reg + 1, -999999), expected);
    }
    // The loop compares two views of the same module; these constants pin the absolute result. CH3
    // is register +2, so reference +3, and CH6 is reference +6.
    if (firstRegister == REG_TEMP_0_1) {
        QCOMPARE(r.values.value(REG_TEMP_0_1 + 3), qint64(-183)); // -18.3
        QCOMPARE(r.values.value(REG_TEMP_0_1 + 6), qint64(TEMP_0_1_ERROR));
    }
    // Two registers per channel put CH3 at +4 and CH6 at +10, one more each as mbpoll references.
    if (firstRegister == REG_TEMP_0_01) {
        QCOMPARE(r.values.value(REG_TEMP_0_01 + 5), qint64(-1830));
        QCOMPARE(r.values.value(REG_TEMP_0_01 + 11), qint64(TEMP_0_01_ERROR));
    }
}

void TestSimInterop::mbpollWriteChangesTheModule() {
    if (!HaveProgram("mbpoll")) {
        QSKIP("mbpoll is not installed");
    }
    QProcess mbpoll;
    // Waiting through the spy keeps this thread's event loop running, which
    // QProcess::waitForFinished() would not do.
    QSignalSpy finished(&mbpoll, &QProcess::finished);
    mbpoll.setProcessChannelMode(QProcess::MergedChannels);
    // Baud code 7 (38400) and CH3's input type K (0x10), by function 06.
    mbpoll.start("mbpoll", {"-m", "rtu", "-a", "1", "-b", "9600", "-P", "none", "-1", "-t", "4",
                            "-r", QString::number(REG_BAUD + 1), sim_->devicePath(), "7"});
    QVERIFY(finished.wait(15000));
    QVERIFY2(mbpoll.exitCode() == 0, mbpoll.readAll().constData());
    QCOMPARE(sim_->module().baudCode(), uint8_t(7));

    // The + 2 selects CH3 and the + 1 is mbpoll's counting. The baud code is already 7 here, yet
    // this write at 9600 has to succeed too.
    mbpoll.start("mbpoll",
                 {"-m", "rtu", "-a", "1", "-b", "9600", "-P", "none", "-1", "-t", "4", "-r",
                  QString::number(REG_INPUT_TYPE + 2 + 1), sim_->devicePath(), "16"});
    QVERIFY(finished.wait(15000));
    QVERIFY2(mbpoll.exitCode() == 0, mbpoll.readAll().constData());
    QCOMPARE(sim_->module().inputType(2), uint8_t(0x10));
}

void TestSimInterop::mbpollSeesStandardExceptions() {
    if (!HaveProgram("mbpoll")) {
        QSKIP("mbpoll is not installed");
    }
    // Reference 35 is register 34 (0x0022), the one after the ID at 0x0021.
    const MbpollResult unknown = RunMbpoll(sim_->devicePath(), {"-t", "4", "-r", "35"});
    QVERIFY2(unknown.output.contains(QLatin1String("Illegal data address")),
             qPrintable(unknown.output));
    QVERIFY(unknown.values.isEmpty());
}

void TestSimInterop::toolChannelReadsTheModule_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("high");
    // An empty reply skips the byte comparison and leaves the row to check the decoded texts.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("shown");

    // The module reads CH1 25.34 (drifting values elsewhere are pinned below).
    QTest::newRow("station address") << "01 03 00 1E 00 01" << int(rkStationAddr) << false
                                     << "01 03 02 00 01 79 84" << QStringList{"fhGPRSaddr=1"};
    QTest::newRow("ID") << "01 03 00 21 00 01" << int(rkDeviceId) << false << "01 03 02 12 34 B5 33"
                        << QStringList{"random_ID=4660"};
    QTest::newRow("CH1 0.01") << "01 03 02 A8 00 02" << int(rkCh1) << true
                              << "01 03 04 00 00 09 E6 7D E9" << QStringList{"PT_T1=25.34"};
    // CH2 is pinned at 25.00 and shows 24.0 through the -1.0 offset from init(); 180.25 is rounded
    // up to 180.3 at this resolution.
    QTest::newRow("all, 0.1") << "01 03 00 28 00 06" << int(rkAllChannels) << false << QString()
                              << QStringList{"PT_T1=25.3", "PT_T2=24.0",  "PT_T3=-18.3",
                                             "PT_T4=65.5", "PT_T5=180.3", "PT_T6=错误"};
    QTest::newRow("all, 0.01") << "01 03 02 A8 00 0C" << int(rkAllChannels) << true << QString()
                               << QStringList{"PT_T1=25.34", "PT_T2=24.00",  "PT_T3=-18.30",
                                              "PT_T4=65.50", "PT_T5=180.25", "PT_T6=错误"};
}

void TestSimInterop::toolChannelReadsTheModule() {
    QFETCH(QString, request);
    QFETCH(int, kind);
    QFETCH(bool, high);
    QFETCH(QString, reply);
    QFETCH(QStringList, shown);
    // Five pins for six channels: CH6 stays broken from init(), which gives the last text in the
    // full reads.
    const int32_t pins[] = {2534, 2500, -1830, 6550, 18025};
    for (int ch = 0; ch < 5; ++ch) {
        sim_->module().sensors().pinChannel(ch, pins[ch]);
    }

    QTemporaryDir config;
    // Set before the link and the name map are made, so that configuration found through XDG comes
    // from the temporary directory, not the user's own.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    ComPortLink link;
    QString error;
    QVERIFY2(link.create(90, sim_->devicePath(), &error), qPrintable(error));

    const PortNameMap names(kToolAppName);
    QtSerialPortLayer layer(names);
    SystemTickSource ticks;
    QTimer poll;
    cComm channel(layer, ticks);
    channel.InitObject(&poll);
    QCOMPARE(channel.OpenComm(90, 9600, 0, 0), int32_t(cComm::OpenOk));
    QSignalSpy replies(&channel, &cComm::OnComm);

    const auto frame = FrameWithCrc(request);
    QVERIFY(frame);
    channel.SendData(*frame);
    QVERIFY(replies.wait(3000));
    const QByteArray got = channel.GetData();
    if (!reply.isEmpty()) {
        QCOMPARE(QString::fromLatin1(got.toHex(' ').toUpper()), reply);
    }

    ReplyDecoder decoder;
    // A function 03 reply carries no register address, so the decoder has to be told from the sent
    // frame what was asked, along with kind and resolution.
    const DecodeResult decoded = decoder.process(got, ExpectationOfFrame(*frame, kind, high));
    QCOMPARE(decoded.outcome, ReplyOutcome::Decoded);
    QStringList texts;
    for (const DecodeAction& action : decoded.actions) {
        if (const auto* set = std::get_if<SetText>(&action)) {
            texts << TargetObjectName(set->target) + QLatin1Char('=') + set->text;
        }
    }
    QCOMPARE(texts, shown);
    channel.CloseComm();
    qunsetenv("XDG_CONFIG_HOME");
}

QTEST_GUILESS_MAIN(TestSimInterop)
#include "tst_siminterop.moc"
