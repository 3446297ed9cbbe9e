// The window over lines behind Ethernet: kept network lines listed after the
// COM ports, opened and read through the simulator's RTU-over-TCP and Modbus
// TCP listeners and through socat as a serial device server in front of the
// simulator's pty; refused, timed-out and unknown gateways named; a dropped
// connection told as an unplugged adapter; one owner between the window and
// the command line; the dialog that keeps the lines.

#include "SimProgram.h"
#include "WindowPortLayer.h"
#include "WindowRig.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kReplyWaitMs = 5000;
const QString kIdShown = QStringLiteral("4660"); // the module's default ID, 0x1234

quint16 closedPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QStringList entries(const QComboBox* list) {
    QStringList all;
    for (int i = 0; i < list->count(); ++i)
        all << list->itemText(i);
    return all;
}

// The window as the program builds it: the serial ports and the network lines
// behind one layer, in a throw-away config folder.
struct NetworkWindow {
    TempConfigHome config; // before the port names: the link folder is found from XDG_CONFIG_HOME
    PortNameMap portNames{QStringLiteral("tqm6c250")};
    WindowPortLayer ports{portNames};
    SystemTickSource ticks;
    std::unique_ptr<WindowRig> rig;

    // Keeps these lines (as the settings file holds them) and shows the window.
    void show(const QStringList& kept) {
        if (!kept.isEmpty())
            config.writeIni("[Config]\nNetworkPorts=\"" + kept.join(',').toUtf8() + "\"\n");
        rig = std::make_unique<WindowRig>(ports.layer, ticks);
        rig->show();
        rig->set("Combt", "9600");
    }
    ~NetworkWindow() {
        if (rig && rig->window)
            rig->closeWindow();
    }
    QString monitor() const { return rig->control<QPlainTextEdit>("txtMonitor")->toPlainText(); }
};

// A listener whose queue is full: connection requests go unanswered.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 0);
        socklen_t length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers_.push_back(f);
        }
    }
    ~SilentListener() {
        for (int f : fillers_)
            ::close(f);
        ::close(fd_);
    }
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::vector<int> fillers_;
};

} // namespace

class TestE2eNetwork : public QObject {
    Q_OBJECT
private slots:
    void listedAfterTheComPortsAndRead();
    void noNetworkLineKeptListsAsBefore();
    void modbusTcpEchoesTheMbapHeaderApart();
    void refusedTimedOutAndUnknownAreNamed_data();
    void refusedTimedOutAndUnknownAreNamed();
    void droppedConnectionIsAnUnplug();
    void oneOwnerBetweenWindowAndCommandLine();
    void socatAsSerialDeviceServer();
    void dialogKeepsAndTestsLines();
};

void TestE2eNetwork::listedAfterTheComPortsAndRead() {
    NetworkWindow tool;
    SimProgram sim;
    QVERIFY(sim.start({"--rtu-over-tcp", "0"}, nullptr, tool.config.path()));
    const QString url = sim.urls().value(0);
    tool.show({url, "tcp://[::1]:1502"});
    const QStringList listed = entries(tool.rig->control<QComboBox>("ComboPort"));
    // The COM ports first (the simulator's link among them), then the kept lines in their order.
    QVERIFY(listed.size() >= 3);
    QCOMPARE(listed.mid(listed.size() - 2), (QStringList{url, "tcp://[::1]:1502"}));
    QVERIFY(listed.contains(sim.port()));
    for (const QString& entry : listed.mid(0, listed.size() - 2))
        QVERIFY2(entry.startsWith("COM"), qPrintable(listed.join(' ')));
    QVERIFY(tool.rig->openPort(url));
    QVERIFY(!tool.rig->control<QPushButton>("cmdOpenPort")->isEnabled());
    QVERIFY(tool.rig->control<QPushButton>("cmdClosePort")->isEnabled());
    tool.rig->click("Command29");
    QTRY_COMPARE_WITH_TIMEOUT(tool.rig->shown("random_ID"), kIdShown, kReplyWaitMs);
    // The RTU frames, as on a serial line: the read of the ID register and its reply.
    const QList<MonitorFrame> frames = tool.rig->monitorFrames();
    QVERIFY(frames.size() >= 2);
    QVERIFY2(frames.last().hex.contains("03 02 12 34"), qPrintable(frames.last().hex));
    // Remembered as the port chosen, and chosen again by its URL at the next
    // start, wherever the list has it then.
    QCOMPARE(tool.config.value("ComPortName"), url);
    tool.rig->closeWindow();
    tool.config.writeIni("[Config]\nNetworkPorts=\"tcp://[::1]:1502," + url.toUtf8() +
                         "\"\nComPortName=" + url.toUtf8() + "\nComPort=0\n");
    tool.rig = std::make_unique<WindowRig>(tool.ports.layer, tool.ticks);
    tool.rig->show();
    QCOMPARE(tool.rig->shown("ComboPort"), url);
}

