// tqm6c250-cli as scripts run it, against tqm6c250-sim on a pseudo-terminal:
// every command, its output (text and JSON), its exit status, and that the
// module ends up as asked.

#include "CliPrograms.h"
#include "SimProgram.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exit statuses as documented in --help and the manual page.
constexpr int kOk = 0, kUsage = 2, kPort = 3, kNoReply = 4, kMismatch = 6;

// Empty parts are dropped, so the newline that ends the output does not count as one more line:
// "a\nb\n" gives two entries. Blank lines vanish as well, so a size check on the result cannot
// notice them.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table, and the slot of the same name without the suffix runs once for each row. Tests that need
// a module start their own SimProgram on the stack, so no register value carries over from one row
// or test to the next. What they do share is config_ and the files and links left in it.
class TestCliProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void readsHeldTemperature_data();
    void readsHeldTemperature();
    void brokenSensor();
    void readAllIsTheWholeState();
    void jsonParses_data();
    void jsonParses();
    void writeThenRead_data();
    void writeThenRead();
    void refusedValueSendsNothing_data();
    void refusedValueSendsNothing();
    void silentStationFailsWithinTimeout_data();
    void silentStationFailsWithinTimeout();
    void addressZeroAndHighAddresses_data();
    void addressZeroAndHighAddresses();
    void restartSilencesTheModule();
    void scanFindsStationFive();
    void scanFindsTheLineSpeed();
    void dumpAppliedToAnotherGivesTheSameProfile();
    void watchCountThree();
    void watchGoesOnWithoutReplies();
    void watchEndsCleanlyOnCtrlC();
    void portsListsTheSimulator();
    void portErrors_data();
    void portErrors();
    void permissionDeniedNamesDialout_data();
    void permissionDeniedNamesDialout();
    void helpNamesExitCodes();

private:
    bool startSim(SimProgram& sim, const QStringList& args = {});
    // The port goes first and the caller's arguments follow unchanged, so args can hold further
    // global options such as --address or --json ahead of the command.
    QStringList on(const SimProgram& sim, const QStringList& args) const {
        return QStringList{QStringLiteral("--port"), sim.port()} + args;
    }

    // One directory serves the whole run. Profiles, CSV files and port links written here stay
    // until the test object is destroyed, so a test that creates a fixed name must cope with an
    // earlier row having made it already.
    QTemporaryDir config_;
    // Declared after config_ and therefore destroyed before it, so the directory outlives the
    // helper that was given its path.
    std::unique_ptr<CliPrograms> programs_;
};

// Qt Test calls this before any other slot and runs none of the tests if it fails, which is why
// the others use programs_ without checking it.
void TestCliProgram::initTestCase() {
    QVERIFY(config_.isValid());
    programs_ = std::make_unique<CliPrograms>(config_.path());
}

// The simulator gets the same directory as the CLI helper. The port links live below it, so a name
// from sim.port() can be resolved by the programs under test.
bool TestCliProgram::startSim(SimProgram& sim, const QStringList& args) {
    return sim.start(args, nullptr, config_.path());
}

void TestCliProgram::readsHeldTemperature_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CH1 in hundredths")
        << QStringList{"read", "temp", "1", "--hundredths"} << "CH1 25.34";
    // The 0.1-degree register holds the same reading rounded.
    QTest::newRow("CH1 in tenths") << QStringList{"read", "temp", "1"} << "CH1 25.3";
    // The channel is given as CH4 here and as a bare number in the rows above; both spellings must
    // be accepted. The value also checks that sign and fraction survive together: -18.05, not
    // -18.5 or 18.05.
    QTest::newRow("CH4, negative")
        << QStringList{"read", "temp", "CH4", "--hundredths"} << "CH4 -18.05";
}

