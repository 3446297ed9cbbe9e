// The settings store as the program finds it from its environment
// (XDG_CONFIG_HOME), with values someone else wrote and with a store that
// cannot be written. The window runs in a probe process per case, so each
// case gets its own environment: the tool must start, use the defaults where
// a value is not one of its own, keep what it can, and open the port.

#include "E2eFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QtTest>

namespace {

const QString kProbeName = QStringLiteral("tqm6c250-settings-probe");

struct ProbeRun {
    bool finished = false; // ended by itself, not by a signal
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QMap<QString, QString> values;
};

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
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return run;
    }
    run.elapsedMs = clock.elapsed();
    run.finished = probe.exitStatus() == QProcess::NormalExit;
    run.exitCode = probe.exitCode();
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            run.values.insert(QString::fromUtf8(line.left(eq)),
                              QString::fromUtf8(line.mid(eq + 1)));
    }
    return run;
}

QString IniPath(const QString& configHome) {
    return configHome + QLatin1Char('/') + kProbeName + QLatin1Char('/') + kProbeName +
           QLatin1String(".ini");
}

} // namespace

class tst_E2eSettings : public QObject {
    Q_OBJECT

private slots:
    void othersValuesAreReplacedAndTheRestKept_data();
    void othersValuesAreReplacedAndTheRestKept();
    void settingsFileThatIsAFolder();
    void configFolderBelowAPlainFile();
};

void tst_E2eSettings::othersValuesAreReplacedAndTheRestKept_data() {
    QTest::addColumn<QByteArray>("comPort");
    QTest::addColumn<QByteArray>("baudrate");
    QTest::addColumn<QString>("expectedBaud");

    QTest::newRow("junk port, good baud") << QByteArray("abc") << QByteArray("5") << "9600";
    QTest::newRow("good port, junk baud") << QByteArray("0") << QByteArray("x9") << "300";
    QTest::newRow("negative") << QByteArray("-5") << QByteArray("-1") << "300";
    QTest::newRow("far out of range")
        << QByteArray("99999999999") << QByteArray("2147483648") << "300";
    QTest::newRow("4 MB string") << QByteArray(4 << 20, '7') << QByteArray(4 << 20, 'x') << "300";
}

void tst_E2eSettings::othersValuesAreReplacedAndTheRestKept() {
    QFETCH(QByteArray, comPort);
    QFETCH(QByteArray, baudrate);
    QFETCH(QString, expectedBaud);
    QTemporaryDir config;
    const ScopedEnv env("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    InProcessModule sim;
    QString error;
    QVERIFY2(sim.plug(PortNameMap(kProbeName), kSimPort, &error), qPrintable(error));
    const QString ini = IniPath(config.path());
    QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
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
    QCOMPARE(run.values.value("messages"), QString());

    // The two positions are the window's own now; what others wrote stays.
    const QStringList ports = run.values.value("ports").split(QLatin1Char(','));
    QSettings stored(ini, QSettings::IniFormat);
    QCOMPARE(stored.value("Config/ComPort").toString(), QString::number(ports.indexOf(kSimEntry)));
    QCOMPARE(stored.value("Config/Baudrate").toString(),
             QString::number(expectedBaud == QLatin1String("9600") ? 5 : 0)); // "300" is first
    QCOMPARE(stored.value("Config/Extra").toString(), QStringLiteral("1"));
    QCOMPARE(stored.value("Other/key").toString(), QStringLiteral("keep me"));
}

void tst_E2eSettings::settingsFileThatIsAFolder() {
    // Nobody, root included, can write a file where a folder is.
    QTemporaryDir config;
    const ScopedEnv env("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString ini = IniPath(config.path());
    QVERIFY(QDir().mkpath(ini));
    InProcessModule sim;
    QString error;
    QVERIFY2(sim.plug(PortNameMap(kProbeName), kSimPort, &error), qPrintable(error));

    for (int start = 0; start < 2; ++start) {
        const ProbeRun run = RunProbe(config.path(), {"--open", kSimEntry});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.values.value("ports").split(QLatin1Char(',')).contains(kSimEntry));
        QCOMPARE(run.values.value("baud"), QStringLiteral("300"));
        QCOMPARE(run.values.value("open"), QStringLiteral("1"));
        QCOMPARE(run.values.value("messages"), QString());
    }
    QVERIFY(QFileInfo(ini).isDir());
    QVERIFY(QDir(ini).isEmpty());
}

void tst_E2eSettings::configFolderBelowAPlainFile() {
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
    QVERIFY2(!ports.contains(QLatin1String("COM9")), qPrintable(ports));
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
    QCOMPARE(file.readAll(), QByteArray("x"));
}

QTEST_MAIN(tst_E2eSettings)
#include "tst_e2esettings.moc"
