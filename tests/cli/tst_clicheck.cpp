// tqm6c250-cli check PLAN against tqm6c250-sim: a plan that passes, plans
// that fail (each kind of check), a line of stations with its summary, the
// records, plans refused before anything is sent, and the certificate read
// back as text with pdftotext (poppler-utils).

#include "CliPrograms.h"
#include "SimProgram.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Exit statuses of the program as the tests below expect them. A run over several stations ends
// with one status, and a single silent station makes it kNoReply even when another station passed.
constexpr int kOk = 0, kFailure = 1, kUsage = 2, kNoReply = 4, kMismatch = 6;

// Skipping empty parts drops the piece after the final newline, so last() on the result is the
// last printed line, where the tests look for the verdict or the summary.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The flush belongs to the result: write() may only fill QFile's buffer and still return the full
// count, so a full disk shows up at the flush. Opening with WriteOnly truncates, so a second call
// with the same path replaces the content.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// A file that cannot be opened gives an empty list. A line that is not valid JSON still gives a
// record, an empty object, so callers compare both the number of records and their fields.
QList<QJsonObject> jsonLines(const QString& path) {
    QFile f(path);
    QList<QJsonObject> records;
    if (!f.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty())
            records << QJsonDocument::fromJson(line).object();
    }
    return records;
}

// What a program outside ours prints; empty when it did not run.
QString run(const QString& program, const QStringList& args) {
    // A program that is not found, is still running after 30 s or exits with a non-zero status
    // gives the same empty string, so callers must treat empty as a failure.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Counts the lines of the simulator's standard error that begin with "rx ". MultilineOption lets ^
// match at each line start; without it the count could never exceed 1. Both callers start the
// simulator with --verbose.
int framesReceived(SimProgram& sim) {
    return static_cast<int>(sim.stderrText().count(
        QRegularExpression(QStringLiteral("^rx "), QRegularExpression::MultilineOption)));
}

} // namespace

// Each test starts a simulator of its own, while the two directories and the CliPrograms object
// are shared by the whole run. Files in work_ therefore outlive the test that wrote them: tests
// use different file names, and the data rows of one test overwrite theirs.
class TestCliCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void planThatPasses();
    void planThatFails_data();
    void planThatFails();
    void jsonOfAFailedPlan();
    void lineOfStationsEndsWithASummary();
    void jsonOfALineIsOneArray();
    void recordsNameThePlanAndEachVerdict();
    void planRefusedBeforeAnythingIsSent_data();
    void planRefusedBeforeAnythingIsSent();
    void certificateReadBackAsText_data();
    void certificateReadBackAsText();
    void certificateOfALineHasAPagePerModule();
    void certificateThatCannotBeWrittenIsRefusedFirst();
    void certificatesOfApplyAndTrim_data();
    void certificatesOfApplyAndTrim();

private:
    // Hands the simulator the same configuration directory that initTestCase() gives to
    // CliPrograms.
    bool startSim(SimProgram& sim, const QStringList& args = {}) {
        return sim.start(args, nullptr, config_.path());
    }
    // Puts the simulator's port in front, so args can go on with more options and must contain the
    // command itself.
    QStringList on(const SimProgram& sim, const QStringList& args) const {
        return QStringList{QStringLiteral("--port"), sim.port()} + args;
    }
    // Returns the full path for the command line, or an empty string when the file could not be
    // written.
    QString plan(const QString& name, const QByteArray& text) {
        const QString path = work_.filePath(name);
        return writeFile(path, text) ? path : QString();
    }
    // Both tools are needed: pdftotext for the words and pdfinfo for the page count. The
    // certificate tests skip when either is not on the PATH, instead of failing.
    bool havePoppler() const {
        return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
    }

    // Declared before programs_, so it is destroyed after it: the directory still exists while
    // CliPrograms is torn down.
    QTemporaryDir config_;
    QTemporaryDir work_;
    std::unique_ptr<CliPrograms> programs_;
};

// Qt Test runs this once before the first test and runs no test when a check in it fails.
// programs_ is created here, not in a constructor, so that the directory it takes has been checked
// first.
void TestCliCheck::initTestCase() {
    QVERIFY(config_.isValid());
    QVERIFY(work_.isValid());
    programs_ = std::make_unique<CliPrograms>(config_.path());
}