void TestE2eNetwork::noNetworkLineKeptListsAsBefore() {
    NetworkWindow tool;
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, tool.config.path()));
    tool.show({});
    const QStringList listed = entries(tool.rig->control<QComboBox>("ComboPort"));
    QVERIFY(listed.contains(sim.port()));
    for (const QString& entry : listed)
        QVERIFY2(entry.startsWith("COM"), qPrintable(listed.join(' ')));
    QVERIFY(tool.config.value("NetworkPorts").isEmpty());
}

void TestE2eNetwork::modbusTcpEchoesTheMbapHeaderApart() {
    NetworkWindow tool;
    SimProgram sim;
    QVERIFY(sim.start({"--modbus-tcp", "0", "--no-link"}, nullptr, tool.config.path()));
    const QString url = sim.urls().value(0);
    tool.show({url});
    QVERIFY(tool.rig->openPort(url));
    tool.rig->click("Command29");
    QTRY_COMPARE_WITH_TIMEOUT(tool.rig->shown("random_ID"), kIdShown, kReplyWaitMs);
    const QString monitor = tool.monitor();
    // Transaction 1, protocol 0, six bytes behind the length, unit 0 (the
    // window's address field starts at 0, which the module answers); the reply's five.
    QVERIFY2(monitor.contains(">> MBAP [00 01 00 00 00 06 00]"), qPrintable(monitor));
    QVERIFY2(monitor.contains("<< MBAP [00 01 00 00 00 05 00]"), qPrintable(monitor));
    // The frames themselves as the RTU frames they stand for, CRC and all.
    const QList<MonitorFrame> frames = tool.rig->monitorFrames();
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames.last().hex.trimmed(), QStringLiteral("00 03 02 12 34 88 F3"));
}

void TestE2eNetwork::refusedTimedOutAndUnknownAreNamed_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused") << QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(closedPort())
                             << "拒绝连接";
    QTest::newRow("unknown host") << "tcp://no-such-gateway.invalid:502"
                                  << "主机不存在";
    QTest::newRow("time-out") << "rtu+tcp://127.0.0.1:@silent"
                              << "连接超时";
}

void TestE2eNetwork::refusedTimedOutAndUnknownAreNamed() {
    QFETCH(QString, url);
    QFETCH(QString, reason);
    SilentListener silent;
    url.replace("@silent", QString::number(silent.port()));
    NetworkWindow tool;
    tool.show({url});
    QVERIFY(!tool.rig->openPort(url));
    const QString notice = QStringLiteral("打开 %1 失败: %2").arg(url, reason);
    QVERIFY2(tool.monitor().contains(notice), qPrintable(tool.monitor()));
    QVERIFY(tool.rig->control<QPushButton>("cmdOpenPort")->isEnabled());
}

void TestE2eNetwork::droppedConnectionIsAnUnplug() {
    NetworkWindow tool;
    auto sim = std::make_unique<SimProgram>();
    QVERIFY(sim->start({"--rtu-over-tcp", "0", "--no-link"}, nullptr, tool.config.path()));
    const QString url = sim->urls().value(0);
    const QString port = url.section(':', -1);
    tool.show({url});
    QVERIFY(tool.rig->openPort(url));
    sim.reset(); // the gateway goes away
    QTRY_VERIFY_WITH_TIMEOUT(!tool.rig->portOpen(), kReplyWaitMs);
    const QString notice = QStringLiteral("网络端口 %1 连接已断开").arg(url);
    QCOMPARE(tool.rig->messages.messages.size(), 1);
    QCOMPARE(tool.rig->messages.messages[0].text, notice);
    QCOMPARE(tool.rig->messages.messages[0].icon, MessageBoxService::Icon::Warning);
    QCOMPARE(tool.monitor().count(notice), 1);
    QVERIFY(tool.rig->control<QPushButton>("cmdOpenPort")->isEnabled());
    // Back on the same port: "打开" connects again.
    sim = std::make_unique<SimProgram>();
    QVERIFY(sim->start({"--rtu-over-tcp", port, "--no-link"}, nullptr, tool.config.path()));
    QVERIFY(tool.rig->openPort(url));
    tool.rig->click("Command29");
    QTRY_COMPARE_WITH_TIMEOUT(tool.rig->shown("random_ID"), kIdShown, kReplyWaitMs);
}