void TestCliProgram::readsHeldTemperature() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    SimProgram sim;
    // Only channels 1 and 4 are held at fixed values, the two the rows ask for.
    QVERIFY(startSim(sim, {"--temp", "1=25.34", "--temp", "4=-18.05"}));
    const CliResult r = programs_->cli(on(sim, args));
    QCOMPARE(r.exitCode, kOk);
    QCOMPARE(r.out.trimmed(), expected);
}

// A channel without a usable sensor is a valid answer, not a failed command: the exit status stays
// 0 and the fault shows in the value, as a word in text and as null in JSON.
void TestCliProgram::brokenSensor() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--broken", "2"}));
    CliResult r = programs_->cli(on(sim, {"read", "temp", "2", "--hundredths"}));
    QCOMPARE(r.exitCode, kOk);
    QCOMPARE(r.out.trimmed(), QStringLiteral("CH2 错误"));
    r = programs_->cli(on(sim, {"--json", "read", "temp"}));
    const QJsonObject temps = QJsonDocument::fromJson(r.out.toUtf8()).object()["temp"].toObject();
    // The broken channel must keep its key, so that scripts can count on six entries.
    QCOMPARE(temps.size(), 6);
    // isNull() is true for an explicit null only. A missing key yields an undefined value, for
    // which it is false, so this also proves that CH2 is present.
    QVERIFY(temps["CH2"].isNull());
    QVERIFY(temps["CH1"].isDouble());
}

void TestCliProgram::readAllIsTheWholeState() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--id", "4660", "--temp", "3=30.25"}));
    const CliResult r = programs_->cli(on(sim, {"read", "all", "--hundredths"}));
    QCOMPARE(r.exitCode, kOk);
    const QStringList out = lines(r.out);
    // This makes 24 lines: six for the module as a whole and eighteen for three quantities on each
    // of six channels. A value added to or dropped from "read all" changes the sum and has to be
    // reflected here.
    QCOMPARE(out.size(), 6 + 3 * 6);
    QVERIFY(out.contains(QStringLiteral("id 4660")));
    QVERIFY(out.contains(QStringLiteral("address 1")));
    QVERIFY(out.contains(QStringLiteral("baud 9600")));
    QVERIFY(out.contains(QStringLiteral("stop 1")));
    QVERIFY(out.contains(QStringLiteral("parity none")));
    QVERIFY(out.contains(QStringLiteral("temp CH3 30.25")));
    QVERIFY(out.contains(QStringLiteral("offset CH6 0")));
}

void TestCliProgram::jsonParses_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("key"); // a key the object must hold; empty for an array
    QTest::newRow("read id") << QStringList{"read", "id"} << "id";
    QTest::newRow("read all") << QStringList{"read", "all"} << "input-type";
    QTest::newRow("read temp hundredths") << QStringList{"read", "temp", "--hundredths"} << "temp";
    QTest::newRow("read offset 3") << QStringList{"read", "offset", "3"} << "offset";
    QTest::newRow("read device-temp") << QStringList{"read", "device-temp"} << "device-temp";
    QTest::newRow("write") << QStringList{"write", "offset", "2", "0.5"} << "verified";
    QTest::newRow("restart") << QStringList{"restart"} << "restart";
    QTest::newRow("dump") << QStringList{"dump"} << "offset";
    // Limited to one row because the test parses the whole output as a single JSON document; a
    // second row after the first would be a parse error.
    QTest::newRow("watch row") << QStringList{"watch", "--count", "1"} << "time";
    QTest::newRow("scan") << QStringList{"scan", "--addresses", "1-2", "--timeout", "100"} << "";
}

void TestCliProgram::jsonParses() {
    QFETCH(QStringList, args);
    QFETCH(QString, key);
    SimProgram sim;
    QVERIFY(startSim(sim));
    // The option is placed before the command, so each row's args can be written as they would be
    // without JSON.
    const CliResult r = programs_->cli(on(sim, QStringList{"--json"} + args));
    QCOMPARE(r.exitCode, kOk);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(r.out));
    if (key.isEmpty()) {
        QVERIFY(doc.isArray());
        QCOMPARE(doc.array().at(0).toObject()["address"].toInt(), 1);
        // The simulator was started without --id, so this is its default identity: 0x1234 is 4660,
        // the number the line speed scan below expects in text form.
        QCOMPARE(doc.array().at(0).toObject()["id"].toInt(), 0x1234);
    } else {
        QVERIFY2(doc.object().contains(key), qPrintable(r.out));
    }
}