void TestCliCheck::planThatPasses() {
    SimProgram sim;
    // The values sit on the edge of the plan's limits: 25.34 is exactly the lower limit of CH1 and
    // -3.50 that of CH2. The test thus fixes that a lower limit belongs to its range.
    QVERIFY(startSim(sim, {"--address", "7", "--id", "4660", "--parity", "even", "--temp",
                           "1=25.34", "--temp", "2=-3.50"}));
    // The ID is written in hexadecimal, 0x1234 = 4096 + 512 + 48 + 4 = 4660, and is expected back
    // in decimal. The [module] lines are checks too, each with a line of its own in the output.
    const QString path = plan("pass.ini", "# bench 2\n[module]\naddress = 7\nparity = even\n"
                                          "[limits]\nid = 0x1234\nCH1 = 25.34..25.40\n"
                                          "CH2 = -3.5..0\n");
    // The address and parity on the command line are how the program reaches this module; the same
    // two settings in the plan are what it compares.
    const CliResult r = programs_->cli(
        on(sim, {"--address", "7", "--parity", "even", "check", path, "--hundredths"}));
    QCOMPARE(r.exitCode, kOk);
    // Comparing the whole list fixes the order as well: the ID comes first although the plan names
    // it after [module]. A range is repeated as the plan wrote it (-3.5..0), while --hundredths
    // gives the measured value two decimals (-3.50).
    QCOMPARE(lines(r.out), (QStringList{"id: expected 4660, measured 4660, ok",
                                        "address: expected 7, measured 7, ok",
                                        "parity: expected even, measured even, ok",
                                        "CH1 temp: expected 25.34..25.40, measured 25.34, ok",
                                        "CH2 temp: expected -3.5..0, measured -3.50, ok", "PASS"}));
}

void TestCliCheck::planThatFails_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QByteArray>("planText");
    QTest::addColumn<QStringList>("cliArgs");
    // The complete line expected for the failed check, not a part of it.
    QTest::addColumn<QString>("failed");
    QTest::newRow("another module's ID")
        << QStringList{"--id", "4661"} << QByteArray("[limits]\nid = 4660\n") << QStringList{}
        << "id: expected 4660, measured 4661, not ok";
    // Without --hundredths the value is read in tenths, so the simulator's 31.00 is printed as
    // 31.0.
    QTest::newRow("above the limit in 0.1 degree")
        << QStringList{"--temp", "2=31.00"} << QByteArray("[limits]\nCH2 = 20.0..30.0\n")
        << QStringList{} << "CH2 temp: expected 20.0..30.0, measured 31.0, not ok";
    // 24.99 rounded to one decimal would be 25.0, which lies inside the range, so this row needs
    // --hundredths to see the miss.
    QTest::newRow("0.01 below the limit")
        << QStringList{"--temp", "1=24.99"} << QByteArray("[limits]\nCH1 = 25.00..26.00\n")
        << QStringList{"--hundredths"} << "CH1 temp: expected 25.00..26.00, measured 24.99, not ok";
    // The range is wide on purpose: the check must fail because there is no number to compare, not
    // because a number lies outside.
    QTest::newRow("a broken sensor")
        << QStringList{"--broken", "3"} << QByteArray("[limits]\nCH3 = -50..150\n") << QStringList{}
        << "CH3 temp: expected -50..150, measured 错误, not ok";
    // The module really talks at 9600, so the exchange succeeds and the plan's 19200 fails as a
    // compared setting, not as a lost reply.
    QTest::newRow("another baud rate")
        << QStringList{} << QByteArray("[module]\nbaud = 19200\n") << QStringList{}
        << "baud: expected 19200, measured 9600, not ok";
}

void TestCliCheck::planThatFails() {
    QFETCH(QStringList, simArgs);
    QFETCH(QByteArray, planText);
    QFETCH(QStringList, cliArgs);
    QFETCH(QString, failed);
    SimProgram sim;
    QVERIFY(startSim(sim, simArgs));
    const QString path = plan("fail.ini", planText);
    const CliResult r = programs_->cli(on(sim, QStringList{"check", path} + cliArgs));
    QCOMPARE(r.exitCode, kMismatch);
    const QStringList out = lines(r.out);
    // This check also guards the next one: once the list contains the failed line it is not empty,
    // and last() may be called.
    QVERIFY2(out.contains(failed), qPrintable(r.out));
    QCOMPARE(out.last(), QStringLiteral("FAIL"));
}

