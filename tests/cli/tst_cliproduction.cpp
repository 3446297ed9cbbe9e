// tqm6c250-cli on a production line, against tqm6c250-sim: the files it
// writes (only regular files, never one destroyed by a full disk), the record
// per module, the guided offset trim, a list of stations, restart --wait, and
// a watch that outlives its port.

#include "CliPrograms.h"
#include "SimProgram.h"
#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <csignal>
#include <sys/stat.h>

namespace {

// Exit statuses expected of tqm6c250-cli. The tests compare them exactly, so a run that fails for
// another reason than the one meant does not pass.
constexpr int kOk = 0, kFailure = 1, kPort = 3, kNoReply = 4, kMismatch = 6, kRange = 7;

// Empty parts are dropped, so the line break that ends the last row adds no row: "a\nb\n" gives 2.
// Blank lines in the middle go uncounted too.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A file that cannot be opened reads as empty. The comparisons with an old file's bytes still fail
// then, because those old contents are not empty.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QFile buffers, so write() can accept bytes that the disk has no room for; flush() brings that
// failure into the result instead of losing it when the file closes. An existing file is
// truncated.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// One line that does not parse empties the whole result, so a record cut short shows up as a wrong
// count in the caller's size check rather than as a record missing at the end.
QList<QJsonObject> jsonLines(const QByteArray& bytes) {
    QList<QJsonObject> records;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError)
            return {};
        records << doc.object();
    }
    return records;
}

// Requests the simulator took (it logs "rx ..." per frame with --verbose).
int framesReceived(SimProgram& sim) {
    // MultilineOption lets ^ match at the start of each line; without it the count could not go
    // above 1.
    return static_cast<int>(sim.stderrText().count(
        QRegularExpression(QStringLiteral("^rx "), QRegularExpression::MultilineOption)));
}

// What a file-writing command looks like for each kind of file.
QStringList fileCommand(const QString& kind, const QString& path) {
    if (kind == QLatin1String("dump"))
        return {"dump", path};
    // Without --count a watch goes on until something stops it; three rounds with no pause make it
    // end by itself, like the other two commands.
    if (kind == QLatin1String("watch"))
        return {"watch", "--count", "3", "--interval", "0", "--output", path};
    return {"--report", path, "read", "id"};
}

} // namespace

// Each test starts its own simulator and runs the command line as a separate program against it,
// then judges by exit status, output and files. The folders are shared by the whole run and are
// not emptied between tests, so a file name must be unique to its test or the file removed first.
class TestCliProduction : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void fullFileSystemKeepsTheOldFile_data();
    void fullFileSystemKeepsTheOldFile();
    void watchOutputKeptWhenThePortFails();
    void watchOutputDiskFillsDuringTheRun();
    void watchOutputReplacedWhole();
    void profileFromAFifoRefusedAtOnce();
    void watchOutputAfterAKill_data();
    void watchOutputAfterAKill();
    void watchEndsWhenItsReaderGoes();

    void watchResumesWhenThePortComesBack();

    void reportOfApplyToEightModules();
    void applySetOverridesTheProfile();

    void trimBringsTheReadingToTheReference_data();
    void trimBringsTheReadingToTheReference();
    void trimBeyondTheOffsetRangeIsRefused();
    void trimAllRecordsEachChannel();

    void addressListGoesThroughEachStation_data();
    void addressListGoesThroughEachStation();
    void watchOfAListHasAStationColumn();

    void restartWaitSeesTheNewLineSettings();

    // On a simulated line of several modules (the simulator's --stations).
    void trimTakesOutASensorBias_data();
    void trimTakesOutASensorBias();
    void scanFindsExactlyTheStationsOnTheLine();
    void scanFindsEachStationAtItsOwnSpeed();
    void watchOfALineMarksTheStationThatDrops();
    void applyToEightStationsOfALine();

private:
    // The simulator gets the same config folder as the command line, which is how a port name such
    // as the one from sim.port() can be resolved there. The reason for a failed start is not kept
    // here; START_SIM reports it.
    bool startSim(SimProgram& sim, const QStringList& args = {}) {
        return sim.start(args, nullptr, config_.path());
    }
    // The port goes first, so args may begin with further general options, such as --json or
    // --address, before the command word.
    QStringList on(const SimProgram& sim, const QStringList& args) const {
        return QStringList{QStringLiteral("--port"), sim.port()} + args;
    }

    // Declared before programs_, which is built on its path: members are destroyed in reverse
    // order, so the folder outlives the object that refers to it.
    QTemporaryDir config_;
    QTemporaryDir work_;
    std::unique_ptr<CliPrograms> programs_;
};

// A failed check here makes Qt Test skip the test functions, so they can use programs_ without
// testing it for null.
void TestCliProduction::initTestCase() {
    QVERIFY(config_.isValid());
    QVERIFY(work_.isValid());
    programs_ = std::make_unique<CliPrograms>(config_.path());
}

void TestCliProduction::refusesWhatIsNotARegularFile_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");
    // Three commands by four targets give 12 rows. The row's name, such as "dump to a fifo", also
    // becomes part of a folder name in the test, so it must not contain a slash.
    for (const char* command : {"dump", "watch", "report"}) {
        for (const char* target : {"fifo", "device", "folder", "link to a device"})
            QTest::newRow(qPrintable(QStringLiteral("%1 to a %2").arg(command, target)))
                << command << target;
    }
}

