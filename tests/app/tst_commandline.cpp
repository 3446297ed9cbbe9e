// The tool's options through the real program: --help and --version print and end, a wrong
// option or argument ends with one line on standard error and status 2. All of them without
// a display: the child runs with the X11 platform and no DISPLAY, where creating the
// application object would abort.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    QString out;
    QString err;
};

Run runTool(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A start that did get as far as the window must not touch the user's settings.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir::tempPath() + "/tst_commandline-none");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TQM_TOOL_PATH), arguments);
    Run run;
    if (!process.waitForStarted(5000) || !process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not end");
        return run;
    }
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void help_data();
    void help();
    void version_data();
    void version();
    void refused_data();
    void refused();
    void withoutOptionsTheWindowSystemIsNeeded();
    void aKnownLanguageGoesOnToTheWindow_data();
    void aKnownLanguageGoesOnToTheWindow();
    void aTrendFileThatIsNoRecordEndsAtOnce_data();
    void aTrendFileThatIsNoRecordEndsAtOnce();
    void aRecordGoesOnToTheWindow();
    void aRecordIsShownUntilTheProgramIsEnded();
};

void TestCommandLine::help_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("-help") << QStringList{"-help"};
    // Qt's own options are taken, not refused.
    QTest::newRow("-style fusion --help") << QStringList{"-style", "fusion", "--help"};
}

void TestCommandLine::help() {
    QFETCH(QStringList, arguments);
    const Run run = runTool(arguments);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    QVERIFY2(run.out.startsWith(QStringLiteral("Usage: tqm6c250 [options]\n")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("TQM6C250")), qPrintable(run.out));
    for (const char* option : {"-h, --help", "-v, --version", "--lang <language>"})
        QVERIFY2(run.out.contains(QLatin1String(option)), option);
    // Qt's options stay out of the help.
    QVERIFY(!run.out.contains(QStringLiteral("platform")));
}

void TestCommandLine::version_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--version") << QStringList{"--version"};
    QTest::newRow("-v") << QStringList{"-v"};
    QTest::newRow("-platform xcb --version") << QStringList{"-platform", "xcb", "--version"};
    QTest::newRow("--lang en --version") << QStringList{"--lang", "en", "--version"};
    QTest::newRow("-lang zh --version") << QStringList{"-lang", "zh", "--version"};
}

void TestCommandLine::version() {
    QFETCH(QStringList, arguments);
    const Run run = runTool(arguments);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    // The version the build was configured with (project() in the top-level CMakeLists).
    QCOMPARE(run.out, QStringLiteral("tqm6c250 " TQM_PROJECT_VERSION "\n"));
}

void TestCommandLine::refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("--bogus") << QStringList{"--bogus"} << "bogus";
    QTest::newRow("-x") << QStringList{"-x"} << "x";
    QTest::newRow("--version=2") << QStringList{"--version=2"} << "version";
    QTest::newRow("-style without its value") << QStringList{"-style"} << "style";
    QTest::newRow("a file name") << QStringList{"settings.ini"} << "settings.ini";
    QTest::newRow("--lang fr") << QStringList{"--lang", "fr"} << "'fr'";
    QTest::newRow("--lang EN") << QStringList{"--lang", "EN"} << "'EN'";
    QTest::newRow("--lang en_US") << QStringList{"--lang=en_US"} << "'en_US'";
    QTest::newRow("--lang without its value") << QStringList{"--lang"} << "lang";
    QTest::newRow("--trend without its value") << QStringList{"--trend"} << "trend";
    // A wrong option is refused even beside --help.
    QTest::newRow("--help --bogus") << QStringList{"--help", "--bogus"} << "bogus";
}

void TestCommandLine::refused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const Run run = runTool(arguments);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.endsWith(QLatin1Char('\n')) && run.err.count(QLatin1Char('\n')) == 1,
             qPrintable(run.err));
    QVERIFY2(run.err.startsWith(QStringLiteral("tqm6c250: ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(named), qPrintable(run.err));
}

// The control case for the ones above: in the same environment a start without options
// does reach the window system and fails there, so the cases above ended before it.
void TestCommandLine::withoutOptionsTheWindowSystemIsNeeded() {
    const Run run = runTool({});
    QVERIFY2(run.exitStatus == QProcess::CrashExit || (run.exitCode != 0 && run.exitCode != 2),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("display")), qPrintable(run.err));
}

void TestCommandLine::aKnownLanguageGoesOnToTheWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--lang en") << QStringList{"--lang", "en"};
    QTest::newRow("--lang=zh") << QStringList{"--lang=zh"};
    QTest::newRow("-lang en") << QStringList{"-lang", "en"};
}

// Accepted, so the start goes on as far as the window system, as without options.
void TestCommandLine::aKnownLanguageGoesOnToTheWindow() {
    QFETCH(QStringList, arguments);
    const Run run = runTool(arguments);
    QVERIFY2(run.exitStatus == QProcess::CrashExit || (run.exitCode != 0 && run.exitCode != 2),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("display")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("--lang")), qPrintable(run.err));
}

namespace {

// A run of tqm6c250-cli watch --output, as it writes it.
const QByteArray kWatchCsv = "time,CH1,CH2,CH3,CH4,CH5,CH6\n"
                             "2027-01-15T08:00:00.000Z,25.3,-5.7,300.0,错误,0.0,1234.5\n"
                             "2027-01-15T08:00:01.000Z,25.4,-5.7,300.0,错误,0.0,1234.5\n";

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

} // namespace

void TestCommandLine::aTrendFileThatIsNoRecordEndsAtOnce_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text"); // null: no such file
    QTest::newRow("no such file") << "missing.csv" << QByteArray();
    QTest::newRow("a profile") << "module.ini" << QByteArray("[Module]\nstation=7\n");
    QTest::newRow("an empty file") << "empty.csv" << QByteArray("");
}

// Read before the window system: status 1 and the reason, no display needed.
void TestCommandLine::aTrendFileThatIsNoRecordEndsAtOnce() {
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = text.isNull() ? dir.filePath(name) : WriteFile(dir, name, text);
    QVERIFY(!path.isEmpty());
    const Run run = runTool({"--trend", path});
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("tqm6c250: ") + path + QStringLiteral(": ")),
             qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
}

void TestCommandLine::aRecordGoesOnToTheWindow() {
    QTemporaryDir dir;
    const Run run = runTool({"--trend", WriteFile(dir, QStringLiteral("line.csv"), kWatchCsv)});
    QVERIFY2(run.exitStatus == QProcess::CrashExit || (run.exitCode != 0 && run.exitCode != 2),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("display")), qPrintable(run.err));
}

// On the offscreen platform: the review stays open (no port, no main window)
// until a termination signal closes it; the program then ends as usual.
void TestCommandLine::aRecordIsShownUntilTheProgramIsEnded() {
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TQM_TOOL_PATH),
                  {"--trend", WriteFile(dir, QStringLiteral("line.csv"), kWatchCsv)});
    QVERIFY(process.waitForStarted(5000));
    QVERIFY(!process.waitForFinished(1500)); // shown, waiting for the user
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!QString::fromLocal8Bit(process.readAllStandardError()).contains("tqm6c250:"));
    // No settings written: the main window never loaded.
    QVERIFY(!QDir(dir.filePath(QStringLiteral("config"))).exists(QStringLiteral("tqm6c250")));
#endif
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