void TestCliCheck::jsonOfAFailedPlan() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--id", "4661"}));
    const QString path = plan("json.ini", "[limits]\nid = 4660\n");
    const CliResult r = programs_->cli(on(sim, {"--json", "check", path}));
    QCOMPARE(r.exitCode, kMismatch);
    const QStringList out = lines(r.out);
    // The whole result has to be one line, so that a reader can take standard output line by line
    // as JSON.
    QCOMPARE(out.size(), 1);
    const QJsonObject o = QJsonDocument::fromJson(out.at(0).toUtf8()).object();
    QCOMPARE(o["verdict"].toString(), QStringLiteral("mismatch"));
    // The default of true makes a missing "pass" fail the comparison; a default of false would let
    // it through. The "ok" fields are read the same way.
    QCOMPARE(o["pass"].toBool(true), false);
    QCOMPARE(o["id"].toInt(), 4661);
    const QJsonObject check = o["checks"].toArray().at(0).toObject();
    QCOMPARE(check["item"].toString(), QStringLiteral("id"));
    // Expected and measured are strings in a check, unlike the top-level "id", which is a number.
    // toString() on a JSON number would give an empty string.
    QCOMPARE(check["expected"].toString(), QStringLiteral("4660"));
    QCOMPARE(check["measured"].toString(), QStringLiteral("4661"));
    QCOMPARE(check["ok"].toBool(true), false);
}

void TestCliCheck::lineOfStationsEndsWithASummary() {
    SimProgram sim;
    // 1=25 holds for the whole line and @ narrows a setting to one station. Stations 1 and 2
    // therefore read 25, station 3 reads 35, and CH1 of station 4 is broken.
    QVERIFY(startSim(
        sim, {"--stations", "1-4", "--temp", "1=25", "--temp", "1=35@3", "--broken", "1@4"}));
    const QString path = plan("line.ini", "[limits]\nCH1 = 20..30\n");
    const CliResult r = programs_->cli(on(sim, {"--address", "1-4", "check", path}));
    QCOMPARE(r.exitCode, kMismatch);
    const QStringList out = lines(r.out);
    // A station that passes is a single line, while a failed one is listed with the check that
    // failed, each under its station's prefix.
    QVERIFY2(out.contains("station 1: PASS") && out.contains("station 2: PASS"), qPrintable(r.out));
    QVERIFY2(out.contains("station 3: CH1 temp: expected 20..30, measured 35.0, not ok"),
             qPrintable(r.out));
    QVERIFY2(out.contains("station 4: CH1 temp: expected 20..30, measured 错误, not ok"),
             qPrintable(r.out));
    // Stations 3 and 4 both count as failed, one for a value outside the range and one for a
    // sensor without a value, and the summary names them.
    QCOMPARE(out.last(), QStringLiteral("4 stations: 2 passed, 2 failed (3, 4)"));
}

void TestCliCheck::jsonOfALineIsOneArray() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--stations", "1-2", "--temp", "1=25", "--broken", "1@2"}));
    const QString path = plan("json-line.ini", "[limits]\nCH1 = 20..30\n");
    const CliResult r = programs_->cli(on(sim, {"--json", "--address", "1-2", "check", path}));
    QCOMPARE(r.exitCode, kMismatch);
    const QStringList out = lines(r.out);
    QCOMPARE(out.size(), 1);
    const QJsonArray stations = QJsonDocument::fromJson(out.at(0).toUtf8()).array();
    QCOMPARE(stations.size(), 2);
    // The array follows the order of the addresses, so the index tells the station: element 0 is
    // station 1, element 1 is station 2.
    QCOMPARE(stations[0]["station"].toInt(), 1);
    QCOMPARE(stations[0]["verdict"].toString(), QStringLiteral("ok"));
    QCOMPARE(stations[1]["station"].toInt(), 2);
    QCOMPARE(stations[1]["verdict"].toString(), QStringLiteral("mismatch"));
    const QJsonObject check = stations[1]["checks"].toArray().at(0).toObject();
    QCOMPARE(check["measured"].toString(), QStringLiteral("错误"));
    QCOMPARE(check["ok"].toBool(true), false);
    // With --json the summary moves to standard error, which leaves the array alone on standard
    // output.
    QVERIFY2(r.err.contains(QStringLiteral("2 stations: 1 passed, 1 failed (2)")),
             qPrintable(r.err));
}

