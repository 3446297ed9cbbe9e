// The line view on the whole tool: the real main window, the QSerialPort
// layer and one pty to a line of simulated modules, each at its own station.
// Every frame the view sends goes through the window's channel into its
// monitor; the window's fields are the user's alone.

#include "InProcessModule.h"
#include "LineSweep.h"
#include "MonitorBox.h"
#include "WindowMenus.h"
#include "WindowRig.h"
#include "frmLine.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

namespace {

// An upper bound, not a delay: the waits return as soon as their condition holds, so only a
// failing run lasts the full 30 s.
constexpr int kWaitMs = 30000;
// Expected cell texts for CH1 to CH6, indexed by channel from 0. They have to agree with what
// PinReadings sets on a station; CH4 is the one that shows an error text instead of a number.
const QStringList kTenths{"25.3", "-5.7", "300.0", QStringLiteral("错误"), "0.0", "1234.5"};
// The window's own result fields, compared before and after a scan to show that polling writes
// none of them.
const char* const kFields[] = {"PT_T1", "PT_T2", "PT_T3",     "PT_T4",
                               "PT_T5", "PT_T6", "random_ID", "device_Temp"};

#ifdef TQM_CLI_PROGRAM
// What tqm6c250-cli reads of a station on the device, with the event loop
// running meanwhile (the line is served in this process).
QString CliRead(const QString& device, int station, const QStringList& what) {
    // The wait must keep processing events. A blocking waitForFinished() here would stop the
    // simulated line that has to answer the program.
    QProcess cli;
    cli.start(QStringLiteral(TQM_CLI_PROGRAM),
              QStringList{"--port", device, "--address", QString::number(station), "read"} + what);
    if (!QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 20000)) {
        // A program that hangs is ended here, and the marker text makes the caller's comparison
        // fail with a readable value. One that could not start is already NotRunning and yields an
        // empty string.
        cli.kill();
        cli.waitForFinished(5000);
        return QStringLiteral("<no end>");
    }
    return QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
}
#endif

} // namespace

// Each test gets a fresh window and a fresh line with stations 1 to 4, opens the view through
// openAndScan(), waits for a finished round and then reads the table through cell(). Since the
// stations are listed in address order, station n is in row n - 1.
class TestE2eLine : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init() before each test function and cleanup() after it, also when the test
    // failed.
    void init();
    void cleanup();

    void scanListsTheStationsAndReadsThem();
    void aStationThatAnswersGarbageIsListedAsSuch();
    void aStationPulledOutGoesUnhealthyWhileTheOthersGoOn();
    void aButtonGetsItsReplyDuringThePolling();

private:
    // The ways to reach the view. The two menus must both offer the actionLineView entry; CtrlL
    // uses the keyboard shortcut on the main window.
    enum class Opening { FrameMenu, FieldMenu, CtrlL };
    // Opens the view from the 地址 frame's menu (or as told) and scans 1..6.
    frmLine* openAndScan(Opening opening = Opening::FrameMenu);
    // A cell without an item reads as an empty string, the same as an item with no text. Call it
    // only after openAndScan() has set table_.
    QString cell(int row, int column) const {
        QTableWidgetItem* item = table_->item(row, column);
        return item ? item->text() : QString();
    }

    std::unique_ptr<RealPortWindow> tool_;
    std::unique_ptr<InProcessLine> line_;
    // Set by openAndScan() and owned by the view, so it must not be used across tests.
    QTableWidget* table_ = nullptr;
};

void TestE2eLine::init() {
    tool_ = std::make_unique<RealPortWindow>();
    line_ = std::make_unique<InProcessLine>(QList<int>{1, 2, 3, 4});
    for (int station : {1, 2, 3, 4})
        PinReadings(line_->station(station));
    QString error;
    // The line has to be linked before the window is shown, because the first showing scans the
    // ports and would not list the entry otherwise.
    QVERIFY2(line_->plug(tool_->ports(), kSimPort, &error), qPrintable(error));
    tool_->show();
    tool_->set("Combt", QStringLiteral("9600"));
    QVERIFY(tool_->openPort());
}

void TestE2eLine::cleanup() {
    // The window goes first, so that it lets go of the port while the far end still exists. The
    // other order would look like an unplugged adapter.
    tool_.reset();
    line_.reset();
}