void TestCliProgram::writeThenRead_data() {
    QTest::addColumn<QStringList>("write");
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<QString>("expected");
    QTest::newRow("offset") << QStringList{"write", "offset", "2", "-1.5"}
                            << QStringList{"read", "offset", "2"} << "CH2 -1.5";
    // -12.8 is the lowest offset accepted. Its counterpart 12.7 is written in the dump test, and
    // 12.8, one tenth further, is among the refused values.
    QTest::newRow("offset at the bottom") << QStringList{"write", "offset", "6", "-12.8"}
                                          << QStringList{"read", "offset", "6"} << "CH6 -12.8";
    QTest::newRow("input type") << QStringList{"write", "input-type", "4", "K"}
                                << QStringList{"read", "input-type", "4"} << "CH4 K";
    // Typed in lower case but read back as CU50: the input is matched without regard to case, and
    // the output has one fixed spelling.
    QTest::newRow("input type, any case") << QStringList{"write", "input-type", "1", "cu50"}
                                          << QStringList{"read", "input-type", "1"} << "CH1 CU50";
    QTest::newRow("baud") << QStringList{"write", "baud", "19200"} << QStringList{"read", "baud"}
                          << "19200";
    QTest::newRow("stop") << QStringList{"write", "stop", "2"} << QStringList{"read", "stop"}
                          << "2";
    QTest::newRow("parity") << QStringList{"write", "parity", "even"}
                            << QStringList{"read", "parity"} << "even";
    // The read has to ask station 7, since the module leaves its old address as soon as the write
    // takes effect. The other rows reach it at the default address for both steps.
    QTest::newRow("address") << QStringList{"write", "address", "7"}
                             << QStringList{"--address", "7", "read", "address"} << "7";
}

// Two separate runs of the program are used, so the expected value must come from the module and
// not from anything the writing process remembered.
void TestCliProgram::writeThenRead() {
    QFETCH(QStringList, write);
    QFETCH(QStringList, read);
    QFETCH(QString, expected);
    SimProgram sim;
    QVERIFY(startSim(sim));
    const CliResult w = programs_->cli(on(sim, write));
    QVERIFY2(w.exitCode == kOk, qPrintable(w.err));
    // The write command does its own verification and says so; the read that follows checks that
    // claim independently.
    QVERIFY(w.out.contains(QStringLiteral("written and read back")));
    const CliResult r = programs_->cli(on(sim, read));
    QCOMPARE(r.exitCode, kOk);
    QCOMPARE(r.out.trimmed(), expected);
}

void TestCliProgram::refusedValueSendsNothing_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("range");
    QTest::newRow("station 255") << QStringList{"write", "address", "255"} << "1~254";
    // Just one step outside the range. In tenths of a degree the limits are -128 and 127, so 12.8
    // would be 128.
    QTest::newRow("offset 12.8") << QStringList{"write", "offset", "1", "12.8"} << "-12.8~12.7";
    QTest::newRow("channel 7") << QStringList{"write", "input-type", "7", "K"} << "1~6";
    QTest::newRow("baud 43000") << QStringList{"write", "baud", "43000"} << "115200";
    QTest::newRow("unknown type") << QStringList{"write", "input-type", "2", "X"} << "PT100";
}