void TestCliCheck::recordsNameThePlanAndEachVerdict() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--id", "4660", "--temp", "1=25"}));
    const QString path = plan("record.ini", "[limits]\nid = 4660\nCH1 = 20..30\n");
    const QString report = work_.filePath("record.jsonl");
    // Station 9 is not on the line: it fails, station 1 passes.
    const CliResult r =
        programs_->cli(on(sim, {"--address", "1,9", "--timeout", "200", "--report", report,
                                "--serial", "SN-0042", "--operator", "A. Tester", "check", path}));
    QCOMPARE(r.exitCode, kNoReply);
    QCOMPARE(lines(r.out).last(), QStringLiteral("2 stations: 1 passed, 1 failed (9)"));

    // The hash comes from a separate program, so the test does not depend on the code it checks.
    // sha256sum prints the hash, blanks and the path; section 0 up to the first blank is the hash.
    const QString sha = run(QStringLiteral("sha256sum"), {path}).section(QLatin1Char(' '), 0, 0);
    // A SHA-256 is 64 hexadecimal digits. The check also catches an empty result from run(), which
    // would otherwise only show up as a puzzling mismatch in the loop.
    QCOMPARE(sha.size(), 64);
    const QList<QJsonObject> records = jsonLines(report);
    QCOMPARE(records.size(), 2);
    // These fields must be in both records: a station that never answered still has to be
    // traceable to its plan, serial number and operator.
    for (const QJsonObject& rec : records) {
        QCOMPARE(rec["command"].toString(), QStringLiteral("check"));
        QCOMPARE(rec["plan"].toObject()["path"].toString(), QDir(path).absolutePath());
        QCOMPARE(rec["plan"].toObject()["sha256"].toString(), sha);
        QCOMPARE(rec["serial"].toString(), QStringLiteral("SN-0042"));
        QCOMPARE(rec["operator"].toString(), QStringLiteral("A. Tester"));
    }
    QCOMPARE(records[0]["station"].toInt(), 1);
    QCOMPARE(records[0]["verdict"].toString(), QStringLiteral("ok"));
    QCOMPARE(records[0]["id"].toInt(), 4660);
    // The exit in a record is the station's own: 0 here and 4 for station 9, although the run as a
    // whole ended with 4.
    QCOMPARE(records[0]["exit"].toInt(), kOk);
    QCOMPARE(records[0]["checks"].toArray().size(), 2);
    QCOMPARE(records[1]["station"].toInt(), 9);
    QCOMPARE(records[1]["verdict"].toString(), QStringLiteral("failed"));
    // Nothing was read from station 9, so the key has to be absent rather than hold a zero that
    // looks like an ID.
    QVERIFY(!records[1].contains("id"));
    QCOMPARE(records[1]["error"].toString(), QStringLiteral("no reply within 200 ms"));
    QCOMPARE(records[1]["exit"].toInt(), kNoReply);
}

void TestCliCheck::planRefusedBeforeAnythingIsSent_data() {
    QTest::addColumn<QByteArray>("planText"); // empty: no file at all
    QTest::addColumn<QString>("error");
    // Only the start of the message is compared, as what follows the file name is the reason for
    // this one case.
    QTest::newRow("no such file") << QByteArray() << "refused.ini: ";
    QTest::newRow("unknown key")
        << QByteArray("[limits]\nCH1 = 20..30\nCH9 = 1..2\n")
        << "refused.ini: line 3: unknown key 'CH9' in [limits] (accepted: id, CH1 to CH6)";
    // A plan may carry a profile's sections, such as [CH1], and a bad value there is refused with
    // its line number like an error in [limits].
    QTest::newRow("a profile's refusal")
        << QByteArray("[CH1]\ninput-type = PT99\n[limits]\nid = 1\n") << "refused.ini: line 2: ";
    QTest::newRow("nothing to check")
        << QByteArray("# nothing\n") << "refused.ini: names no check; not a plan";
}

