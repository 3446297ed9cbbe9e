// The command line's line handling against the simulator program: a slow line
// whose request and reply take longer than the time-out, a PC at another line
// speed than the module's (the simulator garbles its replies then), a path
// named once in an open failure, and a station-0 request.

#include "CliPrograms.h"
#include "SimProgram.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

class TestCliSimLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void slowLineIsNotTimedOut();
    void anotherLineSpeed_data();
    void anotherLineSpeed();
    void openFailureNamesThePathOnce();
    void stationZeroWritesTheAddress();
    void twoModulesAtStationZeroCollide();
    void everyFailureIsOneJsonObject_data();
    void everyFailureIsOneJsonObject();

private:
    QStringList on(const SimProgram& sim, const QStringList& args) const {
        return QStringList{QStringLiteral("--port"), sim.port()} + args;
    }
    QTemporaryDir config_;
    std::unique_ptr<CliPrograms> programs_;
};

void TestCliSimLine::initTestCase() {
    QVERIFY(config_.isValid());
    programs_ = std::make_unique<CliPrograms>(config_.path());
}

void TestCliSimLine::slowLineIsNotTimedOut() {
    // At 300 bit/s a read of the six temperatures is 8 + 17 bytes, 833 ms on
    // the line; a prompt module answers within --timeout beyond that (the simulator
    // waits out 3.5 characters, 129 ms, before it answers).
    SimProgram sim;
    QVERIFY(sim.start({"--baud", "300"}, nullptr, config_.path()));
    const CliResult r =
        programs_->cli(on(sim, {"--baud", "300", "--timeout", "100", "read", "temp"}));
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out.count(QLatin1Char('\n')), 6);
}

void TestCliSimLine::anotherLineSpeed_data() {
    QTest::addColumn<QString>("retries");
    QTest::addColumn<QString>("message");
    QTest::newRow("one reply") << "0"
                               << "CRC error";
    QTest::newRow("again and again") << "2"
                                     << "garbled reply: check the baud rate and parity";
}

void TestCliSimLine::anotherLineSpeed() {
    QFETCH(QString, retries);
    QFETCH(QString, message);
    SimProgram sim;
    QVERIFY(sim.start({"--baud", "19200"}, nullptr, config_.path()));
    const CliResult r =
        programs_->cli(on(sim, {"--baud", "9600", "--retries", retries, "--json", "read", "id"}));
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("no reply")), qPrintable(r.err));
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QVERIFY2(o["error"].toString().startsWith(message), qPrintable(r.out));
    QCOMPARE(o["exit"].toInt(), 4);
}

void TestCliSimLine::openFailureNamesThePathOnce() {
    const CliResult r = programs_->cli({"--port", "/dev/null", "read", "id"});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.err.trimmed(),
             QStringLiteral("tqm6c250-cli: /dev/null: Inappropriate ioctl for device"));
}

void TestCliSimLine::stationZeroWritesTheAddress() {
    SimProgram sim;
    QVERIFY(sim.start({"--address", "7"}, nullptr, config_.path()));
    CliResult r = programs_->cli(on(sim, {"--address", "0", "write", "address", "9"}));
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = programs_->cli(on(sim, {"--address", "9", "read", "address"}));
    QCOMPARE(r.out.trimmed(), QStringLiteral("9"));
}

void TestCliSimLine::twoModulesAtStationZeroCollide() {
    // Two modules answer 0 at once: a CRC error that says why, never silence.
    SimProgram sim;
    QVERIFY(sim.start({"--stations", "3,5"}, nullptr, config_.path()));
    const CliResult r = programs_->cli(on(sim, {"--address", "0", "read", "id"}));
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.err.contains(QStringLiteral("CRC error")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("two or more collide")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("no reply")), qPrintable(r.err));
    // Each by its own address answers.
    QCOMPARE(programs_->cli(on(sim, {"--address", "5", "read", "id"})).exitCode, 0);
}

void TestCliSimLine::everyFailureIsOneJsonObject_data() {
    QTest::addColumn<QStringList>("args"); // after --port; "SIM" stands for the simulator's port
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QJsonValue>("station"); // null: the failure is no station's
    QTest::newRow("unknown command")
        << QStringList{"SIM", "frobnicate"} << 2 << "unknown command 'frobnicate'" << QJsonValue();
    QTest::newRow("no such device") << QStringList{"/dev/tqm-no-such-tty", "read", "id"} << 3
                                    << "/dev/tqm-no-such-tty does not exist" << QJsonValue();
    QTest::newRow("not a serial device")
        << QStringList{"/dev/null", "read", "id"} << 3
        << "/dev/null: Inappropriate ioctl for device" << QJsonValue();
    QTest::newRow("silent station")
        << QStringList{"SIM", "--address", "9", "--timeout", "200", "read", "id"} << 4
        << "no reply within 200 ms" << QJsonValue(9);
    // A value the options refuse, told in JSON also with --json before it.
    QTest::newRow("bad option value") << QStringList{"SIM", "read", "id", "--timeout", "soon"} << 2
                                      << "--timeout" << QJsonValue();
    QTest::newRow("channel out of range") << QStringList{"SIM", "read", "temp", "7"} << 2
                                          << "channel 7 is outside 1~6" << QJsonValue();
}

void TestCliSimLine::everyFailureIsOneJsonObject() {
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, error);
    QFETCH(QJsonValue, station);
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, config_.path()));
    args.replaceInStrings(QStringLiteral("SIM"), sim.port());
    const CliResult r = programs_->cli(QStringList{"--json", "--port"} + args);
    QCOMPARE(r.exitCode, exit);
    QVERIFY(!r.err.isEmpty());
    const QStringList out = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(out.size(), 1);
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(out.at(0).toUtf8(), &parsed);
    QCOMPARE(parsed.error, QJsonParseError::NoError);
    const QJsonObject o = doc.object();
    QVERIFY2(o["error"].toString().contains(error), qPrintable(out.at(0)));
    QCOMPARE(o["exit"].toInt(), exit);
    QCOMPARE(o["station"], station);
    // The message on stderr as well.
    QVERIFY2(r.err.contains(o["message"].toString()), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestCliSimLine)
#include "tst_clisimline.moc"
