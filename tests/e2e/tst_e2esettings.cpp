// The settings store as the program finds it from its environment
// (XDG_CONFIG_HOME), with values someone else wrote and with a store that
// cannot be written. The window runs in a probe process per case, so each
// case gets its own environment: the tool must start, use the defaults where
// a value is not one of its own, keep what it can, and open the port.

#include "InProcessModule.h"
#include "PtyPair.h"
#include "WindowRig.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

namespace {

// Names the settings folder, the file in it and the port map. It has to agree with the name the
// probe runs under, or the tests would prepare one file and the probe read another.
const QString kProbeName = QStringLiteral("tqm6c250-settings-probe");

// The initial values describe a run that failed: a probe that did not start or was killed at the
// time limit returns them unchanged, so callers check finished first.
struct ProbeRun {
    bool finished = false; // ended by itself, not by a signal
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QMap<QString, QString> values;
    QString errors; // what it wrote on stderr
};

// What the store says on stderr when it leaves the file alone.
const QString kLeftAlone = QStringLiteral("starting from the defaults and leaving it as it is");

// Runs the probe to its end and turns its "key=value" lines on stdout into a map. The changed
// environment is handed to the child alone; this process keeps its own. The elapsed time includes
// starting the process.
ProbeRun RunProbe(const QString& configHome, const QStringList& args = {}) {
    ProbeRun run;
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    probe.start(QStringLiteral(TQM_SETTINGS_PROBE), args);
    // False also when the probe could not be started. After a kill the second wait collects the
    // process, so no child is still running when QProcess is destroyed.
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return run;
    }
    run.elapsedMs = clock.elapsed();
    run.finished = probe.exitStatus() == QProcess::NormalExit;
    run.exitCode = probe.exitCode();
    run.errors = QString::fromLocal8Bit(probe.readAllStandardError());
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        // Split at the first '=', so a value may contain more of them. A line without one, or
        // starting with one, is ignored. If a key is repeated, the last value stays.
        const int eq = line.indexOf('=');
        if (eq > 0)
            run.values.insert(QString::fromUtf8(line.left(eq)),
                              QString::fromUtf8(line.mid(eq + 1)));
    }
    return run;
}

// The layout is <config home>/<name>/<name>.ini; tests create the parent folder themselves before
// writing to it.
QString IniPath(const QString& configHome) {
    return configHome + QLatin1Char('/') + kProbeName + QLatin1Char('/') + kProbeName +
           QLatin1String(".ini");
}

} // namespace

// Each case prepares a config home, puts something at the settings path, and starts the probe with
// it. Most cases also plug in a simulated module, under the same map name as the probe's, so that
// the probe lists and opens it. The probe's report and exit code tell how the window fared;
// afterwards the test looks at the disk itself, to see what was stored, kept or left alone.
class TestE2eSettings : public QObject {
    Q_OBJECT

private slots:
    void othersValuesAreReplacedAndTheRestKept_data();
    void othersValuesAreReplacedAndTheRestKept();
    void settingsFileThatIsAFolder();
    void settingsPathThatIsNotASaneFile_data();
    void settingsPathThatIsNotASaneFile();
    void terminationSignalClosesThePortAndItsLock_data();
    void terminationSignalClosesThePortAndItsLock();
    void configFolderBelowAPlainFile();
};

// The stored values are positions in the lists, not speeds: 5 stands for 9600 and 0 for 300, the
// first entry. Whatever is not a valid position is expected to end at 300.
void TestE2eSettings::othersValuesAreReplacedAndTheRestKept_data() {
    QTest::addColumn<QByteArray>("comPort");
    QTest::addColumn<QByteArray>("baudrate");
    QTest::addColumn<QString>("expectedBaud");

    QTest::newRow("junk port, good baud") << QByteArray("abc") << QByteArray("5") << "9600";
    QTest::newRow("good port, junk baud") << QByteArray("0") << QByteArray("x9") << "300";
    // Parses as a number but is no position, unlike the junk text above.
    QTest::newRow("negative") << QByteArray("-5") << QByteArray("-1") << "300";
    // 2147483648 is one more than a 32-bit signed int can hold.
    QTest::newRow("far out of range")
        << QByteArray("99999999999") << QByteArray("2147483648") << "300";
    // Long, but the file stays within the size the store reads (1 MiB).
    QTest::newRow("256 KB string")
        << QByteArray(256 << 10, '7') << QByteArray(256 << 10, 'x') << "300";
}