void TestE2eNetwork::oneOwnerBetweenWindowAndCommandLine() {
    NetworkWindow tool;
    SimProgram sim;
    QVERIFY(sim.start({"--rtu-over-tcp", "0", "--no-link"}, nullptr, tool.config.path()));
    const QString url = sim.urls().value(0);
    tool.show({url});
    QVERIFY(tool.rig->openPort(url));
    // The window holds the gateway: the command line names it.
    QProcess cli;
    cli.start(QStringLiteral(TQM_CLI_PROGRAM), {"--port", url, "read", "id"});
    QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 10000);
    const QString said = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(cli.exitCode(), 3);
    QVERIFY2(said.contains(QStringLiteral("in use by %1 (PID %2")
                               .arg(QCoreApplication::applicationName())
                               .arg(QCoreApplication::applicationPid())),
             qPrintable(said));
    tool.rig->click("cmdClosePort");
    // The command line holds it: the window says so as for a port in use.
    QProcess watch;
    watch.start(QStringLiteral(TQM_CLI_PROGRAM),
                {"--port", url, "watch", "--interval", "200", "--count", "300"});
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(watch.peek(4096)).count('\n') >= 2, 5000);
    QVERIFY(!tool.rig->openPort(url));
    QVERIFY2(tool.monitor().contains(QStringLiteral("打开 %1 失败: 被其他程序占用").arg(url)),
             qPrintable(tool.monitor()));
    watch.kill();
    watch.waitForFinished();
}

void TestE2eNetwork::socatAsSerialDeviceServer() {
    if (QStandardPaths::findExecutable("socat").isEmpty())
        QSKIP("socat is not installed");
    NetworkWindow tool;
    SimProgram sim;
    QVERIFY(sim.start({"--no-link", "--baud", "19200"}, nullptr, tool.config.path()));
    const quint16 port = closedPort();
    QProcess socat;
    socat.setProcessChannelMode(QProcess::MergedChannels);
    socat.start("socat",
                {"-d", "-d", QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                 QStringLiteral("FILE:%1,raw,echo=0,b19200").arg(sim.device())});
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromLocal8Bit(socat.peek(4096)).contains("listening on"),
                             5000);
    const QString url = QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(port);
    tool.show({url});
    // The PC speed is the device server's line speed.
    tool.rig->set("Combt", "19200");
    QVERIFY(tool.rig->openPort(url));
    tool.rig->click("Command29");
    QTRY_COMPARE_WITH_TIMEOUT(tool.rig->shown("random_ID"), kIdShown, kReplyWaitMs);
    tool.rig->click("cmdClosePort");
    socat.kill();
    socat.waitForFinished();
}

void TestE2eNetwork::dialogKeepsAndTestsLines() {
    NetworkWindow tool;
    SimProgram sim;
    QVERIFY(sim.start({"--modbus-tcp", "0", "--no-link"}, nullptr, tool.config.path()));
    const QString url = sim.urls().value(0);
    tool.show({});
    tool.rig->window->findChild<QAction*>("NetworkPortsAction")->trigger();
    auto* dialog = tool.rig->window->findChild<QDialog*>("NetworkPortDialog");
    QVERIFY(dialog);
    auto* field = dialog->findChild<QLineEdit*>("NetworkPortUrl");
    auto* result = dialog->findChild<QLabel*>("NetworkPortTestResult");
    field->setText("udp://10.0.0.5:4001");
    dialog->findChild<QPushButton*>("NetworkPortAdd")->click();
    QVERIFY2(result->text().contains("rtu+tcp://"), qPrintable(result->text()));
    QCOMPARE(dialog->findChild<QListWidget*>("NetworkPortList")->count(), 0);
    field->setText(QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(closedPort()));
    dialog->findChild<QPushButton*>("NetworkPortTest")->click();
    QTRY_COMPARE_WITH_TIMEOUT(result->text(), QStringLiteral("拒绝连接"), 5000);
    field->setText(url);
    dialog->findChild<QPushButton*>("NetworkPortTest")->click();
    QTRY_COMPARE_WITH_TIMEOUT(result->text(), QStringLiteral("连接成功"), 5000);
    dialog->findChild<QPushButton*>("NetworkPortAdd")->click();
    field->setText("rtu+tcp://gateway-2.plant:4001");
    dialog->findChild<QPushButton*>("NetworkPortAdd")->click();
    QCOMPARE(dialog->findChild<QListWidget*>("NetworkPortList")->count(), 2);
    dialog->accept();
    QCOMPARE(tool.config.value("NetworkPorts"), url + ",rtu+tcp://gateway-2.plant:4001");
    const QStringList listed = entries(tool.rig->control<QComboBox>("ComboPort"));
    QCOMPARE(listed.mid(listed.size() - 2), (QStringList{url, "rtu+tcp://gateway-2.plant:4001"}));
    QVERIFY(tool.rig->openPort(url));
}

QTEST_MAIN(TestE2eNetwork)
#include "tst_e2enetwork.moc"