void TestCliCheck::planRefusedBeforeAnythingIsSent() {
    QFETCH(QByteArray, planText);
    QFETCH(QString, error);
    SimProgram sim;
    QVERIFY(startSim(sim, {"--verbose"}));
    // work_ is shared, so a plan left by an earlier row has to go; otherwise the row without a
    // file could find one.
    QDir(work_.path()).remove(QStringLiteral("refused.ini"));
    const QString path =
        planText.isEmpty() ? work_.filePath("refused.ini") : plan("refused.ini", planText);
    const QString certificate = work_.filePath("refused.pdf");
    const CliResult r =
        programs_->cli(on(sim, {"check", path, "--certificate", certificate}), 30000);
    QCOMPARE(r.exitCode, kUsage);
    QVERIFY2(r.err.contains(error), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // A refused plan must not leave even an empty certificate behind.
    QVERIFY(!QFile::exists(certificate));
    // The simulator's output arrives asynchronously. Without this pause a frame that was sent
    // could still be on its way, and the count of 0 would prove nothing.
    QTest::qWait(300);
    QCOMPARE(framesReceived(sim), 0);
}

void TestCliCheck::certificateReadBackAsText_data() {
    QTest::addColumn<int>("moduleId");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("passed") << 4660 << "Verdict: PASS";
    // The newline inside the pattern demands that the reason stands on the line directly below the
    // verdict.
    QTest::newRow("failed") << 4661
                            << "Verdict: FAIL (mismatch)\nWhy: id: expected 4660, measured 4661";
}

void TestCliCheck::certificateReadBackAsText() {
    QFETCH(int, moduleId);
    QFETCH(QString, verdict);
    if (!havePoppler())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    SimProgram sim;
    QVERIFY(startSim(sim, {"--id", QString::number(moduleId), "--temp", "1=25.34"}));
    const QString path = plan("cert.ini", "[module]\naddress = 1\n[limits]\nid = 4660\n"
                                          "CH1 = 25.30..25.40\n");
    const QString pdf = work_.filePath("cert.pdf");
    // The path already holds something that is not a PDF, so the text can only be read back if the
    // program replaced the file.
    QVERIFY(writeFile(pdf, "an older certificate"));
    const CliResult r = programs_->cli(on(sim, {"check", path, "--hundredths", "--certificate", pdf,
                                                "--serial", "SN-0042", "--operator", "A. Tester"}));
    // One plan serves both rows: it asks for 4660, so a module with 4661 fails on the ID alone
    // while CH1 passes in both.
    QCOMPARE(r.exitCode, moduleId == 4660 ? kOk : kMismatch);
    // Standard error stays empty in the failed row too: a mismatch is a result, not an error
    // message.
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    // -layout keeps the cells of a table row on one line, which is why the patterns below join
    // them with " +". The final "-" sends the text to standard output, where run() reads it.
    const QString text = run(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
    QVERIFY2(!text.isEmpty(), "pdftotext could not read the certificate");
    const QString id = QString::number(moduleId);
    // The blank after the number ends it, so a longer number that merely begins with the same
    // digits does not match.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Module ID +%1 ").arg(id))),
             qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Serial number +SN-0042"))),
             qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Operator +A. Tester"))),
             qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("CH1 temp +25.30..25.40 +25.34 +ok"))),
             qPrintable(text));
    QVERIFY2(text.contains(verdict), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Station ")));
    QVERIFY(text.contains(QStringLiteral("tqm6c250-cli ")));
    // The word boundary keeps "1" from matching the start of a count such as 10.
    QVERIFY2(run(QStringLiteral("pdfinfo"), {pdf})
                 .contains(QRegularExpression(QStringLiteral("Pages: +1\\b"))),
             "one page");
}

void TestCliCheck::certificateOfALineHasAPagePerModule() {
    if (!havePoppler())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    SimProgram sim;
    QVERIFY(startSim(sim, {"--stations", "2,5", "--id", "4660"}));
    const QString path = plan("pages.ini", "[limits]\nid = 4660\n");
    const QString pdf = work_.filePath("pages.pdf");
    const CliResult r = programs_->cli(
        on(sim, {"--address", "2,5", "check", path, "--certificate", pdf, "--serial", "SN-9"}));
    QCOMPARE(r.exitCode, kOk);
    QVERIFY2(run(QStringLiteral("pdfinfo"), {pdf})
                 .contains(QRegularExpression(QStringLiteral("Pages: +2\\b"))),
             "two pages");
    // Pairs a page with its station: page 1 is station 2, page 2 is station 5. Giving -f and -l
    // the same number extracts that page alone, so one page cannot pass on the text of the other.
    for (const auto& [page, station] : {std::pair{1, 2}, std::pair{2, 5}}) {
        const QString text =
            run(QStringLiteral("pdftotext"),
                {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Station +%1\\b").arg(station))),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Verdict: PASS")));
    }
}