// Writes the settings by hand, lets the probe open the port, then reads the file back through
// QSettings. Opening makes the window store its own positions over the bad ones, while a foreign
// key in the same group and a foreign group must survive.
void TestE2eSettings::othersValuesAreReplacedAndTheRestKept() {
    QFETCH(QByteArray, comPort);
    QFETCH(QByteArray, baudrate);
    QFETCH(QString, expectedBaud);
    const TempConfigHome config;
    InProcessModule sim;
    QString error;
    QVERIFY2(sim.plug(PortNameMap(kProbeName), kSimPort, &error), qPrintable(error));
    const QString ini = IniPath(config.path());
    QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
    {
        // The enclosing block closes the file, so its content is written out before the probe
        // starts.
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Raw text instead of QSettings, so the values reach the probe exactly as given. "Extra"
        // sits beside the window's own keys, "Other" in a group of its own.
        file.write("[Other]\nkey=keep me\n\n[Config]\nExtra=1\nComPort=" + comPort +
                   "\nBaudrate=" + baudrate + "\n");
    }

    const ProbeRun run = RunProbe(config.path(), {"--open", kSimEntry});
    qInfo("window loaded, opened and closed in %lld ms", static_cast<long long>(run.elapsedMs));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.values.value("baud"), expectedBaud);
    QCOMPARE(run.values.value("stop"), QStringLiteral("1"));
    QCOMPARE(run.values.value("parity"), QStringLiteral("None"));
    QCOMPARE(run.values.value("open"), QStringLiteral("1"));
    // An empty value and a missing key both compare equal to QString(); the open=1 check above
    // shows that the probe did report.
    QCOMPARE(run.values.value("messages"), QString());

    // The two positions are the window's own now; what others wrote stays.
    const QStringList ports = run.values.value("ports").split(QLatin1Char(','));
    QSettings stored(ini, QSettings::IniFormat);
    // The position is looked up in the list the probe printed, since other ports on the machine
    // can shift the simulated one.
    QCOMPARE(stored.value("Config/ComPort").toString(), QString::number(ports.indexOf(kSimEntry)));
    QCOMPARE(stored.value("Config/Baudrate").toString(),
             QString::number(expectedBaud == QLatin1String("9600") ? 5 : 0)); // "300" is first
    QCOMPARE(stored.value("Config/Extra").toString(), QStringLiteral("1"));
    QCOMPARE(stored.value("Other/key").toString(), QStringLiteral("keep me"));
}

void TestE2eSettings::settingsFileThatIsAFolder() {
    // Nobody, root included, can write a file where a folder is.
    const TempConfigHome config;
    const QString ini = IniPath(config.path());
    // Makes a folder with the settings file's own name.
    QVERIFY(QDir().mkpath(ini));
    InProcessModule sim;
    QString error;
    QVERIFY2(sim.plug(PortNameMap(kProbeName), kSimPort, &error), qPrintable(error));

    // The second start shows that the first left nothing behind that changes the outcome.
    for (int start = 0; start < 2; ++start) {
        const ProbeRun run = RunProbe(config.path(), {"--open", kSimEntry});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.values.value("ports").split(QLatin1Char(',')).contains(kSimEntry));
        QCOMPARE(run.values.value("baud"), QStringLiteral("300"));
        QCOMPARE(run.values.value("open"), QStringLiteral("1"));
        QCOMPARE(run.values.value("messages"), QString());
        // Said once in each run, not repeated for every value read or written.
        QCOMPARE(run.errors.count(kLeftAlone), 1);
    }
    QVERIFY(QFileInfo(ini).isDir());
    QVERIFY(QDir(ini).isEmpty());
}

// What a path is, links not followed, and for a file what it holds.
struct PathState {
    // For a missing path all fields keep these values, so two missing paths would compare equal;
    // the caller checks exists as well.
    bool exists = false;
    bool fifo = false;
    qint64 size = -1;
    QDateTime modified;
    QByteArray sha1;
};

// lstat describes a link itself, so a link to a FIFO has fifo false and the link's own size. The
// time comes from QFileInfo, which follows the link, so there it is the target's.
PathState StateOf(const QString& path) {
    PathState state;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    state.exists = true;
    state.fifo = S_ISFIFO(st.st_mode);
    state.size = st.st_size;
    state.modified = QFileInfo(path).lastModified();
    // Only regular files are opened: opening a FIFO for reading would block until a writer came.
    // The hash reads from the file in pieces, so the 100 MB case is not loaded whole.
    if (S_ISREG(st.st_mode)) {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
            state.sha1 = hash.result();
    }
    return state;
}

