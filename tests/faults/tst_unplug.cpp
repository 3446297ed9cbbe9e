// The device goes away under the open port (the simulator ends, or the far
// end of the pty closes) while the real window keeps running: the tool must
// not spin, hang or crash, and "关闭" then "打开" on the same COM entry works
// once the device is back on a new pty, without restarting the window.

#include "E2eFixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QtTest>
#include <sys/resource.h>

namespace {

constexpr int kReplyWaitMs = 5000;
constexpr int kWatchMs = 5000;
const QString kIdShown = QStringLiteral("4660"); // the module's default ID, 0x1234

// CPU time of this process (user and system), in milliseconds.
double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

class tst_Unplug : public QObject {
    Q_OBJECT

private slots:
    void ptyMasterClosed();
    void simulatorProgramEnded();

private:
    void readIdShows(ToolWindow& tool);
    // With the device gone: a request still goes out without a fault, and
    // the window idles for a while without burning the CPU.
    void deviceGoneToolIdles(ToolWindow& tool);
    void closePort(ToolWindow& tool);
};

void tst_Unplug::readIdShows(ToolWindow& tool) {
    tool.click("Command29");
    QCOMPARE(tool.shown("random_ID"), QStringLiteral(" "));
    QTRY_COMPARE_WITH_TIMEOUT(tool.shown("random_ID"), kIdShown, kReplyWaitMs);
}

void tst_Unplug::deviceGoneToolIdles(ToolWindow& tool) {
    const int framesBefore = tool.monitorFrames().size();
    const double cpuBefore = ProcessCpuMs();
    QElapsedTimer wall;
    wall.start();

    tool.click("Command29");
    QCOMPARE(tool.monitorFrames().size(), framesBefore + 1);
    QVERIFY(tool.monitorFrames().last().sent);
    QTest::qWait(kWatchMs);

    const double share = (ProcessCpuMs() - cpuBefore) / static_cast<double>(wall.elapsed());
    qInfo("CPU with the device gone: %.2f%% of a core over %lld ms", share * 100.0,
          static_cast<long long>(wall.elapsed()));
    QVERIFY2(share < 0.25, "the tool spins on a vanished device");
    // Nothing came back, nothing was shown, nobody was bothered with a message.
    QCOMPARE(tool.shown("random_ID"), QStringLiteral(" "));
    QCOMPARE(tool.monitorFrames().size(), framesBefore + 1);
    QVERIFY(tool.messages().messages.isEmpty());
    QVERIFY(tool.window()->isVisible());
}

void tst_Unplug::closePort(ToolWindow& tool) {
    tool.click("cmdClosePort");
    QVERIFY(!tool.portOpen());
    QVERIFY(tool.control<QPushButton>("cmdOpenPort")->isEnabled());
    QVERIFY(tool.control<QComboBox>("ComboPort")->isEnabled());
    QVERIFY(!tool.control<QPushButton>("cmdClosePort")->isEnabled());
}

void tst_Unplug::ptyMasterClosed() {
    ToolWindow tool;
    InProcessModule sim;
    QString error;
    QVERIFY2(sim.plug(tool.ports(), kSimPort, &error), qPrintable(error));
    tool.show();
    QVERIFY(tool.openPort());
    tool.set("Slaveaddr", QStringLiteral("1"));
    readIdShows(tool);

    sim.unplug();
    deviceGoneToolIdles(tool);
    closePort(tool);

    // The device is back on a new pty; the same comN link now points there.
    QVERIFY2(sim.plug(tool.ports(), kSimPort, &error), qPrintable(error));
    QVERIFY(tool.openPort());
    readIdShows(tool);
    QVERIFY(tool.messages().messages.isEmpty());
}

void tst_Unplug::simulatorProgramEnded() {
    ToolWindow tool; // sets XDG_CONFIG_HOME, which the program inherits
    SimProgram sim;
    QString error;
    QVERIFY2(sim.start({"--com", QString::number(kSimPort)}, &error), qPrintable(error));
    QCOMPARE(sim.port(), kSimEntry);
    tool.show();
    QVERIFY(tool.openPort());
    tool.set("Slaveaddr", QStringLiteral("1"));
    readIdShows(tool);

    QVERIFY(sim.stop());
    deviceGoneToolIdles(tool);
    closePort(tool);
    // Not back yet: the program took its link with it, so the port does not open.
    QVERIFY(!tool.openPort());
    QVERIFY(tool.control<QPushButton>("cmdOpenPort")->isEnabled());

    SimProgram again;
    QVERIFY2(again.start({"--com", QString::number(kSimPort)}, &error), qPrintable(error));
    QVERIFY(tool.openPort());
    readIdShows(tool);
    QVERIFY(tool.messages().messages.isEmpty());
    QVERIFY(again.stop());
}

QTEST_MAIN(tst_Unplug)
#include "tst_unplug.moc"