void TestCliCheck::certificateThatCannotBeWrittenIsRefusedFirst() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--verbose"}));
    const QString path = plan("folder.ini", "[limits]\nid = 4660\n");
    // A folder at the certificate's path cannot be opened for writing by any user, so the test
    // also works as root, where missing write permission would not stop the program.
    const QString folder = work_.filePath("a-folder.pdf");
    QVERIFY(QDir().mkpath(folder));
    const CliResult r = programs_->cli(on(sim, {"check", path, "--certificate", folder}));
    // The plan itself is valid here, so the status is kFailure and not the kUsage of a refused
    // plan.
    QCOMPARE(r.exitCode, kFailure);
    QVERIFY2(r.err.contains(folder), qPrintable(r.err));
    QVERIFY(QFileInfo(folder).isDir());
    QTest::qWait(300);
    // The refusal has to come before the line is used, so that no module is checked without its
    // certificate being written.
    QCOMPARE(framesReceived(sim), 0);
}

void TestCliCheck::certificatesOfApplyAndTrim_data() {
    QTest::addColumn<QStringList>("command");  // PROFILE: the profile's path
    QTest::addColumn<QStringList>("expected"); // patterns of the text, in order
    // The profile's path lies in a temporary directory known only at run time, so PROFILE holds
    // its place until the test replaces it. The pattern for the Profile line accepts any absolute
    // path that ends in golden.ini.
    QTest::newRow("apply") << QStringList{"apply", "PROFILE", "--set", "parity=even"}
                           << QStringList{"apply golden\\.ini",
                                          "Module ID +4660 ",
                                          "Serial number +SN-77",
                                          "Profile +/\\S+/golden\\.ini",
                                          "--set +parity=even",
                                          "CH2 input-type +K +K +ok",
                                          "CH2 offset +-1\\.5 +-1\\.5 +ok",
                                          "parity +even +even +ok",
                                          "Verdict: PASS"};
    // The module shows 25.34 against a reference of 25.00, a difference of -0.34, which becomes an
    // offset of -0.3 in tenths. Afterwards it shows 25.34 - 0.3 = 25.04, the value in the "as
    // left" row.
    QTest::newRow("trim") << QStringList{"trim", "1", "--reference", "25.00", "--samples", "2"}
                          << QStringList{"\\btrim\\b",
                                         "Module ID +4660 ",
                                         "Serial number +SN-77",
                                         "Reference +25\\.00 degrees",
                                         "Samples +2",
                                         "CH1 offset +-0\\.3 +-0\\.3 +ok",
                                         "CH1 as left +25\\.00 \\+/- [0-9.]+ +25\\.04 +ok",
                                         "Verdict: PASS"};
}

void TestCliCheck::certificatesOfApplyAndTrim() {
    QFETCH(QStringList, command);
    QFETCH(QStringList, expected);
    if (!havePoppler())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    SimProgram sim;
    QVERIFY(startSim(sim, {"--id", "4660", "--temp", "1=25.34"}));
    const QString profile = plan("golden.ini", "[CH2]\ninput-type = K\noffset = -1.5\n");
    // Changes the apply row only; the trim row has no PROFILE and passes through as it is.
    command.replaceInStrings(QStringLiteral("PROFILE"), profile);
    const QString pdf = work_.filePath("written.pdf");
    const CliResult r =
        programs_->cli(on(sim, command + QStringList{"--certificate", pdf, "--serial", "SN-77"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    const QString text = run(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
    // Where the next search begins. Moving it behind each match makes the patterns hold in order,
    // so a text with the right lines in the wrong order fails. An empty text from run() fails at
    // the first pattern.
    qsizetype at = 0;
    for (const QString& pattern : expected) {
        const QRegularExpressionMatch m = QRegularExpression(pattern).match(text, at);
        QVERIFY2(m.hasMatch(), qPrintable(pattern + QStringLiteral(" in:\n") + text.mid(at)));
        at = m.capturedEnd();
    }
}

// Provides main() with a QCoreApplication, so the tests need no display. The moc include after it
// is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliCheck)
#include "tst_clicheck.moc"
