// Late replies never give a printed value that is not its own: a module that
// answers around the time-out under --retries (the simulator's --delay), and
// a late reply between two calls of the program (a scripted slave, on its
// port or behind socat as a serial device server).

#include "CliPrograms.h"
#include "Registers.h"
#include "ScriptedSlave.h"
#include "SimProgram.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kOk = 0, kNoReply = 4;

const QStringList kPinned = {"--id",    "4660",     "--temp",  "1=21.50", "--temp",
                             "2=22.25", "--temp",   "3=23.00", "--temp",  "4=-4.75",
                             "--temp",  "5=100.00", "--temp",  "6=0.50"};

QJsonObject jsonOf(const QString& out) {
    return QJsonDocument::fromJson(out.trimmed().toUtf8()).object();
}

// socat as a serial device server in front of a device: it keeps its serial
// side open between TCP connections and hands what came meanwhile to the
// next client. The device is the first address, so the listening parent
// opens it once and every connection's child inherits that open (with the
// device second, each child opens it anew). -t 0 ends a child as soon as its
// client has gone; by default it reads the device on for half a second and
// loses what comes to the closed connection. A child that ends puts back the
// terminal settings the device had before socat, so the device is made raw
// first, as a device server's serial port stays set up (a pty's default
// would echo the module's bytes back to it and hold them for a line end).
// Port 0: socat says the port it took.
class SocatDeviceServer {
public:
    ~SocatDeviceServer() {
        socat_.kill();
        socat_.waitForFinished();
    }
    bool start(const QString& device) {
        if (!makeRaw(device))
            return false;
        socat_.setProcessChannelMode(QProcess::MergedChannels);
        socat_.start("socat",
                     {"-d", "-d", "-t", "0", QStringLiteral("FILE:%1,raw,echo=0").arg(device),
                      "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork"});
        if (!socat_.waitForStarted())
            return false;
        const QRegularExpression listening(
            QStringLiteral("listening on AF=2 127\\.0\\.0\\.1:(\\d+)"));
        QString said;
        const bool listens = QTest::qWaitFor(
            [&] {
                said += QString::fromLocal8Bit(socat_.readAll());
                return listening.match(said).hasMatch() || socat_.state() == QProcess::NotRunning;
            },
            5000);
        const QRegularExpressionMatch port = listening.match(said);
        if (!listens || !port.hasMatch())
            return false;
        url_ = QStringLiteral("rtu+tcp://127.0.0.1:") + port.captured(1);
        return true;
    }
    QString url() const { return url_; }

private:
    static bool makeRaw(const QString& device) {
        const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY);
        if (fd < 0)
            return false;
        termios settings{};
        bool ok = ::tcgetattr(fd, &settings) == 0;
        if (ok) {
            ::cfmakeraw(&settings);
            ok = ::tcsetattr(fd, TCSANOW, &settings) == 0;
        }
        ::close(fd);
        return ok;
    }

    QProcess socat_;
    QString url_;
};

} // namespace

class TestCliLateReplies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void retriesNeverShiftAValue_data();
    void retriesNeverShiftAValue();
    void lateReplyBetweenTwoCalls_data();
    void lateReplyBetweenTwoCalls();
    void lateFirstReplyUnderARetry();

private:
    QTemporaryDir config_;
    std::unique_ptr<CliPrograms> programs_;
    QJsonObject reference_; // read all of a prompt module
};

void TestCliLateReplies::initTestCase() {
    QVERIFY(config_.isValid());
    programs_ = std::make_unique<CliPrograms>(config_.path());
    SimProgram sim;
    QVERIFY(sim.start(kPinned, nullptr, config_.path()));
    const CliResult r = programs_->cli({"--port", sim.port(), "--json", "read", "all"});
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    reference_ = jsonOf(r.out);
    QCOMPARE(reference_["id"].toInt(), 4660);
}

void TestCliLateReplies::retriesNeverShiftAValue_data() {
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("retries");
    QTest::addColumn<bool>("overTcp"); // the simulator's RTU-over-TCP listener, not its pty
    // --timeout 100; a one-register read is some 16 ms on the line at 9600.
    // From 250 to 330 ms each late reply lands in a later request's window.
    for (int delay : {60, 95, 110, 130, 160, 250, 290, 310, 330, 360}) {
        for (const char* retries : {"1", "2"})
            QTest::addRow("delay %d, retries %s", delay, retries)
                << delay << QString(retries) << false;
    }
    // A serial device server passes the late bytes on as the line gave them.
    for (int delay : {60, 110, 160, 250, 310}) {
        for (const char* retries : {"1", "2"})
            QTest::addRow("rtu+tcp, delay %d, retries %s", delay, retries)
                << delay << QString(retries) << true;
    }
}

