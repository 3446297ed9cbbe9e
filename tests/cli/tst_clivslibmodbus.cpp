// tqm6c250-cli against an independent slave: a plain libmodbus RTU server on
// one end of a socat pseudo-terminal pair holds register values set here, the
// program reads them on the other end. Neither side knows the other, so the
// expected values are what was put into the registers.

#include "CliPrograms.h"
#include "LibmodbusSlave.h"
#include "SocatPtyPair.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <modbus/modbus.h>
#include <thread>

// Lets a fault travel as a QTest column: QFETCH takes each value out of a QVariant by its type.
Q_DECLARE_METATYPE(LibmodbusSlave::Fault)

class TestCliVsLibmodbus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reads_data();
    void reads();
    void readAllAsJson();
    void exceptionReplyIsNamed();
    void failuresAreNamed_data();
    void failuresAreNamed();
    void lateReplyNeverReachesTheNextCall();

private:
    // Members are destroyed in reverse order, so the slave goes before the pseudo-terminal pair
    // whose end it has open.
    SocatPtyPair socat_;
    QTemporaryDir config_;
    QString device_;
    LibmodbusSlave slave_;
    std::unique_ptr<CliPrograms> programs_;
};

// Sets up what the test functions share. The order matters: the pair must exist before the slave
// can open one end, and the registers are filled before the slave starts to serve, so no request
// meets half-set values. Without socat the whole test is skipped.
void TestCliVsLibmodbus::initTestCase() {
    if (!SocatPtyPair::available())
        QSKIP("socat is not installed");
    QVERIFY(socat_.start());
    QVERIFY(slave_.start(socat_.end(0)));
    device_ = socat_.end(1);

    // The module's registers by their documented addresses.
    uint16_t* r = slave_.registers();
    r[0x0008] = 2;      // stop bits code: 2
    r[0x0009] = 1;      // parity code: odd
    r[0x001E] = 1;      // station address
    r[0x001F] = 6;      // baud code: 19200
    r[0x0020] = 0xF800; // device temperature: the error value
    r[0x0021] = 0xBEEF; // ID, unsigned
    // The same channels in two scales: CH1 is 253 tenths or 2534 hundredths. -2048 and -20480 on
    // CH3 are the broken-sensor values. CH5's 150000 needs more than 16 bits, and CH6 differs on
    // purpose of the check, 0.7 against 0.01, so reading the wrong table shows.
    const int16_t tenths[] = {253, -183, -2048, 0, 1500, 7};
    const int32_t hundredths[] = {2534, -1830, -20480, 0, 150000, 1};
    for (int ch = 0; ch < 6; ++ch) {
        // The cast keeps the two's complement bits: -183 is stored as 0xFF49.
        r[0x0028 + ch] = static_cast<uint16_t>(tenths[ch]);
        // A hundredths value takes two registers, hence the step of 2: CH6 starts at 0x02B2.
        SetLong(r, 0x02A8 + 2 * ch, hundredths[ch]);
    }
    // One type code per channel from 0x00DC on. The channels not set here are expected to read as
    // PT100.
    r[0x00DC + 2] = 0x10;                     // CH3: K
    r[0x00DC + 5] = 0x17;                     // CH6: N
    // Offsets are in tenths of a degree, so -10 stands for -1.0.
    r[0x02F8] = static_cast<uint16_t>(-10);   // CH1 offset -1.0
    r[0x02F8 + 4] = static_cast<uint16_t>(5); // CH5 offset 0.5
    slave_.serve();
    programs_ = std::make_unique<CliPrograms>(config_.path());
}

// The slave stops first, while the terminal it has open still exists.
void TestCliVsLibmodbus::cleanupTestCase() {
    slave_.stop();
    socat_.stop();
}

