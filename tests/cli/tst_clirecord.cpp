// What tqm6c250-cli vouches for, against tqm6c250-sim: the production
// record's fields for every command and for a run refused before its first
// frame, a trim that checks what it left, and a write to station 0 on a line
// of several modules.

#include "CliPrograms.h"
#include "SimProgram.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <sys/stat.h>

namespace {

// Exit codes the rows expect of the command line program. kNoReply covers both a silent station
// and a station 0 that several modules answer; kMismatch is a trim that ran but ended outside its
// tolerance. The row with a missing profile expects a plain 1, which has no name here.
constexpr int kOk = 0, kUsage = 2, kPort = 3, kNoReply = 4, kMismatch = 6;

// Reads a report as one JSON object per line. A file that cannot be opened gives an empty list, so
// a test that expects one record fails on the count. A line that is not valid JSON still counts,
// as an empty object, and shows up in the field checks instead.
QList<QJsonObject> records(const QString& path) {
    QFile f(path);
    QList<QJsonObject> all;
    if (!f.open(QIODevice::ReadOnly))
        return all;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // A report that ends in a newline splits into one empty piece too many, which must not
        // count as a record.
        if (!line.isEmpty())
            all << QJsonDocument::fromJson(line).object();
    }
    return all;
}

// True only if every byte was accepted. The QFile closes as it goes out of scope, so the contents
// are flushed before the caller starts a program that reads them.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The file's SHA-256 as coreutils' sha256sum gives it.
QString sha256sum(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("sha256sum"), {path});
    if (!p.waitForFinished(10000))
        return {};
    // sha256sum prints the digest, then spaces and the path; the part before the first space is
    // the digest alone.
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

} // namespace

// Each test runs the real program as a process of its own and judges it by exit code, output and
// the report file it leaves. Simulators are local to a test function, so every row begins with a
// new one and no setting written by one row reaches the next.
class TestCliRecord : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCommandsRecord_data();
    void everyCommandsRecord();
    void refusedRunLeavesARecord_data();
    void refusedRunLeavesARecord();
    void applyNamesItsProfile();
    void writeHasBeforeAndAfter();
    void trimBeyondItsTolerance();
    void reportFollowsTheUmask_data();
    void reportFollowsTheUmask();
    void stationZeroOnALineOfTwo_data();
    void stationZeroOnALineOfTwo();

private:
    // Simulators get the same config_ directory that programs_ was built with, so initTestCase
    // must have run first.
    bool startSim(SimProgram& sim, const QStringList& args = {}) {
        return sim.start(args, nullptr, config_.path());
    }
    // Puts --port ahead of the given arguments, so these may begin with further options and end
    // with the command.
    QStringList on(const SimProgram& sim, const QStringList& args) const {
        return QStringList{QStringLiteral("--port"), sim.port()} + args;
    }
    // Rows of one test reuse the same file name, so a record from the row before must go first, or
    // it could be read as this run's. The umask test needs it too: creation permissions apply only
    // to a file that does not exist yet.
    QString freshFile(const QString& name) const {
        const QString path = work_.filePath(name);
        QFile::remove(path);
        return path;
    }

    // Members are destroyed in reverse order, so programs_ goes before the directory whose path it
    // was given.
    QTemporaryDir config_;
    QTemporaryDir work_;
    std::unique_ptr<CliPrograms> programs_;
};

void TestCliRecord::initTestCase() {
    QVERIFY(config_.isValid());
    QVERIFY(work_.isValid());
    programs_ = std::make_unique<CliPrograms>(config_.path());
    // Written once and shared by the apply rows and applyNamesItsProfile, which expects the -0.7
    // of CH2 back from the module. Changing the offset here means changing it there.
    QVERIFY(writeFile(work_.filePath(QStringLiteral("golden.ini")),
                      "[module]\nparity = none\n\n[CH2]\ninput-type = K\noffset = -0.7\n"));
}