void TestCliProduction::refusesWhatIsNotARegularFile() {
    QFETCH(QString, command);
    QFETCH(QString, target);
    // A folder per row keeps the fixed names "out" and "null" from colliding between rows.
    const QString folder = work_.filePath(QStringLiteral("special-") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(folder));
    QString path;
    mode_t expectedType = 0;
    if (target == QLatin1String("fifo")) {
        path = SpecialFiles::MakeFifo(folder, QStringLiteral("out"));
        expectedType = S_IFIFO;
    } else if (target == QLatin1String("folder")) {
        path = folder + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(path));
        expectedType = S_IFDIR;
    } else {
        const QString node = SpecialFiles::MakeNullDevice(folder, QStringLiteral("null"));
        if (node.isEmpty())
            QSKIP("making a device node needs root");
        path = node;
        // The link row differs from the device row in its path alone. Both expect S_IFCHR, since
        // the stat() below follows the link to the node.
        if (target == QLatin1String("link to a device")) {
            path = folder + QStringLiteral("/out");
            QVERIFY(QFile::link(node, path));
        }
        expectedType = S_IFCHR;
    }
    QVERIFY(!path.isEmpty());
    SimProgram sim;
    // The count of frames at the end depends on --verbose: without the log lines it would be 0
    // whatever had been sent.
    QVERIFY(startSim(sim, {"--verbose"}));
    // The time limit matters for the FIFO: opening one for writing blocks until a reader comes,
    // and here none does.
    const CliResult r = programs_->cli(on(sim, fileCommand(command, path)), 15000);
    QCOMPARE(r.exitCode, kFailure);
    QVERIFY2(r.err.contains(QStringLiteral("not a regular file")), qPrintable(r.err));
    QVERIFY2(r.err.contains(path), qPrintable(r.err));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The target must still be what it was. Renaming a finished temporary file over it would leave
    // a regular file in place of the FIFO, the node or the link, and the type would then be
    // S_IFREG.
    QCOMPARE(st.st_mode & S_IFMT, expectedType);
    // Refused before the module was read.
    sim.stop(SIGTERM);
    QCOMPARE(framesReceived(sim), 0);
}

void TestCliProduction::fullFileSystemKeepsTheOldFile_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message"); // what stderr says beside the path
    QTest::newRow("dump") << "dump"
                          << "No space left on device";
    // A watch also tells how many rows it got to; that number is left open here, and
    // watchOutputDiskFillsDuringTheRun checks the whole sentence.
    QTest::newRow("watch --output") << "watch"
                                    << "after ";
    QTest::newRow("report") << "report"
                            << "No space left on device";
}