frmLine* TestE2eLine::openAndScan(Opening opening) {
    if (opening == Opening::CtrlL) {
        tool_->window->activateWindow();
        // A key click reaches the shortcut only in an active window. Where the platform never
        // activates it, the null result fails the caller's QVERIFY.
        if (!QTest::qWaitForWindowActive(tool_->window))
            return nullptr;
        QTest::keyClick(tool_->window, Qt::Key_L, Qt::ControlModifier);
    } else if (!TriggerContextMenuEntry(
                   opening == Opening::FrameMenu
                       ? static_cast<QWidget*>(tool_->control<QGroupBox>("Frame15"))
                       : tool_->control<QLineEdit>("Slaveaddr"),
                   "actionLineView")) {
        return nullptr;
    }
    frmLine* view = nullptr;
    // The view is a window of its own, so it is looked for among the top-level widgets; hidden
    // ones are passed over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<frmLine*>(w); v && v->isVisible())
            view = v;
    if (!view)
        return nullptr;
    view->findChild<QSpinBox*>(QStringLiteral("spinFirstAddress"))->setValue(1);
    // Two addresses past the last station, so that every scan also meets silent ones.
    view->findChild<QSpinBox*>(QStringLiteral("spinLastAddress"))->setValue(6);
    // The scan test expects this very number in the monitor's "无应答 (200 ms)".
    view->findChild<QSpinBox*>(QStringLiteral("spinTimeout"))->setValue(200);
    view->findChild<QSpinBox*>(QStringLiteral("spinInterval"))->setValue(0);
    // This only starts the scan. The table is filled while events run, so callers wait on
    // roundsDone() before reading it.
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("cmdScan")), Qt::LeftButton);
    table_ = view->findChild<QTableWidget*>(QStringLiteral("tableStations"));
    return view;
}

void TestE2eLine::scanListsTheStationsAndReadsThem() {
    QStringList before;
    for (const char* field : kFields)
        before << tool_->shown(field);
    frmLine* view = openAndScan();
    QVERIFY(view);
    QCOMPARE(view->windowTitle(), QStringLiteral("总线"));
    QVERIFY(QTest::qWaitFor([&] { return view->sweep().roundsDone() >= 1; }, kWaitMs));
    // Addresses 5 and 6 gave no answer and get no row.
    QCOMPARE(table_->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(cell(row, frmLine::ColAddress), QString::number(row + 1));
        // 4660 is 0x1234, the module's default ID, in decimal.
        QCOMPARE(cell(row, frmLine::ColId), QStringLiteral("4660"));
        QCOMPARE(cell(row, frmLine::ColDeviceTemp), QStringLiteral("25.3"));
        // ColCh1 + ch relies on the six channel columns being adjacent and in order.
        for (int ch = 0; ch < 6; ++ch)
            QCOMPARE(cell(row, frmLine::ColCh1 + ch), kTenths[ch]);
        QCOMPARE(cell(row, frmLine::ColHealth), QStringLiteral("正常"));
        QCOMPARE(cell(row, frmLine::ColFailures), QStringLiteral("0"));
    }
    // The frames went through the window: in its monitor, station by station;
    // 5 and 6 asked and silent (the CRCs worked out apart from the tool, by the CRC-16/MODBUS
    // definition).
    const QString monitor = tool_->control<MonitorBox>("txtMonitor")->toPlainText();
    // Station 3, function 03, register 0x0021, one register, then the CRC with its low byte first.
    QVERIFY(monitor.contains(QStringLiteral("发送: \n03 03 00 21 00 01 D5 E2\n")));
    QVERIFY(monitor.contains(QStringLiteral("发送: \n05 03 00 21 00 01 D5 84\n无应答 (200 ms)")));
    // ... and left its fields alone.
    QStringList after;
    for (const char* field : kFields)
        after << tool_->shown(field);
    QCOMPARE(after, before);

    // A double-click puts the station into 地址.
    emit table_->cellDoubleClicked(2, frmLine::ColId);
    // Row 2 holds station 3. The signal is emitted directly, so no mouse position is involved.
    QCOMPARE(tool_->shown("Slaveaddr"), QStringLiteral("3"));
    view->close();
    QTRY_VERIFY_WITH_TIMEOUT(!tool_->window->AwaitingReply(), kWaitMs);

#ifdef TQM_CLI_PROGRAM
    // The command line reads the same of station 2 once the window let go of the port.
    tool_->click("cmdClosePort");
    QCOMPARE(CliRead(line_->devicePath(), 2, {"id"}), cell(1, frmLine::ColId));
    QCOMPARE(CliRead(line_->devicePath(), 2, {"device-temp"}), cell(1, frmLine::ColDeviceTemp));
    QStringList viewed;
    for (int ch = 0; ch < 6; ++ch)
        viewed << QStringLiteral("CH%1 ").arg(ch + 1) + cell(1, frmLine::ColCh1 + ch);
    // Comparing whole lists also catches a missing or extra line; the first expected entry is "CH1
    // 25.3", the fourth "CH4 错误".
    QCOMPARE(CliRead(line_->devicePath(), 2, {"temp"}).split(QLatin1Char('\n')), viewed);
#endif
}