void TestCliRecord::everyCommandsRecord_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QStringList>("keys"); // the command's own fields
    const QString golden = work_.filePath(QStringLiteral("golden.ini"));
    const QString dumped = work_.filePath(QStringLiteral("dumped.ini"));
    QTest::newRow("read temp") << QStringList{"read", "temp"} << "read"
                               << "ok" << kOk << QStringList{"values"};
    QTest::newRow("read all") << QStringList{"read", "all"} << "read"
                              << "ok" << kOk << QStringList{"values"};
    QTest::newRow("write") << QStringList{"write", "offset", "3", "1.5"} << "write"
                           << "ok" << kOk << QStringList{"before", "after", "writes"};
    QTest::newRow("restart") << QStringList{"restart"} << "restart"
                             << "ok" << kOk << QStringList();
    QTest::newRow("dump") << QStringList{"dump", dumped} << "dump"
                          << "ok" << kOk << QStringList{"values"};
    QTest::newRow("apply") << QStringList{"apply", golden} << "apply"
                           << "ok" << kOk << QStringList{"profile", "before", "after", "writes"};
    // Channel 2 is started at 25.34. Against 25.00 the offset steps of 0.1 allow -0.3 at best,
    // leaving 25.04; the error of 0.04 is within the default tolerance of 0.05, hence ok.
    QTest::newRow("trim") << QStringList{"trim", "2", "--reference", "25.00", "--samples", "2"}
                          << "trim"
                          << "ok" << kOk << QStringList{"channels", "writes", "reference"};
    // The simulator is at station 1 here, so nothing answers 9. The 100 ms must agree with the
    // error text checked in everyCommandsRecord. Even this failed read is expected to carry its
    // values field.
    QTest::newRow("a station that is silent")
        << QStringList{"--address", "9", "--timeout", "100", "read", "id"} << "read"
        << "failed" << kNoReply << QStringList{"values"};
}

void TestCliRecord::everyCommandsRecord() {
    QFETCH(QStringList, args);
    QFETCH(QString, command);
    QFETCH(QString, verdict);
    QFETCH(int, exit);
    QFETCH(QStringList, keys);
    SimProgram sim;
    // The id is checked in each successful record, and the temperature is there for the trim row.
    // The other rows are indifferent to both.
    QVERIFY(startSim(sim, {"--id", "4660", "--temp", "2=25.34"}));
    const QString path = freshFile(QStringLiteral("every.jsonl"));
    const CliResult r = programs_->cli(on(
        sim, QStringList{"--report", path, "--operator", "J. Lind", "--serial", "SN-0042"} + args));
    QCOMPARE(r.exitCode, exit);
    const QList<QJsonObject> all = records(path);
    QCOMPARE(all.size(), 1);
    const QJsonObject rec = all.first();
    QVERIFY(QDateTime::fromString(rec["time"].toString(), Qt::ISODateWithMs).isValid());
    QVERIFY(rec["tool"].toString().startsWith(QStringLiteral("tqm6c250-cli ")));
    QCOMPARE(rec["host"].toString(), QSysInfo::machineHostName());
    QCOMPARE(rec["command"].toString(), command);
    // Only the start is compared: the port as it was given, then a device path in parentheses,
    // whose name differs from run to run.
    QVERIFY(rec["port"].toString().startsWith(sim.port() + QStringLiteral(" (/dev/")));
    QCOMPARE(rec["line"].toString(), QStringLiteral("9600 8N1"));
    // contains() matches a whole argument, so "9" is found only in the silent station's row. A new
    // row with a bare "9" for another purpose would wrongly be expected at station 9.
    QCOMPARE(rec["station"].toInt(), args.contains("9") ? 9 : 1);
    QCOMPARE(rec["operator"].toString(), QStringLiteral("J. Lind"));
    QCOMPARE(rec["serial"].toString(), QStringLiteral("SN-0042"));
    QCOMPARE(rec["verdict"].toString(), verdict);
    QCOMPARE(rec["exit"].toInt(), exit);
    QVERIFY(rec["durationMs"].isDouble());
    QVERIFY(rec["durationMs"].toDouble() >= 0);
    // The id can only come from a module that answered, so it goes with success, and an error text
    // goes with failure.
    if (exit == kOk) {
        QCOMPARE(rec["id"].toInt(), 4660);
        QVERIFY2(!rec.contains(QStringLiteral("error")), qPrintable(QJsonDocument(rec).toJson()));
    } else {
        QVERIFY(!rec.contains(QStringLiteral("id")));
        QVERIFY2(rec["error"].toString().contains(QStringLiteral("no reply within 100 ms")),
                 qPrintable(QJsonDocument(rec).toJson()));
    }
    for (const QString& key : keys)
        QVERIFY2(rec.contains(key), qPrintable(key));
    // Only some commands record these two; where they are present they must be objects keyed by
    // setting, not bare values.
    for (const QString& key : {QStringLiteral("before"), QStringLiteral("after")}) {
        if (rec.contains(key))
            QVERIFY2(rec[key].isObject(), qPrintable(key));
    }
}