void TestCliProduction::fullFileSystemKeepsTheOldFile() {
    QFETCH(QString, command);
    QFETCH(QString, message);
    SmallFileSystem fs(64);
    if (!fs.mounted())
        QSKIP(qPrintable(fs.skipReason()));
    const QString path = fs.path(QStringLiteral("old.txt"));
    // A whole page, so that an append too needs space the file system does not have.
    const QByteArray old = QByteArray(4095, 'o') + '\n';
    QVERIFY(writeFile(path, old));
    // The order counts: the old file goes in while there is room, and the space is used up
    // afterwards. Filled first, the disk would make writeFile itself fail at its flush.
    QVERIFY(fs.fill());
    SimProgram sim;
    QVERIFY(startSim(sim));
    const CliResult r = programs_->cli(on(sim, fileCommand(command, path)), 15000);
    QCOMPARE(r.exitCode, kFailure);
    QVERIFY2(r.err.contains(path + QStringLiteral(": ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Compared byte for byte: a command that truncated the file before finding the disk full would
    // leave it empty or short.
    QCOMPARE(contents(path), old);
}

void TestCliProduction::watchOutputKeptWhenThePortFails() {
    const QString path = work_.filePath(QStringLiteral("kept.csv"));
    const QByteArray old("time,CH1,CH2,CH3,CH4,CH5,CH6\nan earlier run\n");
    QVERIFY(writeFile(path, old));
    // No simulator is needed, since the device does not exist. The old file already begins with
    // the header that a watch writes, so its second line is what shows whether the file was
    // started afresh.
    const CliResult r = programs_->cli(
        {"--port", "/dev/tqm-no-such-tty", "watch", "--count", "2", "--output", path});
    QCOMPARE(r.exitCode, kPort);
    QCOMPARE(contents(path), old);
}

void TestCliProduction::watchOutputDiskFillsDuringTheRun() {
    SmallFileSystem fs(64);
    if (!fs.mounted())
        QSKIP(qPrintable(fs.skipReason()));
    const QString path = fs.path(QStringLiteral("run.csv"));
    const QByteArray old("time,CH1,CH2,CH3,CH4,CH5,CH6\nthe last shift's rows\n");
    QVERIFY(writeFile(path, old));
    SimProgram sim;
    QVERIFY(startSim(sim, {"--verbose"}));
    QProcess watch;
    watch.setProcessEnvironment(programs_->environment());
    // No --count is given, so the run has no end of its own: the failed write must be what ends
    // it.
    watch.start(QStringLiteral(TQM_CLI_PROGRAM),
                on(sim, {"watch", "--interval", "20", "--output", path}));
    QVERIFY(watch.waitForStarted(5000));
    QElapsedTimer clock;
    clock.start();
    // Three requests taken show that the watch is past its start when the space goes, unlike
    // fullFileSystemKeepsTheOldFile, where the disk is full before the program runs.
    while (framesReceived(sim) < 3 && clock.elapsed() < 30000)
        QTest::qWait(50);
    QVERIFY(fs.fill()); // the disk fills while rows are being written
    // The rows left in the temporary file's last page go in, then a write fails.
    QVERIFY(watch.waitForFinished(60000));
    QCOMPARE(watch.exitCode(), kFailure);
    const QString err = QString::fromUtf8(watch.readAllStandardError());
    // The path goes into a pattern, so it is escaped; the dot in "run.csv" would otherwise match
    // any character.
    static const QRegularExpression said(
        QStringLiteral("%1: No space left on device after \\d+ rows")
            .arg(QRegularExpression::escape(path)));
    QVERIFY2(said.match(err).hasMatch(), qPrintable(err));
    QCOMPARE(contents(path), old);
}

void TestCliProduction::watchOutputReplacedWhole() {
    const QString path = work_.filePath(QStringLiteral("whole.csv"));
    // 50 lines of 40 bytes make 2000, far more than a header and two rows need. Had the new rows
    // been written over the old ones in place, the tail of the earlier run would still be there
    // and the row count below would be wrong.
    QVERIFY(writeFile(path, QByteArray("an earlier run, longer than the new one\n").repeated(50)));
    SimProgram sim;
    QVERIFY(startSim(sim, {"--temp", "3=30.25"}));
    const CliResult r = programs_->cli(
        on(sim, {"watch", "--count", "2", "--interval", "0", "--hundredths", "--output", path}));
    QCOMPARE(r.exitCode, kOk);
    const QStringList rows = lines(QString::fromUtf8(contents(path)));
    // The header and the two rounds asked for with --count 2.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], QStringLiteral("time,CH1,CH2,CH3,CH4,CH5,CH6"));
    // Cell 0 is the time, so cell 3 is CH3, the channel set by --temp. value() gives an empty
    // string for a short row, which fails the comparison instead of reading past the end.
    QCOMPARE(rows[1].split(QLatin1Char(',')).value(3), QStringLiteral("30.25"));
    // Nothing of the temporary file is left beside it.
    QCOMPARE(QDir(work_.path()).entryList({QStringLiteral("whole.csv*")}, QDir::Files).size(), 1);
}

void TestCliProduction::profileFromAFifoRefusedAtOnce() {
    const QString fifo = SpecialFiles::MakeFifo(work_.path(), QStringLiteral("profile.ini"));
    QVERIFY(!fifo.isEmpty());
    SimProgram sim;
    QVERIFY(startSim(sim));
    // No writer ever opens the FIFO: waiting on it would hang until the limit.
    const CliResult r = programs_->cli(on(sim, {"apply", fifo}), 10000);
    QCOMPARE(r.exitCode, kFailure);
    QVERIFY2(r.err.contains(fifo), qPrintable(r.err));
}

void TestCliProduction::watchOutputAfterAKill_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("replaced"); // the rows so far in FILE, or the old FILE as it was
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGINT") << int(SIGINT) << true;
    // A closed terminal ends the run as a polite kill does.
    QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    // SIGKILL cannot be caught, so the program gets no chance to put its rows in the old file's
    // place; the old file stays and the rows remain in the temporary file.
    QTest::newRow("SIGKILL") << int(SIGKILL) << false;
}

void TestCliProduction::watchOutputAfterAKill() {
    QFETCH(int, signalNumber);
    QFETCH(bool, replaced);
    // The signal's number keeps the rows of this table apart: the SIGKILL run leaves a temporary
    // file behind, and the searches by name below must not find another run's file.
    const QString path = work_.filePath(QStringLiteral("killed-%1.csv").arg(signalNumber));
    const QByteArray old("an earlier run\n");
    QVERIFY(writeFile(path, old));
    SimProgram sim;
    QVERIFY(startSim(sim, {"--verbose"}));
    QProcess watch;
    watch.setProcessEnvironment(programs_->environment());
    watch.start(QStringLiteral(TQM_CLI_PROGRAM),
                on(sim, {"watch", "--interval", "50", "--output", path}));
    QVERIFY(watch.waitForStarted(5000));
    // Some rows in: the simulator has taken a few requests.
    QElapsedTimer clock;
    clock.start();
    while (framesReceived(sim) < 4 && clock.elapsed() < 30000)
        QTest::qWait(50);
    QVERIFY(framesReceived(sim) >= 4);
    // Counted before the signal is sent, so this is a lower bound: further requests may be taken
    // between this line and the kill.
    const int answered = framesReceived(sim);
    ::kill(static_cast<pid_t>(watch.processId()), signalNumber);
    QVERIFY(watch.waitForFinished(10000));
    if (!replaced) {
        QCOMPARE(contents(path), old);
        // Every row whose reply came before the kill is in the named file
        // beside FILE (the last request may have been under way).
        const QStringList beside =
            QDir(work_.path())
                .entryList({QFileInfo(path).fileName() + QStringLiteral(".??????")}, QDir::Files);
        // The pattern wants exactly six characters after FILE's name and a dot, so FILE itself
        // does not match. The check also guards beside[0], because a failed QCOMPARE leaves the
        // function.
        QCOMPARE(beside.size(), 1);
        const QStringList rows = lines(QString::fromUtf8(contents(work_.filePath(beside[0]))));
        QCOMPARE(rows.value(0), QStringLiteral("time,CH1,CH2,CH3,CH4,CH5,CH6"));
        // The header is taken off one side and the request under way off the other: with 4
        // requests counted, at least 3 rows must be in the file, 4 lines with the header.
        QVERIFY2(rows.size() - 1 >= answered - 1, qPrintable(rows.join('\n')));
        // Time and six channels make 7 cells; a row cut off before its last comma would have
        // fewer.
        for (const QString& row : rows.mid(1))
            QCOMPARE(row.split(QLatin1Char(',')).size(), 7);
        // The checks below are about an orderly end, which a killed process does not have: its
        // exit status is not NormalExit.
        return;
    }
    // NormalExit shows that the program handled the signal and ended by itself; death by the
    // signal's default action would be reported as a crash.
    QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(watch.exitCode(), kOk);
    const QStringList rows = lines(QString::fromUtf8(contents(path)));
    QVERIFY(rows.size() >= 2);
    QCOMPARE(rows[0], QStringLiteral("time,CH1,CH2,CH3,CH4,CH5,CH6"));
    for (const QString& row : rows.mid(1))
        QCOMPARE(row.split(QLatin1Char(',')).size(), 7);
    // FILE alone may match: the temporary file has taken its name, and nothing else that begins
    // with it is left.
    QCOMPARE(QDir(work_.path())
                 .entryList({QFileInfo(path).fileName() + QStringLiteral("*")}, QDir::Files)
                 .size(),
             1);
}

// As under systemd, SIGPIPE ignored: the write to the closed pipe fails, and
// the run ends with a message and exit 1 instead of polling on unread.
void TestCliProduction::watchEndsWhenItsReaderGoes() {
    SimProgram sim;
    QVERIFY(startSim(sim));
    const QString err = work_.filePath(QStringLiteral("pipe-err.txt"));
    QStringList command{QStringLiteral(TQM_CLI_PROGRAM)};
    // 500 rounds at 20 ms are about 10 s, so a watch that did not notice the closed pipe would
    // still end within the 60 s limit and fail on its status rather than on time.
    command << on(sim, {"watch", "--interval", "20", "--count", "500"});
    // Single quotes hand each word to the shell unchanged, spaces included. This holds as long as
    // no word contains a single quote itself.
    for (QString& word : command)
        word = QLatin1Char('\'') + word + QLatin1Char('\'');
    QProcess shell;
    shell.setProcessEnvironment(programs_->environment());
    // It must be bash: PIPESTATUS holds the status of the pipeline's first program, where $? would
    // give that of head. An ignored signal stays ignored in the programs a shell starts, so the
    // trap reaches the command line too. head leaves after two lines and so closes the pipe.
    shell.start(QStringLiteral("bash"),
                {"-c", QStringLiteral("trap '' PIPE; %1 2>'%2' | head -n 2 >/dev/null; "
                                      "echo ${PIPESTATUS[0]}")
                           .arg(command.join(QLatin1Char(' ')), err)});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()).trimmed(), QStringLiteral("1"));
    const QString said = QString::fromUtf8(contents(err));
    QVERIFY2(said.contains(QStringLiteral("standard output is closed")), qPrintable(said));
}