// A FIFO can block its reader, directly or through a link; the others are regular files above the
// 1 MiB that the store reads.
void TestE2eSettings::settingsPathThatIsNotASaneFile_data() {
    QTest::addColumn<QString>("kind");
    // Each would hold "Baudrate=5" (9600) if it were read.
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("100 MB file") << "100 MB";
    QTest::newRow("1 MiB and one byte") << "1 MiB + 1";
    QTest::newRow("4 MB value") << "4 MB value";
}

// Records the state of the path, runs the probe, and compares the state again. The window must
// start with the defaults, still open the port, report the file once by its path, and leave it as
// it was.
void TestE2eSettings::settingsPathThatIsNotASaneFile() {
    QFETCH(QString, kind);
    const TempConfigHome config;
    const QString ini = IniPath(config.path());
    QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
    // The valid values come first, so a store that read just the beginning of a large file would
    // show 9600 instead of the default 300.
    const QByteArray head = "[Config]\nComPort=0\nBaudrate=5\nJunk=";
    auto writeFile = [](const QString& path, const QByteArray& start, qint64 size) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(start);
        const QByteArray block(1 << 20, 'x');
        // Fills up to size in blocks of 1 MiB, the last one shorter. For a size of 1048576 the 35
        // bytes of head leave 1048541 to write; the line break after the loop makes 1048577 in
        // all.
        for (qint64 left = size - start.size(); left > 0; left -= block.size())
            file.write(block.left(static_cast<int>(std::min<qint64>(left, block.size()))));
        file.write("\n");
    };
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    } else if (kind == QLatin1String("link to fifo")) {
        const QString fifo = config.filePath(QStringLiteral("settings-fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The link bears the settings file's name and points to the FIFO, which lies elsewhere in
        // the config home.
        QVERIFY(QFile::link(fifo, ini));
    } else if (kind == QLatin1String("100 MB")) {
        writeFile(ini, head, 100LL << 20);
    } else if (kind == QLatin1String("1 MiB + 1")) {
        writeFile(ini, head, 1 << 20); // and the closing line break
    } else {
        writeFile(ini, head, 4 << 20);
    }
    // This case rests on being exactly one byte over the limit, so the size is confirmed before
    // the probe runs.
    if (kind == QLatin1String("1 MiB + 1"))
        QCOMPARE(QFileInfo(ini).size(), (1 << 20) + 1);
    const PathState before = StateOf(ini);
    InProcessModule sim;
    QString error;
    QVERIFY2(sim.plug(PortNameMap(kProbeName), kSimPort, &error), qPrintable(error));

    const ProbeRun run = RunProbe(config.path(), {"--open", kSimEntry});
    qInfo("window loaded, opened and closed in %lld ms", static_cast<long long>(run.elapsedMs));
    // A probe blocked on the FIFO would be killed by RunProbe at its time limit and arrive here as
    // not finished.
    QVERIFY2(run.finished, "start-up hung on the settings file");
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.elapsedMs < 10000, qPrintable(QString::number(run.elapsedMs)));
    QCOMPARE(run.values.value("baud"), QStringLiteral("300"));
    QCOMPARE(run.values.value("open"), QStringLiteral("1"));
    QCOMPARE(run.values.value("messages"), QString());
    QCOMPARE(run.errors.count(kLeftAlone), 1);
    QVERIFY2(run.errors.contains(ini), qPrintable(run.errors));

    const PathState after = StateOf(ini);
    QVERIFY(after.exists);
    QCOMPARE(after.fifo, before.fifo);
    QCOMPARE(after.size, before.size);
    QCOMPARE(after.modified, before.modified);
    QCOMPARE(after.sha1, before.sha1);
    // Nothing was put beside it either (the port links have a folder of their own there).
    QStringList beside =
        QDir(QFileInfo(ini).path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    // Removes nothing if the folder is not there, so the check below does not depend on it.
    beside.removeOne(QStringLiteral("ports"));
    // The listing includes hidden and system entries, so a dot file left behind would show up, and
    // the FIFO itself is listed.
    QCOMPARE(beside, QStringList{QFileInfo(ini).fileName()});
}

void TestE2eSettings::terminationSignalClosesThePortAndItsLock_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// Runs the probe without RunProbe, because it has to be alive while its lock and settings are
// looked at and the signal is sent. Three stages are compared: no lock before, a lock while the
// port is open, none after the probe has ended.
void TestE2eSettings::terminationSignalClosesThePortAndItsLock() {
    QFETCH(int, signalNumber);
    const TempConfigHome config;
    const PortNameMap map(kProbeName);
    InProcessModule sim;
    QString error;
    QVERIFY2(sim.plug(map, kSimPort, &error), qPrintable(error));
    // The link is resolved to the pty's real name, as that is the path the lock file is looked up
    // by.
    const QString device = QFileInfo(map.linkPath(kSimPort)).canonicalFilePath();
    QVERIFY(device.startsWith(QLatin1String("/dev/pts/")));
    // No lock may exist yet; otherwise the one found later could belong to someone else.
    QVERIFY2(SerialLockFile(device).isEmpty(), qPrintable(SerialLockFile(device)));

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    // --stay keeps the probe running after the port is open, until the signal ends it.
    probe.start(QStringLiteral(TQM_SETTINGS_PROBE), {"--open", kSimEntry, "--stay"});
    QVERIFY(probe.waitForStarted(5000));
    QByteArray output;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Output is gathered over several reads, since a line can arrive in pieces. An early
            // end of the probe also stops the wait, so a failed start shows at once with its
            // output.
            output += probe.readAllStandardOutput();
            return output.contains("running=1\n") || probe.state() == QProcess::NotRunning;
        },
        20000));
    QVERIFY2(output.contains("open=1\n"), output.constData());
    const QString lock = SerialLockFile(device);
    QVERIFY2(!lock.isEmpty(), "the open port has no lock file where it was looked for");
    // A copy of the settings at the open, for the comparison after the signal. If the file cannot
    // be read the copy is empty, and the next check fails.
    const QByteArray settingsAtOpen = [&] {
        QFile file(IniPath(config.path()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(settingsAtOpen.contains("ComPortName=COM91"));

    QCOMPARE(::kill(static_cast<pid_t>(probe.processId()), signalNumber), 0);
    QVERIFY2(probe.waitForFinished(10000), "the probe did not end on the signal");
    output += probe.readAllStandardOutput();
    // A signal left to its default action would give CrashExit. NormalExit with code 0 and the
    // "ended=0" line show that the probe left its event loop and finished by itself.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY2(output.contains("ended=0\n"), output.constData());
    QVERIFY2(!QFileInfo::exists(lock), qPrintable(lock));
    // The settings are as a normal close leaves them: as written at the open.
    QFile file(IniPath(config.path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), settingsAtOpen);
    // The device is free for the next owner.
    QtSerialPortLayer next(map);
    // A real open through a second port layer; a lock or a handle left by the probe would show
    // here.
    QCOMPARE(next.sio_open(kSimPort), 0);
}

// The config home is given a plain file as its parent, so no folder can be made there, not even by
// root. The window must still start with its defaults, and the file must stay untouched.
void TestE2eSettings::configFolderBelowAPlainFile() {
    // Neither the settings nor the port links can exist below a plain file.
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    const QString configHome = blocker + QStringLiteral("/config");

    const ProbeRun run = RunProbe(configHome);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.values.value("baud"), QStringLiteral("300"));
    QCOMPARE(run.values.value("stop"), QStringLiteral("1"));
    QCOMPARE(run.values.value("parity"), QStringLiteral("None"));
    // Only fixed device names can be listed here; which of them open depends on the machine.
    const QString ports = run.values.value("ports");
    // The simulated port is COM91 and needs a port link; without a folder for the links no such
    // name may be listed.
    QVERIFY2(!ports.contains(QLatin1String("COM9")), qPrintable(ports));
    // What is expected depends on the machine: with no port at all the window reports that,
    // otherwise it stays silent.
    QCOMPARE(run.values.value("messages"),
             ports.isEmpty() ? QStringLiteral("未发现串口!") : QString());

    if (!ports.isEmpty()) {
        // Opening saves the choice, which cannot be kept; nothing is said about it.
        const ProbeRun opened =
            RunProbe(configHome, {"--open", ports.split(QLatin1Char(',')).first()});
        QVERIFY(opened.finished);
        QCOMPARE(opened.exitCode, 0);
        // A machine's own port may be busy by now (another program's scan); that
        // message is the only one the window may show.
        const QString messages = opened.values.value("messages");
        QVERIFY2(messages.isEmpty() || messages == QStringLiteral("未发现串口!"),
                 qPrintable(messages));
    }
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The single byte written at the start is still the whole content.
    QCOMPARE(file.readAll(), QByteArray("x"));
}

QTEST_MAIN(TestE2eSettings)
#include "tst_e2esettings.moc"