void TestCliRecord::refusedRunLeavesARecord_data() {
    QTest::addColumn<QStringList>("args"); // "SIM" stands for the simulator's port
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("error");
    QTest::newRow("no such port") << QStringList{"--port", "/dev/tqm-no-such-tty", "read", "id"}
                                  << kPort << "does not exist";
    // Not /dev/null: another test takes that one, and its lock, at the same time.
    QTest::newRow("a port that is no serial line")
        << QStringList{"--port", "/dev/zero", "read", "id"} << kPort << "ioctl";
    QTest::newRow("a bad value") << QStringList{"--port", "SIM", "write", "offset", "2", "99"}
                                 << kUsage << "-12.8";
    QTest::newRow("a bad option") << QStringList{"--port", "SIM",       "read",
                                                 "id",     "--timeout", "never"}
                                  << kUsage << "--timeout";
    QTest::newRow("a profile that is missing")
        << QStringList{"--port", "SIM", "apply", "/nonexistent/golden.ini"} << 1 << "golden.ini";
}

void TestCliRecord::refusedRunLeavesARecord() {
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, error);
    SimProgram sim;
    // The last check looks for "rx " lines in the simulator's stderr, which is why it is started
    // with --verbose.
    QVERIFY(startSim(sim, {"--verbose"}));
    // This replaces the text inside every argument, not just whole ones, so no other argument in a
    // row may contain "SIM" in capitals.
    args.replaceInStrings(QStringLiteral("SIM"), sim.port());
    const QString path = freshFile(QStringLiteral("refused.jsonl"));
    // The report options stand ahead of the row's own arguments, and so ahead of the one that is
    // refused.
    const CliResult r = programs_->cli(QStringList{"--report", path, "--serial", "SN-7"} + args);
    QCOMPARE(r.exitCode, exit);
    const QList<QJsonObject> all = records(path);
    QCOMPARE(all.size(), 1);
    const QJsonObject rec = all.first();
    QCOMPARE(rec["verdict"].toString(), QStringLiteral("failed"));
    QCOMPARE(rec["exit"].toInt(), exit);
    QVERIFY2(rec["error"].toString().contains(error), qPrintable(QJsonDocument(rec).toJson()));
    QCOMPARE(rec["serial"].toString(), QStringLiteral("SN-7"));
    QCOMPARE(rec["host"].toString(), QSysInfo::machineHostName());
    QVERIFY(!rec.contains(QStringLiteral("id")));
    QVERIFY(QDateTime::fromString(rec["time"].toString(), Qt::ISODateWithMs).isValid());
    // Refused before the first frame.
    QVERIFY(!sim.stderrText().contains(QStringLiteral("rx ")));
}