// Each row is the arguments after --port and the exact text expected on stdout, apart from blanks
// at the ends.
void TestCliVsLibmodbus::reads_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    // 0xBEEF read as a signed number would print -16657.
    QTest::newRow("id") << QStringList{"read", "id"} << "48879";
    QTest::newRow("baud") << QStringList{"read", "baud"} << "19200";
    QTest::newRow("stop") << QStringList{"read", "stop"} << "2";
    QTest::newRow("parity") << QStringList{"read", "parity"} << "odd";
    // A broken sensor is a value like the others: reads() still requires exit code 0 for this row.
    QTest::newRow("device temp broken") << QStringList{"read", "device-temp"} << "错误";
    QTest::newRow("CH1 hundredths")
        << QStringList{"read", "temp", "1", "--hundredths"} << "CH1 25.34";
    QTest::newRow("CH2 tenths") << QStringList{"read", "temp", "2"} << "CH2 -18.3";
    // The low 16 bits of 150000 alone are 18928 and would print as 189.28, so this row proves that
    // both registers are used.
    QTest::newRow("CH5 hundredths, above 16 bits")
        << QStringList{"read", "temp", "5", "--hundredths"} << "CH5 1500.00";
    // Without a channel number all six are listed, and the broken CH3 does not hide those after
    // it.
    QTest::newRow("all six hundredths")
        << QStringList{"read", "temp", "--hundredths"}
        << "CH1 25.34\nCH2 -18.30\nCH3 错误\nCH4 0.00\nCH5 1500.00\nCH6 0.01";
    QTest::newRow("input types") << QStringList{"read", "input-type"}
                                 << "CH1 PT100\nCH2 PT100\nCH3 K\nCH4 PT100\nCH5 PT100\nCH6 N";
    // Offsets print without a trailing zero: -10 tenths give -1, 5 tenths give 0.5.
    QTest::newRow("offsets") << QStringList{"read", "offset"}
                             << "CH1 -1\nCH2 0\nCH3 0\nCH4 0\nCH5 0.5\nCH6 0";
}

void TestCliVsLibmodbus::reads() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const CliResult r = programs_->cli(QStringList{"--port", device_} + args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out.trimmed(), expected);
}

void TestCliVsLibmodbus::readAllAsJson() {
    const CliResult r =
        programs_->cli({"--port", device_, "--json", "read", "all", "--hundredths"});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // toInt() gives 0 for a JSON string, so the value must be written as a number, not as text.
    QCOMPARE(o["id"].toInt(), 48879);
    QCOMPARE(o["baud"].toInt(), 19200);
    QCOMPARE(o["stop"].toDouble(), 2.0);
    QCOMPARE(o["parity"].toString(), QStringLiteral("odd"));
    // A missing key would be undefined, not null, so this also demands that the broken item is
    // present.
    QVERIFY(o["device-temp"].isNull());
    QCOMPARE(o["temp"].toObject()["CH1"].toDouble(), 25.34);
    QCOMPARE(o["temp"].toObject()["CH2"].toDouble(), -18.3);
    QVERIFY(o["temp"].toObject()["CH3"].isNull());
    QCOMPARE(o["input-type"].toObject()["CH6"].toString(), QStringLiteral("N"));
    QCOMPARE(o["offset"].toObject()["CH1"].toDouble(), -1.0);
}

void TestCliVsLibmodbus::exceptionReplyIsNamed() {
    slave_.useShortMap(true);
    const CliResult r = programs_->cli({"--port", device_, "read", "offset", "1"});
    const CliResult all = programs_->cli({"--port", device_, "read", "all"});
    // Restored before the first check, because a failing QCOMPARE leaves the function at once and
    // the later tests would run on the short map.
    slave_.useShortMap(false);
    // Exit code 5 means that the module answered with an exception; a reply that is absent or
    // damaged gives 4, as in failuresAreNamed().
    QCOMPARE(r.exitCode, 5);
    QVERIFY2(r.err.contains(QStringLiteral("exception 02 (illegal data address) 非法数据地址")),
             qPrintable(r.err));
    // read all names the refused item and still shows the rest.
    QCOMPARE(all.exitCode, 5);
    QVERIFY(all.out.contains(QStringLiteral("input-type CH6 N")));
    QVERIFY(!all.out.contains(QStringLiteral("offset")));
}