// Shows in two ways that a refused value is caught before anything is sent: the profile is the
// same before and after, and the simulator's log holds no frame beyond those of the two dumps. The
// log is needed because a write the module itself rejected would also leave the profile unchanged.
void TestCliProgram::refusedValueSendsNothing() {
    QFETCH(QStringList, args);
    QFETCH(QString, range);
    SimProgram sim;
    // With --verbose the simulator writes a line starting with "rx " to stderr for a frame it
    // receives; the count at the end relies on it.
    QVERIFY(startSim(sim, {"--verbose"}));
    const CliResult before = programs_->cli(on(sim, {"dump"}));
    QCOMPARE(before.exitCode, kOk);
    const CliResult refused = programs_->cli(on(sim, args));
    QCOMPARE(refused.exitCode, kUsage);
    // One line exactly: the reason with the permitted range, not the whole usage text.
    QCOMPARE(lines(refused.err).size(), 1);
    QVERIFY2(refused.err.contains(range), qPrintable(refused.err));
    QVERIFY(refused.out.isEmpty());
    const CliResult after = programs_->cli(on(sim, {"dump"}));
    QCOMPARE(after.out, before.out);
    // The two dumps' requests reached the module, and nothing else.
    sim.stop(SIGTERM);
    // A dump is expected to take six requests, so two dumps give 12 "rx " lines and a refused
    // write that leaked out would make at least 13. If dump starts to group its register reads
    // differently, this number must follow.
    const int framesPerDump = 6;
    QCOMPARE(sim.stderrText().count(
                 QRegularExpression(QStringLiteral("^rx "), QRegularExpression::MultilineOption)),
             2 * framesPerDump);
}

void TestCliProgram::silentStationFailsWithinTimeout_data() {
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("retries");
    QTest::newRow("300 ms") << 300 << 0;
    QTest::newRow("200 ms, two retries") << 200 << 2;
}

void TestCliProgram::silentStationFailsWithinTimeout() {
    QFETCH(int, timeoutMs);
    QFETCH(int, retries);
    SimProgram sim;
    QVERIFY(startSim(sim));
    // The simulator runs at its default address, so nobody answers as station 9 and every attempt
    // has to run into its time-out.
    const CliResult r =
        programs_->cli(on(sim, {"--address", "9", "--timeout", QString::number(timeoutMs),
                                "--retries", QString::number(retries), "read", "id"}));
    QCOMPARE(r.exitCode, kNoReply);
    QVERIFY2(r.err.contains(QStringLiteral("no reply within %1 ms").arg(timeoutMs)),
             qPrintable(r.err));
    // Retries come on top of the first attempt: 200 ms with two retries waits 200 * 3 = 600 ms, so
    // the run must take from 600 to just under 3600 ms. Without retries, 300 ms gives 300 to just
    // under 3300.
    const int waited = timeoutMs * (retries + 1);
    QVERIFY2(r.ms >= waited, qPrintable(QString::number(r.ms)));
    // Not a speed test: only that it gave up after its time-outs, not much later.
    QVERIFY2(r.ms < waited + 3000, qPrintable(QString::number(r.ms)));
}

void TestCliProgram::addressZeroAndHighAddresses_data() {
    QTest::addColumn<QString>("moduleAddress");
    QTest::addColumn<QString>("askedAddress");
    QTest::newRow("0 reaches station 1") << "1"
                                         << "0";
    QTest::newRow("0 reaches station 200") << "200"
                                           << "0";
    QTest::newRow("250, above libmodbus's 247") << "250"
                                                << "250";
    QTest::newRow("254") << "254"
                         << "254";
}