void TestCliRecord::applyNamesItsProfile() {
    SimProgram sim;
    QVERIFY(startSim(sim));
    const QString golden = work_.filePath(QStringLiteral("golden.ini"));
    const QString path = freshFile(QStringLiteral("apply.jsonl"));
    // The profile names neither baud nor stop, so those come from --set alone, while the offset
    // comes from the file. The record keeps the --set values as the strings typed, but the
    // settings afterwards as numbers.
    const CliResult r = programs_->cli(
        on(sim, {"--report", path, "apply", golden, "--set", "baud=19200", "--set", "stop=2"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    // value(0) yields an empty object when there is no record, so the comparisons below fail
    // instead of reading past the end of the list.
    const QJsonObject rec = records(path).value(0);
    QCOMPARE(rec["profile"]["path"].toString(), QFileInfo(golden).absoluteFilePath());
    QCOMPARE(rec["profile"]["sha256"].toString(), sha256sum(golden));
    QCOMPARE(rec["set"]["baud"].toString(), QStringLiteral("19200"));
    QCOMPARE(rec["set"]["stop"].toString(), QStringLiteral("2"));
    QCOMPARE(rec["after"]["baud"].toInt(), 19200);
    QCOMPARE(rec["after"]["offset"]["CH2"].toDouble(), -0.7);
}

void TestCliRecord::writeHasBeforeAndAfter() {
    SimProgram sim;
    QVERIFY(startSim(sim));
    const QString path = freshFile(QStringLiteral("write.jsonl"));
    // This first write goes unrecorded and gives the module an offset other than its initial one.
    // The second run must then report -2.5 as before, a value it can only have read from the
    // module, and 1.2 as after.
    QCOMPARE(programs_->cli(on(sim, {"write", "offset", "4", "-2.5"})).exitCode, kOk);
    const CliResult r = programs_->cli(on(sim, {"--report", path, "write", "offset", "4", "1.2"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    const QJsonObject rec = records(path).value(0);
    QCOMPARE(rec["before"]["offset"]["CH4"].toDouble(), -2.5);
    QCOMPARE(rec["after"]["offset"]["CH4"].toDouble(), 1.2);
}

// 25.34 held, 25.00 wanted: the 0.1 step leaves +0.04, which a tolerance of
// 0.01 does not take (worked by hand: offset -0.3, as left 25.04).
void TestCliRecord::trimBeyondItsTolerance() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--temp", "2=25.34"}));
    const QString path = freshFile(QStringLiteral("trim.jsonl"));
    const CliResult r = programs_->cli(on(sim, {"--report", path, "trim", "2", "--reference",
                                                "25.00", "--samples", "2", "--tolerance", "0.01"}));
    QCOMPARE(r.exitCode, kMismatch);
    QVERIFY2(r.out.contains(QStringLiteral("offset written -0.3, as left 25.04, error +0.04 "
                                           "(tolerance 0.01): mismatch")),
             qPrintable(r.out));
    QVERIFY2(r.err.contains(QStringLiteral("beyond the tolerance 0.01")), qPrintable(r.err));
    const QJsonObject rec = records(path).value(0);
    QCOMPARE(rec["verdict"].toString(), QStringLiteral("mismatch"));
    QVERIFY(rec["error"].toString().contains(QStringLiteral("beyond the tolerance")));
    // The default tolerance, 0.05 and the spread of steady samples, takes it.
    const CliResult again =
        programs_->cli(on(sim, {"trim", "2", "--reference", "25.04", "--samples", "2"}));
    // The first trim left the channel at 25.04, which is now the reference. Steady samples have no
    // spread, so the tolerance printed is the bare 0.05.
    QVERIFY2(again.exitCode == kOk, qPrintable(again.err + again.out));
    QVERIFY2(again.out.contains(QStringLiteral("(tolerance 0.05)")), qPrintable(again.out));
}

void TestCliRecord::reportFollowsTheUmask_data() {
    // Each mode is 0666 with the mask's bits cleared: 0666 without 022 is 0644, and without 077 it
    // is 0600.
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    QTest::newRow("077") << 077 << 0600;
    QTest::newRow("022") << 022 << 0644;
    QTest::newRow("002") << 002 << 0664;
}

// A new record file gets what the umask allows, as files of the shell do.
void TestCliRecord::reportFollowsTheUmask() {
    QFETCH(int, mask);
    QFETCH(int, mode);
    const QString path = freshFile(QStringLiteral("umask.jsonl"));
    // The umask belongs to the whole process and the child inherits it, so it is set just around
    // the run. It must be put back before the first check, because a failing QCOMPARE returns from
    // the function at once and would leave the mask in force for later tests. The missing port
    // makes the run short, yet it still writes a record.
    const mode_t before = ::umask(static_cast<mode_t>(mask));
    const CliResult r =
        programs_->cli({"--report", path, "--port", "/dev/tqm-no-such-tty", "read", "id"});
    ::umask(before);
    QCOMPARE(r.exitCode, kPort);
    // The struct keyword is needed, as the function stat hides the type of the same name.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(static_cast<int>(st.st_mode & 0777), mode);
}

void TestCliRecord::stationZeroOnALineOfTwo_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("write") << QStringList{"write", "offset", "1", "1.1"};
    QTest::newRow("apply") << QStringList{"apply", work_.filePath(QStringLiteral("golden.ini"))};
}

void TestCliRecord::stationZeroOnALineOfTwo() {
    QFETCH(QStringList, args);
    SimProgram sim;
    QVERIFY(startSim(sim, {"--stations", "3,5"}));
    const CliResult before3 = programs_->cli(on(sim, {"--address", "3", "dump"}));
    const CliResult before5 = programs_->cli(on(sim, {"--address", "5", "dump"}));
    QCOMPARE(before3.exitCode, kOk);
    const CliResult r = programs_->cli(on(sim, QStringList{"--address", "0"} + args));
    // The exit code is the one for no reply although both modules do answer: the run is refused
    // because a write to station 0 would reach both.
    QCOMPARE(r.exitCode, kNoReply);
    QVERIFY2(r.err.contains(
                 QStringLiteral("several modules answer station 0: write to each station instead")),
             qPrintable(r.err));
    // Nothing written: each module holds what it held.
    QCOMPARE(programs_->cli(on(sim, {"--address", "3", "dump"})).out, before3.out);
    QCOMPARE(programs_->cli(on(sim, {"--address", "5", "dump"})).out, before5.out);
    // One module alone at station 0 takes it.
    SimProgram one;
    // The same arguments now succeed through station 0 on a module at address 7, so it was the
    // second module that caused the refusal, not the address or the command.
    QVERIFY(startSim(one, {"--address", "7"}));
    const CliResult alone = programs_->cli(on(one, QStringList{"--address", "0"} + args));
    QVERIFY2(alone.exitCode == kOk, qPrintable(alone.err));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestCliRecord)
#include "tst_clirecord.moc"