void TestCliProduction::watchResumesWhenThePortComesBack() {
    // Held by pointer because the test ends this simulator and later puts a second one in its
    // place while the watch keeps running.
    auto sim = std::make_unique<SimProgram>();
    QVERIFY(startSim(*sim, {"--temp", "1=21.50"}));
    const QString port = sim->port();
    // The digits after the three letters, so COM7 would give 7. The second simulator is asked for
    // the same number, or the watch would be waiting for a port that does not return.
    const QString number = port.mid(3);
    QProcess watch;
    watch.setProcessEnvironment(programs_->environment());
    watch.start(QStringLiteral(TQM_CLI_PROGRAM),
                {"--port", port, "--timeout", "150", "watch", "--interval", "150", "--hundredths"});
    QVERIFY(watch.waitForStarted(5000));
    QString out;
    // Collects the watch's output until the condition holds or 30 s have passed. The condition is
    // asked once more at the end, so text that came with the last read still counts. The output is
    // kept in out, which the later checks search as a whole.
    auto waitFor = [&](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 30000) {
            watch.waitForReadyRead(500);
            out += QString::fromUtf8(watch.readAllStandardOutput());
        }
        return done();
    };
    QVERIFY(waitFor([&] { return out.count(QStringLiteral(",21.50,")) >= 2; }));
    // Ended with its link taken away: a stale link could name a pty number
    // that another program on this machine gets next.
    QVERIFY(sim->stop(SIGTERM));
    QVERIFY(waitFor([&] { return out.contains(QStringLiteral("port lost")); }));
    // Keeps the port away for about three of the watch's 150 ms intervals, so that it has to
    // outlast more than one failed round.
    QThread::msleep(500);
    sim = std::make_unique<SimProgram>();
    QVERIFY(startSim(*sim, {"--com", number, "--temp", "1=21.50"}));
    // Were the name different, the wait below would run out its 30 s for a reason that has nothing
    // to do with the watch.
    QCOMPARE(sim->port(), port);
    // The search for a reading starts at the loss; from the beginning of the output it would find
    // the rows printed before it and prove nothing.
    const qsizetype lostAt = out.lastIndexOf(QStringLiteral("port lost"));
    QVERIFY(waitFor([&] { return out.indexOf(QStringLiteral(",21.50,"), lostAt) > 0; }));
    watch.terminate();
    QVERIFY(watch.waitForFinished(5000));
    out += QString::fromUtf8(watch.readAllStandardOutput());
    // Every row whole: readings before and after, "port lost" in between (a
    // request under way as the simulator goes or comes back may get no reply).
    for (const QString& row : lines(out).mid(1)) {
        const QStringList cells = row.split(QLatin1Char(','));
        QCOMPARE(cells.size(), 7);
        QVERIFY2(cells[1] == QLatin1String("21.50") || cells[1] == QLatin1String("port lost") ||
                     cells[1] == QLatin1String("no reply"),
                 qPrintable(row));
    }
    // The loss stays visible in the exit status even though the port came back. Two values are
    // allowed, since it depends on timing whether a request was cut off and ended as "no reply".
    QVERIFY2(watch.exitCode() == kPort || watch.exitCode() == kNoReply,
             qPrintable(QString::number(watch.exitCode())));
}

