// The device goes away under the open port (the simulator ends, or the far
// end of the pty closes) while the real window keeps running: the window
// closes the port as "关闭" does, says so once in the monitor and in a warning
// box, and idles without spinning; "打开" on the same COM entry works once the
// device is back on a new pty, without restarting the window. A port that
// comes after the window was loaded is listed when the port list is opened.

#include "InProcessModule.h"
#include "SimProgram.h"
#include "WindowRig.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QtTest>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kReplyWaitMs = 5000;
constexpr int kWatchMs = 5000;
const QString kIdShown = QStringLiteral("4660"); // the module's default ID, 0x1234
constexpr int32_t kLatePort = 92;
const QString kLateEntry = QStringLiteral("COM92");

// CPU time of this process (user and system), in milliseconds.
double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

QStringList Entries(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries;
}

// A second program reading the same pty (the command line as root, which the
// lock does not stop). Opened before the window's port, its reads run first
// in each turn of the event loop, so it takes every byte that arrives.
class SecondReader {
public:
    explicit SecondReader(const QString& device)
        : fd_(::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        if (fd_ < 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char bytes[256];
            const ssize_t n = ::read(fd_, bytes, sizeof bytes);
            if (n > 0)
                taken_ += static_cast<int>(n);
        });
    }
    ~SecondReader() { stop(); }
    bool isOpen() const { return fd_ >= 0; }
    int taken() const { return taken_; }
    void stop() {
        notifier_.reset();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    int taken_ = 0;
};

int MonitorCount(RealPortWindow& tool, const QString& text) {
    return static_cast<int>(tool.control<QPlainTextEdit>("txtMonitor")->toPlainText().count(text));
}

} // namespace

class TestUnplug : public QObject {
    Q_OBJECT

private slots:
    void ptyMasterClosed();
    void simulatorProgramEnded();
    void simulatorStartedAfterTheWindowIsListedWhenTheListOpens();
    void secondReaderOnThePtyIsNoUnplug();

private:
    void readIdShows(RealPortWindow& tool);
    // With the device gone: the port is closed, the loss is said once, and the
    // window idles for a while without burning the CPU.
    void deviceGoneIsShownAndToolIdles(RealPortWindow& tool, const QString& entry = kSimEntry);
    // Opens ComboPort's list with the mouse, as a user does, and closes it again.
    QStringList openPortList(RealPortWindow& tool);
};

void TestUnplug::readIdShows(RealPortWindow& tool) {
    tool.click("Command29");
    QCOMPARE(tool.shown("random_ID"), QStringLiteral(" "));
    QTRY_COMPARE_WITH_TIMEOUT(tool.shown("random_ID"), kIdShown, kReplyWaitMs);
}

void TestUnplug::deviceGoneIsShownAndToolIdles(RealPortWindow& tool, const QString& entry) {
    const QString goneNotice = QStringLiteral("串口 %1 已断开").arg(entry);
    const double cpuBefore = ProcessCpuMs();
    QElapsedTimer wall;
    wall.start();
    QTRY_VERIFY_WITH_TIMEOUT(!tool.portOpen(), kReplyWaitMs);
    qInfo("the loss was shown %lld ms after the device went away",
          static_cast<long long>(wall.elapsed()));
    QTest::qWait(kWatchMs);
    const double share = (ProcessCpuMs() - cpuBefore) / static_cast<double>(wall.elapsed());
    qInfo("CPU with the device gone: %.2f%% of a core over %lld ms", share * 100.0,
          static_cast<long long>(wall.elapsed()));
    QVERIFY2(share < 0.25, "the tool spins on a vanished device");

    // Closed as by "关闭".
    QVERIFY(tool.control<QPushButton>("cmdOpenPort")->isEnabled());
    QVERIFY(tool.control<QComboBox>("ComboPort")->isEnabled());
    QVERIFY(!tool.control<QPushButton>("cmdClosePort")->isEnabled());
    // Said once, in the monitor and in a warning box.
    QCOMPARE(tool.messages.messages.size(), 1);
    QCOMPARE(tool.messages.messages[0].text, goneNotice);
    QCOMPARE(tool.messages.messages[0].icon, MessageBoxService::Icon::Warning);
    QCOMPARE(tool.messages.messages[0].title, kApplicationTitle);
    const QString monitor = tool.control<QPlainTextEdit>("txtMonitor")->toPlainText();
    QCOMPARE(monitor.count(goneNotice), 1);
    QVERIFY2(monitor.endsWith(goneNotice + QLatin1Char('\n')), qPrintable(monitor.right(200)));
    QVERIFY(tool.window->isVisible());
    tool.messages.messages.clear();
}

QStringList TestUnplug::openPortList(RealPortWindow& tool) {
    auto* list = tool.control<QComboBox>("ComboPort");
    QTest::mouseClick(list, Qt::LeftButton);
    const QStringList entries = Entries(list);
    // What the open list shows is what the box holds.
    if (list->view()->isVisible())
        list->hidePopup();
    return entries;
}