// Address 0 must work for writes as well as reads. The offset is written through the asked address
// and then read through the module's real one, which shows that the value landed in that module.
void TestCliProgram::addressZeroAndHighAddresses() {
    QFETCH(QString, moduleAddress);
    QFETCH(QString, askedAddress);
    SimProgram sim;
    QVERIFY(startSim(sim, {"--address", moduleAddress}));
    CliResult r = programs_->cli(on(sim, {"--address", askedAddress, "read", "address"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    // Expected is the module's own address even if 0 was asked: with the module at 200, "--address
    // 0 read address" prints 200.
    QCOMPARE(r.out.trimmed(), moduleAddress);
    r = programs_->cli(on(sim, {"--address", askedAddress, "write", "offset", "3", "2.5"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    r = programs_->cli(on(sim, {"--address", moduleAddress, "read", "offset", "3"}));
    QCOMPARE(r.out.trimmed(), QStringLiteral("CH3 2.5"));
}

// The pause is 1500 ms. The first read gives up after 200 ms and so falls well inside it; the
// sleep of 1800 ms is longer than the whole pause, so the last read comes after its end however
// quickly the earlier steps ran.
void TestCliProgram::restartSilencesTheModule() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--restart-ms", "1500"}));
    CliResult r = programs_->cli(on(sim, {"restart"}));
    QCOMPARE(r.exitCode, kOk);
    r = programs_->cli(on(sim, {"--timeout", "200", "read", "id"}));
    QCOMPARE(r.exitCode, kNoReply);
    QThread::msleep(1800);
    r = programs_->cli(on(sim, {"read", "id"}));
    QCOMPARE(r.exitCode, kOk);
}

void TestCliProgram::scanFindsStationFive() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--address", "5", "--id", "777"}));
    const CliResult r = programs_->cli(on(sim, {"scan", "--addresses", "1-8", "--timeout", "100"}));
    QCOMPARE(r.exitCode, kOk);
    // Comparing the complete list also proves that the seven silent addresses in 1-8 leave no line
    // of their own.
    QCOMPARE(lines(r.out), QStringList{QStringLiteral("station 5 at 9600 8N1: ID 777")});
    // Not a terminal: no progress on stderr.
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
}

void TestCliProgram::scanFindsTheLineSpeed() {
    SimProgram sim;
    // Two addresses at three speeds make six combinations, of which only station 5 at 19200 is
    // right. A scan that tried just its first speed would miss it.
    QVERIFY(startSim(sim, {"--address", "5", "--baud", "19200"}));
    const CliResult r = programs_->cli(
        on(sim, {"scan", "--addresses", "4-5", "--bauds", "9600,19200,38400", "--timeout", "150"}));
    QCOMPARE(r.exitCode, kOk);
    // At a speed other than its own the module may be heard as garbage; that
    // is told as garbage, never as a station found.
    QStringList answered;
    for (const QString& line : lines(r.out)) {
        if (!line.contains(QStringLiteral(": garbage: ")))
            answered << line;
    }
    QCOMPARE(answered, QStringList{QStringLiteral("station 5 at 19200 8N1: ID 4660")});
    // Station 5 lies outside 1-3, so nothing can be found, and a scan without a result must report
    // that through its exit status.
    const CliResult none =
        programs_->cli(on(sim, {"scan", "--addresses", "1-3", "--timeout", "50"}));
    QCOMPARE(none.exitCode, kNoReply);
}

// Round trip of a profile: module a is changed away from its defaults, dumped to a file, and the
// file applied to an untouched module b, whose dump must then equal a's character for character.
void TestCliProgram::dumpAppliedToAnotherGivesTheSameProfile() {
    SimProgram a;
    SimProgram b;
    QVERIFY(startSim(a, {"--address", "3"}));
    QVERIFY(startSim(b));
    const QStringList onA{"--port", a.port(), "--address", "3"};
    // Input types, offsets at both signs and the three line settings are all changed, so that a
    // field left out by dump or apply would show up as a difference. No command passes line
    // settings of its own, so the test passes only if the module stays reachable after the parity,
    // stop and baud writes.
    for (const QStringList& w :
         {QStringList{"write", "input-type", "2", "K"},
          QStringList{"write", "input-type", "6", "PT1000"},
          QStringList{"write", "offset", "5", "-0.7"}, QStringList{"write", "offset", "1", "12.7"},
          QStringList{"write", "parity", "even"}, QStringList{"write", "stop", "2"},
          QStringList{"write", "baud", "38400"}}) {
        const CliResult r = programs_->cli(onA + w);
        QVERIFY2(r.exitCode == kOk, qPrintable(w.join(' ') + r.err));
    }
    const QString file = config_.filePath(QStringLiteral("a.ini"));
    QCOMPARE(programs_->cli(onA + QStringList{"dump", file}).exitCode, kOk);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString profileA = QString::fromUtf8(written.readAll());
    QVERIFY(profileA.contains(QStringLiteral("address = 3")));
    // Matching across the line break ties the type to its channel: a K under another section would
    // not satisfy it.
    QVERIFY(profileA.contains(QStringLiteral("[CH2]\ninput-type = K")));

    // b is still at its default address here, so apply is called without --address. The profile
    // contains address 3, which moves b while it is being applied.
    const CliResult applied = programs_->cli(on(b, {"apply", file}));
    QVERIFY2(applied.exitCode == kOk, qPrintable(applied.err));
    // b answers its new address now.
    const CliResult dumpB = programs_->cli(on(b, {"--address", "3", "dump"}));
    QCOMPARE(dumpB.exitCode, kOk);
    QCOMPARE(dumpB.out, profileA);
}

void TestCliProgram::watchCountThree() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--temp", "2=21.07"}));
    const CliResult r =
        programs_->cli(on(sim, {"watch", "--count", "3", "--interval", "200", "--hundredths"}));
    QCOMPARE(r.exitCode, kOk);
    const QStringList out = lines(r.out);
    // One header line and three rows.
    QCOMPARE(out.size(), 4);
    QCOMPARE(out[0], QStringLiteral("time,CH1,CH2,CH3,CH4,CH5,CH6"));
    // A row is a UTC time with milliseconds, then six values with two decimals. CH2 is pinned to
    // the held 21.07, which also checks the column order: one value stands before it and exactly
    // four after.
    static const QRegularExpression row(QStringLiteral(
        R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z),-?\d+\.\d\d,21\.07(,-?\d+\.\d\d){4}$)"));
    QDateTime previous;
    for (int i = 1; i <= 3; ++i) {
        const auto m = row.match(out[i]);
        QVERIFY2(m.hasMatch(), qPrintable(out[i]));
        const QDateTime stamp = QDateTime::fromString(m.captured(1), Qt::ISODateWithMs);
        QVERIFY(stamp.isValid());
        // The first row has no predecessor, so three rows give two comparisons. The limit is 150
        // ms for an interval of 200 to allow for scheduling jitter between the stamps.
        if (previous.isValid())
            QVERIFY(previous.msecsTo(stamp) >= 150);
        previous = stamp;
    }

    const QString file = config_.filePath(QStringLiteral("watch.csv"));
    QCOMPARE(programs_->cli(on(sim, {"watch", "--count", "2", "--interval", "0", "--output", file}))
                 .exitCode,
             kOk);
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The file gets the header too, so two rows make three lines.
    QCOMPARE(lines(QString::fromUtf8(csv.readAll())).size(), 3);
}

void TestCliProgram::watchGoesOnWithoutReplies() {
    SimProgram sim;
    // Both kinds of row must occur among the eight for the checks below to hold. The fixed seed is
    // there to keep the pattern of lost replies the same from run to run; changing it, or the
    // number of requests per row, can upset that.
    QVERIFY(startSim(sim, {"--drop-rate", "0.5", "--seed", "7"}));
    const CliResult r =
        programs_->cli(on(sim, {"watch", "--count", "8", "--interval", "0", "--timeout", "150"}));
    // Losing some rows does not stop the watch, but the final status still reports it, even though
    // other rows were complete.
    QCOMPARE(r.exitCode, kNoReply);
    const QStringList out = lines(r.out);
    QCOMPARE(out.size(), 9);
    int missing = 0;
    int complete = 0;
    for (const QString& line : out.mid(1)) {
        const QStringList cells = line.split(QLatin1Char(','));
        QCOMPARE(cells.size(), 7);
        // A lost reply blanks the whole row: all six channel cells read "no reply" while the time
        // stays. A row with only some cells missing is counted in neither variable and makes the
        // sum below fall short of 8.
        if (cells.mid(1) == QStringList(6, QStringLiteral("no reply")))
            ++missing;
        else if (!line.contains(QStringLiteral("no reply")))
            ++complete;
    }
    QVERIFY(missing > 0);
    QVERIFY(complete > 0);
    QCOMPARE(missing + complete, 8);
    // One message on stderr for each missed row, and none for the complete ones.
    QCOMPARE(lines(r.err).size(), missing);
}

void TestCliProgram::watchEndsCleanlyOnCtrlC() {
    SimProgram sim;
    QVERIFY(startSim(sim));
    // Run through QProcess directly, because a watch without --count goes on until interrupted and
    // the signal has to be sent while it is running. terminate() would send SIGTERM, whereas
    // Ctrl-C is SIGINT.
    QProcess watch;
    watch.setProcessEnvironment(programs_->environment());
    watch.start(QStringLiteral(TQM_CLI_PROGRAM), on(sim, {"watch", "--interval", "100"}));
    QVERIFY(watch.waitForStarted(5000));
    QString out;
    // Three lines mean the header, one full row and at least the start of a second, so the signal
    // arrives when the loop is well under way. This also shows that rows reach a pipe as they are
    // produced and not only at exit.
    while (lines(out).size() < 3) {
        QVERIFY(watch.waitForReadyRead(5000));
        out += QString::fromUtf8(watch.readAllStandardOutput());
    }
    ::kill(static_cast<pid_t>(watch.processId()), SIGINT);
    QVERIFY(watch.waitForFinished(5000));
    // Checked before the exit code, which means nothing if the process was killed by the signal
    // instead of handling it.
    QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(watch.exitCode(), kOk);
    // Picks up what was written between the last read and the exit; without it the final row could
    // look cut off.
    out += QString::fromUtf8(watch.readAllStandardOutput());
    // Every row complete: it ended between rows, not in the middle of one.
    QVERIFY(out.endsWith(QLatin1Char('\n')));
    // Skips the header; each row has the time and six channels, hence seven cells.
    for (const QString& row : lines(out).mid(1))
        QCOMPARE(row.split(QLatin1Char(',')).size(), 7);
}

void TestCliProgram::portsListsTheSimulator() {
    SimProgram sim;
    QVERIFY(startSim(sim));
    CliResult r = programs_->cli({"ports"});
    QCOMPARE(r.exitCode, kOk);
    QVERIFY2(lines(r.out).contains(sim.port() + QLatin1Char(' ') + sim.device()),
             qPrintable(r.out));
    r = programs_->cli({"--json", "ports"});
    QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object()[sim.port()].toString(), sim.device());
    // A number beyond the default map exists as a link only, and is listed too.
    const QString ports = config_.filePath(QStringLiteral("tqm6c250/ports"));
    // The link is named after the port in lower case, while the listing prints the name in
    // capitals.
    QVERIFY(QFileInfo(ports + QStringLiteral("/") + sim.port().toLower()).isSymLink());
    QVERIFY(QFile::link(sim.device(), ports + QStringLiteral("/com150")));
    r = programs_->cli({"ports"});
    // Removed before the result is checked, because a failing QVERIFY2 returns at once and would
    // leave the link behind for later tests.
    QFile::remove(ports + QStringLiteral("/com150"));
    QVERIFY2(lines(r.out).contains(QStringLiteral("COM150 ") + sim.device()), qPrintable(r.out));
}

void TestCliProgram::portErrors_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::newRow("COM number without a link") << "COM97"
                                               << "COM97 names no device";
    QTest::newRow("no such path") << "/dev/tqm-no-such-tty"
                                  << "/dev/tqm-no-such-tty does not exist";
    QTest::newRow("link to nothing") << "com98"
                                     << "COM98 is linked to /dev/tqm-gone";
}

void TestCliProgram::portErrors() {
    QFETCH(QString, port);
    QFETCH(QString, message);
    const QString links = config_.filePath(QStringLiteral("tqm6c250/ports"));
    QDir().mkpath(links);
    // The directory is shared by all rows and QFile::link() does not replace an existing file, so
    // the link from the previous row has to go first. On the first row there is nothing to remove,
    // and the result is ignored.
    QFile::remove(links + QStringLiteral("/com98"));
    QVERIFY(QFile::link(QStringLiteral("/dev/tqm-gone"), links + QStringLiteral("/com98")));
    // No simulator is needed: in all three rows the port cannot be opened, so the run ends with
    // status 3 and the message has to say which of the three causes it was.
    const CliResult r = programs_->cli({"--port", port, "read", "id"});
    QCOMPARE(r.exitCode, kPort);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestCliProgram::permissionDeniedNamesDialout_data() {
    QTest::addColumn<bool>("dialoutDevice"); // root:dialout 0660, as udev gives serial adapters
    QTest::addColumn<QString>("advice");
    QTest::newRow("root:dialout 0660") << true << "join the group dialout";
    // The simulator's pty is its owner's alone: no group membership helps there.
    QTest::newRow("root:root 0600") << false << "no group gives access";
}

void TestCliProgram::permissionDeniedNamesDialout() {
    QFETCH(bool, dialoutDevice);
    QFETCH(QString, advice);
    // Only root can give the device another owner and start a program under another user ID;
    // elsewhere the test is skipped, not failed.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("needs root and setpriv to run the program as another user");
    SimProgram sim;
    QVERIFY(startSim(sim));
    const QByteArray device = QFile::encodeName(sim.device());
    // Recreates the ownership of a usual serial adapter on the pseudo-terminal. In the other row
    // the device keeps the mode it was created with.
    if (dialoutDevice) {
        const group* dialout = ::getgrnam("dialout");
        if (!dialout)
            QSKIP("no group dialout here");
        QCOMPARE(::chown(device.constData(), 0, dialout->gr_gid), 0);
        QCOMPARE(::chmod(device.constData(), 0660), 0);
    }
    // User and group 65534 with no supplementary groups is neither the owner nor in the device's
    // group, so a mode of 0660 denies access as surely as 0600. The device is named by its path,
    // which keeps the port links in the temporary directory out of this test.
    const CliResult r =
        programs_->cli({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                        TQM_CLI_PROGRAM, "--port", sim.device(), "read", "id"},
                       60000, QStringLiteral("setpriv"));
    QCOMPARE(r.exitCode, kPort);
    QVERIFY2(r.err.contains(QStringLiteral("permission denied")), qPrintable(r.err));
    QVERIFY2(r.err.contains(advice), qPrintable(r.err));
    // Advice to join a group would mislead here, so the word must not appear at all.
    if (!dialoutDevice)
        QVERIFY2(!r.err.contains(QStringLiteral("dialout")), qPrintable(r.err));
}

void TestCliProgram::helpNamesExitCodes() {
    const CliResult r = programs_->cli({"--help"});
    QCOMPARE(r.exitCode, kOk);
    // The two leading spaces and the number tie each word to its code in the table, so swapping
    // two meanings fails the test.
    for (const char* code :
         {"  2  usage", "  3  port", "  4  no reply", "  5  exception", "  6  verify"})
        QVERIFY2(r.out.contains(QLatin1String(code)), code);
    QCOMPARE(programs_->cli({"read", "id"}).exitCode, kUsage); // no --port
    QCOMPARE(programs_->cli({"--port", "COM1", "frobnicate"}).exitCode, kUsage);
    // An option that the command does not take is an error, not ignored: --hundredths applies to
    // temperatures, not to the ID. No simulator runs in this test, and the status must still be 2
    // and not 3, so the command line has to be judged before the port is.
    QCOMPARE(programs_->cli({"--port", "COM1", "--hundredths", "read", "id"}).exitCode, kUsage);
    Q_UNUSED(kMismatch);
}

QTEST_GUILESS_MAIN(TestCliProgram)
#include "tst_cliprogram.moc"