void TestCliProduction::reportOfApplyToEightModules() {
    const QString golden = work_.filePath(QStringLiteral("golden.ini"));
    // The profile's address is 1 for all eight modules; --set replaces it with 11 to 18 on the
    // command line, so one file serves the whole batch.
    QVERIFY(writeFile(golden, "[module]\naddress = 1\nparity = even\n\n[CH2]\ninput-type = K\n"
                              "offset = -0.7\n"));
    const QString report = work_.filePath(QStringLiteral("line.jsonl"));
    // --report adds a record to the file at each run, which is how eight runs make eight lines. A
    // file left from before would spoil the count.
    QFile::remove(report);
    for (int i = 0; i < 8; ++i) {
        SimProgram sim;
        // A separate id for each module, 1000 to 1007, ties record i to the module that was
        // connected in round i.
        QVERIFY(startSim(sim, {"--id", QString::number(1000 + i)}));
        const CliResult r = programs_->cli(on(sim, {"--report", report, "apply", golden, "--set",
                                                    QStringLiteral("address=%1").arg(11 + i)}));
        QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    }
    const QList<QJsonObject> records = jsonLines(contents(report));
    QCOMPARE(records.size(), 8);
    for (int i = 0; i < 8; ++i) {
        const QJsonObject& rec = records[i];
        QCOMPARE(rec["command"].toString(), QStringLiteral("apply"));
        QCOMPARE(rec["id"].toInt(), 1000 + i);
        // The settings in use during the run, still without parity, although this same run writes
        // parity = even to the module.
        QCOMPARE(rec["line"].toString(), QStringLiteral("9600 8N1"));
        QVERIFY(rec["tool"].toString().startsWith(QStringLiteral("tqm6c250-cli ")));
        QVERIFY(QDateTime::fromString(rec["time"].toString(), Qt::ISODateWithMs).isValid());
        QCOMPARE(rec["before"].toObject()["address"].toInt(), 1);
        QCOMPARE(rec["before"].toObject()["parity"].toString(), QStringLiteral("none"));
        QCOMPARE(rec["after"].toObject()["address"].toInt(), 11 + i);
        QCOMPARE(rec["after"].toObject()["input-type"].toObject()["CH2"].toString(),
                 QStringLiteral("K"));
        // The offset is set under [CH2] in the profile and must appear under that channel in the
        // state read after the writes.
        QCOMPARE(rec["after"].toObject()["offset"].toObject()["CH2"].toDouble(), -0.7);
        const QJsonArray writes = rec["writes"].toArray();
        QStringList items;
        for (const QJsonValue& w : writes) {
            QCOMPARE(w["readBack"].toString(), w["value"].toString());
            items << w["item"].toString();
        }
        // The order is checked as well: the channel's settings first, then parity, and the address
        // last, although the profile lists [module] before [CH2].
        QCOMPARE(items, (QStringList{"CH2 input-type", "CH2 offset", "parity", "address"}));
        QCOMPARE(rec["verdict"].toString(), QStringLiteral("ok"));
        QCOMPARE(rec["exit"].toInt(), kOk);
    }
}