void TestUnplug::ptyMasterClosed() {
    RealPortWindow tool;
    InProcessModule sim;
    QString error;
    QVERIFY2(sim.plug(tool.ports(), kSimPort, &error), qPrintable(error));
    tool.show();
    QVERIFY(tool.openPort());
    tool.set("Slaveaddr", QStringLiteral("1"));
    readIdShows(tool);

    sim.unplug();
    deviceGoneIsShownAndToolIdles(tool);

    // The device is back on a new pty; the same comN link now points there.
    QVERIFY2(sim.plug(tool.ports(), kSimPort, &error), qPrintable(error));
    QVERIFY(tool.openPort());
    readIdShows(tool);
    QVERIFY(tool.messages.messages.isEmpty());
}

void TestUnplug::simulatorProgramEnded() {
    RealPortWindow tool; // sets XDG_CONFIG_HOME, which the program inherits
    SimProgram sim;
    QString error;
    // --any-speed: the window opens the port at whatever PC speed it starts with.
    QVERIFY2(sim.start({"--any-speed", "--com", QString::number(kSimPort)}, &error),
             qPrintable(error));
    QCOMPARE(sim.port(), kSimEntry);
    tool.show();
    QVERIFY(tool.openPort());
    tool.set("Slaveaddr", QStringLiteral("1"));
    readIdShows(tool);

    QVERIFY(sim.stop());
    deviceGoneIsShownAndToolIdles(tool);
    // Not back yet: the program took its link with it, so the list no longer has it.
    QVERIFY(!openPortList(tool).contains(kSimEntry));
    QVERIFY(!tool.openPort());

    SimProgram again;
    QVERIFY2(again.start({"--any-speed", "--com", QString::number(kSimPort)}, &error),
             qPrintable(error));
    QVERIFY(openPortList(tool).contains(kSimEntry));
    QVERIFY(tool.openPort());
    readIdShows(tool);
    QVERIFY(tool.messages.messages.isEmpty());
    QVERIFY(again.stop());
}

void TestUnplug::simulatorStartedAfterTheWindowIsListedWhenTheListOpens() {
    RealPortWindow tool;
    InProcessModule first;
    QString error;
    QVERIFY2(first.plug(tool.ports(), kSimPort, &error), qPrintable(error));
    tool.show();
    auto* list = tool.control<QComboBox>("ComboPort");
    QVERIFY(Entries(list).contains(kSimEntry));
    QVERIFY(!Entries(list).contains(kLateEntry));
    list->setCurrentIndex(list->findText(kSimEntry));

    SimProgram late;
    QVERIFY2(late.start({"--any-speed", "--com", QString::number(kLatePort)}, &error),
             qPrintable(error));
    QCOMPARE(late.port(), kLateEntry);
    const QStringList entries = openPortList(tool);
    QVERIFY2(entries.contains(kLateEntry), qPrintable(entries.join(QLatin1Char(','))));
    QVERIFY(entries.contains(kSimEntry));
    QCOMPARE(list->currentText(), kSimEntry); // the selection stays where it was
    QVERIFY(tool.messages.messages.isEmpty());

    QVERIFY(tool.openPort(kLateEntry));
    tool.set("Slaveaddr", QStringLiteral("1"));
    readIdShows(tool);
    QVERIFY(tool.messages.messages.isEmpty());
    QVERIFY(late.stop());
    deviceGoneIsShownAndToolIdles(tool, kLateEntry);
}

void TestUnplug::secondReaderOnThePtyIsNoUnplug() {
    RealPortWindow tool;
    InProcessModule sim;
    QString error;
    QVERIFY2(sim.plug(tool.ports(), kSimPort, &error), qPrintable(error));
    tool.show();
    SecondReader other(sim.devicePath());
    QVERIFY(other.isOpen());
    QVERIFY(tool.openPort());
    tool.set("Slaveaddr", QStringLiteral("1"));
    const QString readFault =
        QStringLiteral("串口 COM91 读取出错 (设备仍在, 可能另有程序在读此串口), 串口保持打开");

    // The other program takes each reply; the window's reads find nothing.
    for (int request = 1; request <= 3; ++request) {
        const int takenBefore = other.taken();
        tool.click("Command29");
        QTRY_VERIFY_WITH_TIMEOUT(other.taken() > takenBefore, kReplyWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!tool.window->AwaitingReply(), kReplyWaitMs);
        QCOMPARE(MonitorCount(tool, readFault), request); // once a request
        QCOMPARE(tool.shown("random_ID"), QStringLiteral(" "));
    }
    QTest::qWait(500);
    QVERIFY(tool.portOpen());
    QVERIFY(tool.control<QPushButton>("cmdClosePort")->isEnabled());
    QCOMPARE(MonitorCount(tool, QStringLiteral("已断开")), 0);
    QVERIFY(tool.messages.messages.isEmpty());

    // The other program is gone: the port that stayed open reads as before.
    other.stop();
    readIdShows(tool);
    QCOMPARE(MonitorCount(tool, QStringLiteral("已断开")), 0);
    QVERIFY(tool.messages.messages.isEmpty());
}

QTEST_MAIN(TestUnplug)
#include "tst_unplug.moc"