void TestE2eLine::aStationThatAnswersGarbageIsListedAsSuch() {
    FaultOptions faults;
    faults.crcErrorRate = 1.0;
    // Set before the scan, so that station 4 is already garbled when it is first asked.
    line_->faults(4).setOptions(faults);
    frmLine* view = openAndScan(Opening::FieldMenu);
    QVERIFY(view);
    QVERIFY(QTest::qWaitFor([&] { return view->sweep().roundsDone() >= 1; }, kWaitMs));
    // Still four rows: a damaged reply counts as a station being there, unlike the silence of 5
    // and 6.
    QCOMPARE(table_->rowCount(), 4);
    QCOMPARE(cell(3, frmLine::ColAddress), QStringLiteral("4"));
    QCOMPARE(cell(3, frmLine::ColHealth), QStringLiteral("校验错误"));
    // No value is taken from a frame whose CRC is wrong, so the reading cells stay empty.
    QCOMPARE(cell(3, frmLine::ColId), QString());
    QCOMPARE(cell(3, frmLine::ColCh1), QString());
    // Only the start is compared, as the rest of the text may change while polling goes on.
    QVERIFY(cell(3, frmLine::ColFailures).startsWith(QStringLiteral("校验错误 ")));
    QCOMPARE(cell(0, frmLine::ColHealth), QStringLiteral("正常"));
}

void TestE2eLine::aStationPulledOutGoesUnhealthyWhileTheOthersGoOn() {
    frmLine* view = openAndScan();
    QVERIFY(view);
    QVERIFY(QTest::qWaitFor([&] { return view->sweep().roundsDone() >= 1; }, kWaitMs));
    line_->pullOut(3);
    const quint64 rounds = view->sweep().roundsDone();
    // Two more rounds, because one may be under way at the pull with station 3 already read. With
    // 5 rounds done, the 6th may still hold a good reading, while the 7th began after the pull.
    QVERIFY(QTest::qWaitFor([&] { return view->sweep().roundsDone() >= rounds + 2; }, 60000));
    QCOMPARE(cell(2, frmLine::ColHealth), QStringLiteral("无应答"));
    QVERIFY(cell(2, frmLine::ColFailures).startsWith(QStringLiteral("无应答 ")));
    QCOMPARE(cell(2, frmLine::ColCh1), QString()); // no reading left standing
    for (int row : {0, 1, 3}) {
        QCOMPARE(cell(row, frmLine::ColHealth), QStringLiteral("正常"));
        QCOMPARE(cell(row, frmLine::ColCh1), kTenths[0]);
        QCOMPARE(cell(row, frmLine::ColFailures), QStringLiteral("0"));
    }
    line_->putBack(3);
    const quint64 back = view->sweep().roundsDone();
    // Two rounds again, for the same reason: the one in progress may have passed station 3 before
    // it was back.
    QVERIFY(QTest::qWaitFor([&] { return view->sweep().roundsDone() >= back + 2; }, 60000));
    QCOMPARE(cell(2, frmLine::ColHealth), QStringLiteral("正常"));
    QCOMPARE(cell(2, frmLine::ColCh1), kTenths[0]);
}

void TestE2eLine::aButtonGetsItsReplyDuringThePolling() {
    frmLine* view = openAndScan(Opening::CtrlL);
    QVERIFY(view);
    QVERIFY(QTest::qWaitFor([&] { return view->sweep().roundsDone() >= 1; }, kWaitMs));
    // Shown as 43.2, which differs from the 25.3 pinned in init(), so an old reading cannot pass
    // for the new one.
    line_->station(2).sensors().pinChannel(0, 4321);
    tool_->set("Slaveaddr", QStringLiteral("2"));
    tool_->set("PT_T1", QString());
    // Up to three clicks with 5 s each, so a single click that brings no reply does not decide the
    // test; the comparison after the loop does.
    for (int attempt = 0; attempt < 3; ++attempt) {
        tool_->click("Command41"); // CH1读取 of station 2
        if (QTest::qWaitFor([&] { return tool_->shown("PT_T1") == QStringLiteral("43.2"); }, 5000))
            break;
    }
    QCOMPARE(tool_->shown("PT_T1"), QStringLiteral("43.2"));
    // The view goes on meanwhile and reads the new value too.
    const quint64 rounds = view->sweep().roundsDone();
    QVERIFY(QTest::qWaitFor([&] { return view->sweep().roundsDone() > rounds; }, kWaitMs));
    QCOMPARE(cell(1, frmLine::ColCh1), QStringLiteral("43.2"));
}

// QTEST_MAIN creates a QApplication, which the widgets need; the guiless variant would not do
// here.
QTEST_MAIN(TestE2eLine)
#include "tst_e2eline.moc"