void TestCliProduction::applySetOverridesTheProfile() {
    const QString golden = work_.filePath(QStringLiteral("golden-baud.ini"));
    QVERIFY(writeFile(golden, "[module]\nbaud = 9600\n\n[CH1]\noffset = 0.5\n"));
    SimProgram sim;
    QVERIFY(startSim(sim));
    CliResult r = programs_->cli(on(sim, {"apply", golden, "--set", "baud=19200"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    // Read without --baud on purpose: the module has stored 19200 but has not been restarted, so
    // it still answers at the old speed.
    r = programs_->cli(on(sim, {"read", "baud"}));
    QCOMPARE(r.out.trimmed(), QStringLiteral("19200"));
    // A key the command line does not know is refused before anything is sent.
    r = programs_->cli(on(sim, {"apply", golden, "--set", "colour=red"}));
    QCOMPARE(r.exitCode, 2);
}

void TestCliProduction::trimBringsTheReadingToTheReference_data() {
    QTest::addColumn<QString>("held");      // what the sensor reads, hundredths
    QTest::addColumn<QString>("reference"); // what it should read
    QTest::addColumn<QString>("offset");    // worked out by hand, to the module's 0.1 step
    // The offset is the reference less the reading, rounded to 0.1: 25.00 - 25.34 = -0.34 gives
    // -0.3, and the channel then reads 25.04.
    QTest::newRow("reads high") << "25.34"
                                << "25.00"
                                << "-0.3";
    // 20.00 - 19.87 = 0.13 gives 0.1, so the channel then reads 19.97.
    QTest::newRow("reads low") << "19.87"
                               << "20.00"
                               << "0.1";
    // Guards the signs: -5.00 - (-5.26) = 0.26 gives 0.3, and the channel then reads -4.96.
    QTest::newRow("below zero") << "-5.26"
                                << "-5.00"
                                << "0.3";
    // 22.70 - 10.00 is exactly 12.7, the highest offset accepted, so this must be written and not
    // refused.
    QTest::newRow("at the range's top") << "10.00"
                                        << "22.70"
                                        << "12.7";
}

void TestCliProduction::trimBringsTheReadingToTheReference() {
    QFETCH(QString, held);
    QFETCH(QString, reference);
    QFETCH(QString, offset);
    SimProgram sim;
    QVERIFY(startSim(sim, {"--temp", "2=" + held}));
    const CliResult r =
        programs_->cli(on(sim, {"trim", "2", "--reference", reference, "--samples", "3"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("offset written ") + offset), qPrintable(r.out));
    CliResult check = programs_->cli(on(sim, {"read", "offset", "2"}));
    // Compared as a whole line, because the search in the trim's output above would also accept a
    // longer number that merely begins with the expected one.
    QCOMPARE(check.out.trimmed(), QStringLiteral("CH2 ") + offset);
    // As the module reads it now, independently of the trim's own report.
    check = programs_->cli(on(sim, {"read", "temp", "2", "--hundredths"}));
    // The output has the form "CH2 25.04"; the part after the first space is the number.
    const double now = check.out.trimmed().section(QLatin1Char(' '), 1).toDouble();
    // Rounding to a 0.1 step leaves at most half a step, 0.05; the 1e-9 makes room for the binary
    // rounding of the decimal fractions.
    QVERIFY2(std::fabs(now - reference.toDouble()) <= 0.05 + 1e-9, qPrintable(check.out));
}

void TestCliProduction::trimBeyondTheOffsetRangeIsRefused() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--temp", "1=40.00"}));
    const CliResult r = programs_->cli(on(sim, {"trim", "1", "--reference", "20"}));
    // 20 - 40.00 = -20.0 lies below -12.8. The message must give both the offset needed and the
    // range.
    QCOMPARE(r.exitCode, kRange);
    QVERIFY2(r.err.contains(QStringLiteral("-20.0")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("-12.8~12.7")), qPrintable(r.err));
    // The offset is still 0: the trim refuses as a whole and does not settle for -12.8, the
    // nearest value it could have written.
    QCOMPARE(programs_->cli(on(sim, {"read", "offset", "1"})).out.trimmed(),
             QStringLiteral("CH1 0"));
}

void TestCliProduction::trimAllRecordsEachChannel() {
    SimProgram sim;
    QStringList args;
    // CH1 to CH5 read 24.21, 24.42, 24.63, 24.84 and 25.05. The last needs -0.05, midway between
    // two steps, so whichever way it is rounded the error is 0.05, just inside the limit checked
    // below.
    for (int ch = 1; ch <= 5; ++ch)
        args << "--temp" << QStringLiteral("%1=%2").arg(ch).arg(24.0 + ch * 0.21, 0, 'f', 2);
    args << "--temp"
         << "6=60.00"; // beyond the range: refused, the others trimmed
    QVERIFY(startSim(sim, args));
    const QString report = work_.filePath(QStringLiteral("trim.jsonl"));
    QFile::remove(report);
    const CliResult r = programs_->cli(
        on(sim, {"--report", report, "trim", "all", "--reference", "25", "--samples", "2"}));
    // One refused channel decides the status of the whole run, although the other five were
    // trimmed.
    QCOMPARE(r.exitCode, kRange);
    const QList<QJsonObject> records = jsonLines(contents(report));
    QCOMPARE(records.size(), 1);
    const QJsonObject channels = records[0]["channels"].toObject();
    for (int ch = 1; ch <= 5; ++ch) {
        const QJsonObject c = channels[QStringLiteral("CH%1").arg(ch)].toObject();
        QVERIFY2(std::fabs(c["error"].toDouble()) <= 0.05 + 1e-9, qPrintable(QString::number(ch)));
        // The expected value is computed in binary and may differ from the printed decimal in its
        // last bits; QCOMPARE compares doubles with a tolerance, so 24.63 still matches.
        QCOMPARE(c["asFound"].toDouble(), 24.0 + ch * 0.21);
    }
    QVERIFY(channels["CH6"].toObject().contains(QStringLiteral("refused")));
    QCOMPARE(records[0]["reference"].toDouble(), 25.0);
    // Five writes for six channels: the refused CH6 has an entry among the channels but no write.
    QCOMPARE(records[0]["writes"].toArray().size(), 5);
}

void TestCliProduction::addressListGoesThroughEachStation_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected"); // text lines on stdout
    // The simulator answers as station 2 alone. The silent station 1 must not end the run, or the
    // lines for 2 and 3 would be missing.
    QTest::newRow("read id") << QStringList{"read", "id"}
                             << QStringList{"station 1: no reply within 300 ms", "station 2: 4660",
                                            "station 3: no reply within 300 ms"};
    QTest::newRow("read temp 1") << QStringList{"read", "temp", "1", "--hundredths"}
                                 << QStringList{"station 1: no reply within 300 ms",
                                                "station 2: CH1 25.34",
                                                "station 3: no reply within 300 ms"};
}

void TestCliProduction::addressListGoesThroughEachStation() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    SimProgram sim;
    QVERIFY(startSim(sim, {"--address", "2", "--temp", "1=25.34"}));
    CliResult r =
        programs_->cli(on(sim, QStringList{"--address", "1-3", "--timeout", "300"} + args));
    QCOMPARE(r.exitCode, kNoReply); // the worst of the stations
    QCOMPARE(lines(r.out), expected);
    // The list is given out of order on purpose: the results must come as 3, 2, in the order asked
    // for and not sorted.
    r = programs_->cli(
        on(sim, QStringList{"--json", "--address", "3,2", "--timeout", "300"} + args));
    const QJsonArray stations = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(stations.size(), 2);
    QCOMPARE(stations[0]["station"].toInt(), 3);
    QCOMPARE(stations[0]["exit"].toInt(), kNoReply);
    QCOMPARE(stations[1]["station"].toInt(), 2);
    // A station that answered carries no "error" key at all, so a reader of the JSON can test for
    // the key's presence.
    QVERIFY(!stations[1].toObject().contains(QStringLiteral("error")));
}

void TestCliProduction::watchOfAListHasAStationColumn() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--address", "4", "--temp", "2=21.07"}));
    const CliResult r =
        programs_->cli(on(sim, {"--address", "4,5", "--timeout", "300", "watch", "--count", "2",
                                "--interval", "0", "--hundredths"}));
    QCOMPARE(r.exitCode, kNoReply);
    const QStringList out = lines(r.out);
    // A header and two rounds of two stations: 1 + 2 * 2 = 5.
    QCOMPARE(out.size(), 5);
    QCOMPARE(out[0], QStringLiteral("time,station,CH1,CH2,CH3,CH4,CH5,CH6"));
    for (int row = 1; row <= 4; ++row) {
        const QStringList cells = out[row].split(QLatin1Char(','));
        QCOMPARE(cells.size(), 8);
        // Within a round the stations take turns in list order, so rows 1 and 3 belong to station
        // 4 and rows 2 and 4 to station 5.
        QCOMPARE(cells[1], row % 2 ? QStringLiteral("4") : QStringLiteral("5"));
        // The station column moves the channels along by one: cell 2 is CH1 and cell 3 is CH2, the
        // channel set to 21.07.
        QCOMPARE(cells[3], row % 2 ? QStringLiteral("21.07") : QStringLiteral("no reply"));
    }
}