// times is the number of requests the fault spoils. delayMs matters to the late row alone and code
// to the exception rows; the others pass 0. message is the start of the error text, so more may
// follow it.
void TestCliVsLibmodbus::failuresAreNamed_data() {
    using Fault = LibmodbusSlave::Fault;
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("message");
    QTest::newRow("silence") << Fault::Silent << 1 << 0 << 0 << QStringList() << 4
                             << "no reply within 300 ms";
    // The reply 300 ms late; the program listens on for another 1000 ms.
    QTest::newRow("late") << Fault::Late << 1 << 1300 << 0 << QStringList{"--timeout", "1000"} << 4
                          << "no reply within 1000 ms (7 bytes came after it and were dropped)";
    // The bytes are station 1, function 3, a count of 2 and the ID 0xBEEF.
    QTest::newRow("wrong CRC") << Fault::WrongCrc << 1 << 0 << 0 << QStringList() << 4
                               << "CRC error: 01 03 02 BE EF";
    // A whole reply to read id has 7 bytes: station, function, count, two of data and two of CRC.
    QTest::newRow("3-byte fragment") << Fault::Fragment << 1 << 0 << 0 << QStringList() << 4
                                     << "incomplete reply: 3 of 7 bytes: 01 03 02";
    QTest::newRow("another station") << Fault::WrongStation << 1 << 0 << 0 << QStringList() << 4
                                     << "reply does not fit: from station 2, not 1";
    QTest::newRow("exception 02") << Fault::Exception << 1 << 0 << 2 << QStringList() << 5
                                  << "exception 02 (illegal data address) 非法数据地址";
    // A code without a name is still reported, in hex, as an unknown exception.
    QTest::newRow("exception 7f") << Fault::Exception << 1 << 0 << 0x7F << QStringList() << 5
                                  << "exception 7f 未知异常";
    // Two retries make three requests, and all three are spoiled. The message then turns from the
    // single CRC error to a hint at the line settings.
    QTest::newRow("CRC errors again and again")
        << Fault::WrongCrc << 3 << 0 << 0 << QStringList{"--retries", "2"} << 4
        << "garbled reply: check the baud rate and parity";
    // The first request is spoiled and the one retry succeeds, so no error may remain in the
    // output.
    QTest::newRow("one CRC error, then a sound reply")
        << Fault::WrongCrc << 1 << 0 << 0 << QStringList{"--retries", "1"} << 0 << "";
}

void TestCliVsLibmodbus::failuresAreNamed() {
    QFETCH(LibmodbusSlave::Fault, fault);
    QFETCH(int, times);
    QFETCH(int, delayMs);
    QFETCH(int, code);
    QFETCH(QStringList, options);
    QFETCH(int, exit);
    QFETCH(QString, message);
    slave_.setFault(fault, times, delayMs, static_cast<uint8_t>(code));
    // The row's options come after --timeout 300, so the late row's own --timeout 1000 has to win,
    // as its message shows.
    const CliResult r =
        programs_->cli(QStringList{"--port", device_, "--timeout", "300", "--json"} + options +
                       QStringList{"read", "id"});
    // Cleared before the checks, so that a failing row cannot leave its fault to the next one.
    slave_.setFault(LibmodbusSlave::Fault::None, 0);
    QCOMPARE(r.exitCode, exit);
    const QStringList out = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // With --json there is exactly one line on stdout, on failure as on success.
    QCOMPARE(out.size(), 1);
    QJsonParseError parsed;
    const QJsonObject o = QJsonDocument::fromJson(out.at(0).toUtf8(), &parsed).object();
    QCOMPARE(parsed.error, QJsonParseError::NoError);
    if (exit == 0) {
        QCOMPARE(o["id"].toInt(), 48879);
        return;
    }
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The failure on stdout as one object a script can take apart.
    QVERIFY2(o["error"].toString().startsWith(message), qPrintable(out.at(0)));
    QCOMPARE(o["station"].toInt(), 1);
    QCOMPARE(o["exit"].toInt(), exit);
}

void TestCliVsLibmodbus::lateReplyNeverReachesTheNextCall() {
    // read id times out; its reply, 01 03 02 FF FF, comes late; the next
    // call's read address must print the address, not 255.
    slave_.registers()[0x0021] = 0xFFFF;
    // 300 ms late, well within the second time-out the program listens on for.
    slave_.setFault(LibmodbusSlave::Fault::Late, 1, 1300);
    // The reply to a one-register read does not say which address was asked for. A late ID reply
    // would therefore fit the next request in station, function, length and CRC.
    const CliResult id = programs_->cli({"--port", device_, "--timeout", "1000", "read", "id"});
    const CliResult address = programs_->cli({"--port", device_, "read", "address"});
    // The shared ID register is put back before any check can leave the function.
    slave_.registers()[0x0021] = 0xBEEF;
    QCOMPARE(id.exitCode, 4);
    QVERIFY2(address.exitCode == 0, qPrintable(address.err));
    QCOMPARE(address.out.trimmed(), QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(TestCliVsLibmodbus)
#include "tst_clivslibmodbus.moc"
