// One owner per port between the window and the command line, both ways: the
// window's port layer (QSerialPort under QtSerialPortLayer) holding the
// simulator's pty refuses the command line, naming the holder; a running
// `watch` refuses the window's layer and QSerialPort. The tests run as root
// in CI, where the exclusive open does not stop a second opener, so it is the
// lock file that must hold.

#include "CliPrograms.h"
#include "PortNameMap.h"
#include "QtSerialPortLayer.h"
#include "SimProgram.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPort>
#include <QStandardPaths>
#include <QSysInfo>
#include <csignal>
#include <unistd.h>

class TestCliPortLock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowHoldsThePort();
    void commandLineHoldsThePort();
    void staleLockOfAnotherUserIsNamed();

private:
    int portNumber(const SimProgram& sim) const { return sim.port().mid(3).toInt(); }
    QTemporaryDir config_;
    std::unique_ptr<CliPrograms> programs_;
};

void TestCliPortLock::initTestCase() {
    QVERIFY(config_.isValid());
    // The window's port numbers come from the same config folder as the simulator's link.
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    programs_ = std::make_unique<CliPrograms>(config_.path());
}

void TestCliPortLock::windowHoldsThePort() {
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, config_.path()));
    QtSerialPortLayer layer(PortNameMap(QStringLiteral("tqm6c250")));
    QCOMPARE(layer.sio_open(portNumber(sim)), int(SerialPortLayer::SioOk));

    const QString owner = QStringLiteral("in use by %1 (PID %2)")
                              .arg(QCoreApplication::applicationName())
                              .arg(QCoreApplication::applicationPid());
    CliResult r = programs_->cli({"--port", sim.port(), "read", "id"});
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(owner), qPrintable(r.err));
    // By its device path too: the lock belongs to the device, not to its name.
    r = programs_->cli({"--port", sim.device(), "--json", "read", "id"});
    QCOMPARE(r.exitCode, 3);
    const QJsonObject failure = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QVERIFY2(failure["error"].toString().contains(owner), qPrintable(r.out));
    QCOMPARE(failure["exit"].toInt(), 3);

    layer.sio_close(portNumber(sim));
    r = programs_->cli({"--port", sim.port(), "read", "id"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

void TestCliPortLock::commandLineHoldsThePort() {
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, config_.path()));
    QProcess watch;
    watch.setProcessEnvironment(programs_->environment());
    watch.start(QStringLiteral(TQM_CLI_PROGRAM),
                {"--port", sim.port(), "watch", "--interval", "200"});
    QVERIFY(watch.waitForStarted(10000));
    // The first row is there: the port is open and locked.
    QString out;
    while (out.count(QLatin1Char('\n')) < 2) {
        QVERIFY2(watch.waitForReadyRead(10000), qPrintable(watch.readAllStandardError()));
        out += QString::fromUtf8(watch.readAllStandardOutput());
    }

    QtSerialPortLayer layer(PortNameMap(QStringLiteral("tqm6c250")));
    QCOMPARE(layer.sio_open(portNumber(sim)), int(SerialPortLayer::SioOpenFail));
    QSerialPort port(sim.device());
    QVERIFY(!port.open(QIODevice::ReadWrite));
    const CliResult second = programs_->cli({"--port", sim.port(), "read", "id"});
    QCOMPARE(second.exitCode, 3);
    QVERIFY2(second.err.contains(
                 QStringLiteral("in use by tqm6c250-cli (PID %1)").arg(watch.processId())),
             qPrintable(second.err));

    ::kill(static_cast<pid_t>(watch.processId()), SIGINT);
    QVERIFY(watch.waitForFinished(10000));
    QCOMPARE(watch.exitCode(), 0);
    // Ended, it leaves the port to the next owner.
    QCOMPARE(layer.sio_open(portNumber(sim)), int(SerialPortLayer::SioOk));
    layer.sio_close(portNumber(sim));
}

// A lock left by root's run that died: another user cannot remove it, and is
// told so rather than sent to a holder that does not exist.
void TestCliPortLock::staleLockOfAnotherUserIsNamed() {
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("needs root and setpriv to run the program as another user");
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, config_.path()));
    QString name = QFileInfo(sim.device()).canonicalFilePath().mid(5); // below /dev/
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString lock = QStringLiteral("/run/lock/LCK..") + name;
    if (!QFileInfo(QStringLiteral("/run/lock")).isWritable())
        QSKIP("no writable /run/lock");
    QFile file(lock);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("999999\ntqm6c250-cli\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    file.close();
    const CliResult r =
        programs_->cli({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                        TQM_CLI_PROGRAM, "--port", sim.device(), "read", "id"},
                       60000, QStringLiteral("setpriv"));
    QFile::remove(lock);
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(QStringLiteral("PID 999999), which is no longer running")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(lock), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestCliPortLock)
#include "tst_cliportlock.moc"