void TestCliProduction::restartWaitSeesTheNewLineSettings() {
    SimProgram sim;
    QVERIFY(startSim(sim, {"--restart-ms", "800"}));
    CliResult r = programs_->cli(on(sim, {"write", "baud", "19200"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    // The restart has to be sent at the old speed, and the answer then looked for at the new one;
    // a wait that stayed at 9600 would hear nothing.
    r = programs_->cli(on(sim, {"restart", "--wait"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("answers at 19200 8N1")), qPrintable(r.out));
    // A new run knows nothing of the change, so it has to be told the speed that the module now
    // uses.
    r = programs_->cli(on(sim, {"--baud", "19200", "read", "id"}));
    QCOMPARE(r.exitCode, kOk);
    Q_UNUSED(kMismatch);
}

// A simulator that plays what a test needs; its refusal in the failure.
#define START_SIM(sim, args)                                                                       \
    do {                                                                                           \
        QString why;                                                                               \
        QVERIFY2((sim).start(args, &why, config_.path()), qPrintable(why));                        \
    } while (false)

void TestCliProduction::trimTakesOutASensorBias_data() {
    QTest::addColumn<QString>("bias");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("offset"); // the bias's opposite to the module's step, by hand
    // The sensor is held at 25.00 and the bias is added to it: 26.23 is read, -1.23 is needed and
    // -1.2 is written, which leaves 25.03.
    QTest::newRow("1.23 high") << "1.23" << kOk << "-1.2";
    QTest::newRow("0.47 low") << "-0.47" << kOk << "0.5";
    // The range is not symmetric: 12.7 is its top, while the bottom is -12.8. The reading of 12.30
    // needs exactly 12.7.
    QTest::newRow("12.7 low, the range's top") << "-12.7" << kOk << "12.7";
    // A reading of 40.00 would need -15, below the range, so the offset must stay at 0.
    QTest::newRow("15 high, beyond the range") << "15" << kRange << "0";
}

void TestCliProduction::trimTakesOutASensorBias() {
    QFETCH(QString, bias);
    QFETCH(int, status);
    QFETCH(QString, offset);
    SimProgram sim;
    // The parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas in the list would split it into several macro arguments.
    START_SIM(sim, (QStringList{"--temp", "3=25.00", "--bias", "3=" + bias}));
    const CliResult r = programs_->cli(on(sim, {"trim", "3", "--reference", "25.00"}));
    QVERIFY2(r.exitCode == status, qPrintable(r.err));
    QCOMPARE(programs_->cli(on(sim, {"read", "offset", "3"})).out.trimmed(),
             QStringLiteral("CH3 ") + offset);
    // After a refusal the channel still reads its biased value, so the comparison with the
    // reference below applies to the trimmed rows alone.
    if (status != kOk)
        return;
    const CliResult check = programs_->cli(on(sim, {"read", "temp", "3", "--hundredths"}));
    const double now = check.out.trimmed().section(QLatin1Char(' '), 1).toDouble();
    QVERIFY2(std::fabs(now - 25.0) <= 0.05 + 1e-9, qPrintable(check.out));
}

void TestCliProduction::scanFindsExactlyTheStationsOnTheLine() {
    SimProgram sim;
    START_SIM(sim, (QStringList{"--stations", "2,5,9"}));
    const CliResult r =
        programs_->cli(on(sim, {"--json", "--timeout", "200", "scan", "--addresses", "1-12"}));
    QCOMPARE(r.exitCode, kOk);
    QList<int> answered;
    for (const QJsonValue& v : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
        // The scan's entries are filtered by the kind of answer; those whose answer is something
        // other than "id" do not count as a station found.
        if (v["answer"].toString() == QLatin1String("id"))
            answered << v["address"].toInt();
    }
    // Comparing whole lists also rules out a station reported twice, one that is not on the line,
    // and a different order.
    QCOMPARE(answered, (QList<int>{2, 5, 9}));
}

void TestCliProduction::scanFindsEachStationAtItsOwnSpeed() {
    SimProgram sim;
    START_SIM(sim, (QStringList{"--stations", "1-3", "--restart-ms", "600"}));
    // Station 2 moves to 19200 and, restarted, answers there only.
    CliResult r = programs_->cli(on(sim, {"--address", "2", "write", "baud", "19200"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    r = programs_->cli(on(sim, {"--address", "2", "restart", "--wait"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("answers at 19200 8N1")), qPrintable(r.out));
    r = programs_->cli(on(sim, {"--json", "--timeout", "200", "scan", "--addresses", "1-4",
                                "--bauds", "9600,19200"}));
    QCOMPARE(r.exitCode, kOk);
    QStringList found;
    for (const QJsonValue& v : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
        if (v["answer"].toString() == QLatin1String("id"))
            found << QStringLiteral("%1@%2").arg(v["address"].toInt()).arg(v["baud"].toInt());
    }
    // The results are grouped by speed in the order of --bauds, so station 2 comes last. It must
    // not appear at 9600 as well, and address 4 is absent at both speeds.
    QCOMPARE(found, (QStringList{"1@9600", "3@9600", "2@19200"}));
}

void TestCliProduction::watchOfALineMarksTheStationThatDrops() {
    SimProgram sim;
    // The rate 0.3 applies to station 4 alone. The fixed seed makes the drops repeatable; with
    // free chance, ten rounds would pass without a drop in about 3 runs of 100 (0.7 to the tenth
    // power is 0.028), and the test would fail now and then.
    START_SIM(sim, (QStringList{"--stations", "1-16", "--drop-rate", "0.3@4", "--seed", "3"}));
    const CliResult r = programs_->cli(on(sim, {"--address", "1-16", "--timeout", "300", "watch",
                                                "--count", "10", "--interval", "0"}));
    QCOMPARE(r.exitCode, kNoReply);
    const QStringList rows = lines(r.out).mid(1);
    // 16 stations in 10 rounds: a request without a reply still gets its row.
    QCOMPARE(rows.size(), 160);
    int dropped = 0;
    for (const QString& row : rows) {
        const QStringList cells = row.split(QLatin1Char(','));
        QCOMPARE(cells.size(), 8);
        // Cell 2 is CH1, after the time and the station; a missing reply is marked in the channel
        // cells.
        const bool missing = cells[2] == QLatin1String("no reply");
        if (cells[1] == QLatin1String("4"))
            dropped += missing;
        else
            QVERIFY2(!missing, qPrintable(row));
    }
    // Station 4 has ten rows. Some must be lost, or the test would show nothing, and some must
    // arrive, or it could not be told from a station that is absent.
    QVERIFY(dropped > 0);
    QVERIFY(dropped < 10);
}

void TestCliProduction::applyToEightStationsOfALine() {
    SimProgram sim;
    START_SIM(sim, (QStringList{"--stations", "1-8"}));
    const QString golden = work_.filePath(QStringLiteral("line-golden.ini"));
    QVERIFY(writeFile(golden, "[CH1]\ninput-type = J\noffset = 0.4\n"));
    const QString report = work_.filePath(QStringLiteral("line-apply.jsonl"));
    QFile::remove(report);
    const CliResult r =
        programs_->cli(on(sim, {"--address", "1-8", "--report", report, "apply", golden}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    const QList<QJsonObject> records = jsonLines(contents(report));
    // Here one run over eight stations adds eight records, where reportOfApplyToEightModules needs
    // eight runs for as many.
    QCOMPARE(records.size(), 8);
    for (int i = 0; i < 8; ++i) {
        // The records follow the address list, so record 0 is station 1.
        QCOMPARE(records[i]["station"].toInt(), i + 1);
        QCOMPARE(records[i]["after"].toObject()["input-type"].toObject()["CH1"].toString(),
                 QStringLiteral("J"));
        QCOMPARE(records[i]["verdict"].toString(), QStringLiteral("ok"));
    }
    // A second run asks the modules themselves, so the check does not rest on the report that the
    // apply wrote about its own work.
    const CliResult read =
        programs_->cli(on(sim, {"--address", "1-8", "--json", "read", "offset", "1"}));
    for (const QJsonValue& v : QJsonDocument::fromJson(read.out.toUtf8()).array())
        QCOMPARE(v["offset"].toObject()["CH1"].toDouble(), 0.4);
}

// A QCoreApplication is enough for tests that start programs and read files, so they run without a
// display.
QTEST_GUILESS_MAIN(TestCliProduction)
#include "tst_cliproduction.moc"