void TestCliLateReplies::retriesNeverShiftAValue() {
    QFETCH(int, delayMs);
    QFETCH(QString, retries);
    QFETCH(bool, overTcp);
    SimProgram sim;
    const QStringList line =
        overTcp ? QStringList{"--rtu-over-tcp", "0", "--no-link"} : QStringList{};
    QVERIFY(sim.start(kPinned + line + QStringList{"--delay", QString::number(delayMs)}, nullptr,
                      config_.path()));
    const QString port = overTcp ? sim.urls().value(0) : sim.port();
    QVERIFY(!port.isEmpty());
    const CliResult r = programs_->cli(
        {"--port", port, "--timeout", "100", "--retries", retries, "--json", "read", "all"});
    QVERIFY2(r.exitCode == kOk || r.exitCode == kNoReply, qPrintable(r.err));
    const QJsonObject got = jsonOf(r.out);
    // Every value printed is the module's own; what could not be sure is not printed.
    for (auto it = got.begin(); it != got.end(); ++it) {
        if (it.key() == QLatin1String("error") || it.key() == QLatin1String("exit") ||
            it.key() == QLatin1String("message") || it.key() == QLatin1String("station"))
            continue;
        if (it.key() == QLatin1String("device-temp")) {
            // It drifts; a shifted value (an ID, a code) would be far off.
            QVERIFY2(std::fabs(it.value().toDouble() - reference_["device-temp"].toDouble()) < 3,
                     qPrintable(r.out));
            continue;
        }
        QVERIFY2(it.value() == reference_.value(it.key()),
                 qPrintable(it.key() + QStringLiteral(": ") + r.out));
    }
    // Well in time (room for a loaded machine): everything read.
    if (delayMs <= 60)
        QCOMPARE(r.exitCode, kOk);
}

void TestCliLateReplies::lateReplyBetweenTwoCalls_data() {
    QTest::addColumn<bool>("behindDeviceServer");
    QTest::newRow("serial port") << false;
    QTest::newRow("rtu+tcp, socat as the device server") << true;
}

// `read id` gets no reply within 300 ms; its reply comes at 800 ms, when the
// next call, `read address`, has the line: the note beside the line's lock
// makes that call wait it out, so it prints its own 1, not 255 from FF FF.
// A device server passes the late bytes to the next call's connection.
void TestCliLateReplies::lateReplyBetweenTwoCalls() {
    QFETCH(bool, behindDeviceServer);
    ScriptedSlave slave({{REG_DEVICE_ID, 0xFFFF}, {REG_STATION_ADDR, 1}});
    QVERIFY(slave.isOpen());
    QString port = slave.devicePath();
    SocatDeviceServer server;
    if (behindDeviceServer) {
        if (QStandardPaths::findExecutable("socat").isEmpty())
            QSKIP("socat is not installed");
        QVERIFY(server.start(slave.devicePath()));
        port = server.url();
    }
    slave.setDelays({800});
    const CliResult first = programs_->cli({"--port", port, "--timeout", "300", "read", "id"});
    QCOMPARE(first.exitCode, kNoReply);
    const CliResult second =
        programs_->cli({"--port", port, "--timeout", "300", "read", "address"});
    QVERIFY2(second.exitCode == kOk, qPrintable(second.err));
    QCOMPARE(second.out.trimmed(), QStringLiteral("1"));
    QCOMPARE(slave.requests(), 2);
}

// The first read is answered after its time-out, while its retry is on the
// line; either reply is the ID's, and nothing after it is shifted.
void TestCliLateReplies::lateFirstReplyUnderARetry() {
    ScriptedSlave slave({{REG_DEVICE_ID, 0x0102}, {REG_STATION_ADDR, 1}, {REG_BAUD, 5}});
    QVERIFY(slave.isOpen());
    slave.setDelays({250});
    const CliResult r = programs_->cli({"--port", slave.devicePath(), "--timeout", "100",
                                        "--retries", "1", "--json", "read", "id"});
    if (r.exitCode == kOk)
        QCOMPARE(jsonOf(r.out)["id"].toInt(), 0x0102);
    else
        QCOMPARE(r.exitCode, kNoReply);
    const CliResult next =
        programs_->cli({"--port", slave.devicePath(), "--timeout", "100", "read", "baud"});
    QVERIFY2(next.exitCode == kOk, qPrintable(next.err));
    QCOMPARE(next.out.trimmed(), QStringLiteral("9600"));
}

QTEST_GUILESS_MAIN(TestCliLateReplies)
#include "tst_clilatereplies.moc"
