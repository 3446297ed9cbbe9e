// The monitor's record and the line's counters on the whole tool: the real
// main window, the QSerialPort layer and a pseudo-terminal to the simulated
// module; the menus popped up and the file dialogs answered as a user does.

#include "InProcessModule.h"
#include "LineCounters.h"
#include "MonitorBox.h"
#include "SmallFileSystem.h"
#include "WindowMenus.h"
#include "WindowRig.h"
#include "frmStatistics.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Upper limit on a wait, not a delay: the waits below end as soon as their condition holds.
constexpr int kWaitMs = 15000;

// Read the station address of station 1, and the module's reply (value 1): the
// frames of the module's documentation.
const QString kSentLines = QStringLiteral("发送: \n01 03 00 1E 00 01 E4 0C\n");
// Station 1, function 03, two data bytes holding 00 01, then the CRC. Both constants end in a line
// break, so a test can append them to the earlier monitor text and compare the whole.
const QString kReceivedLines = QStringLiteral("接收: \n01 03 02 00 01 79 84\n");

// Twelve characters of time and one space make 13, which is why the tests below cut lines with
// left(13) and mid(13).
const QRegularExpression kShownTime(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d $"));
// Group 1 is the text after the date, time and zone; the zone's group does not capture. The text
// may be empty, so a stamped empty line still matches.
const QRegularExpression kLoggedLine(QStringLiteral(
    "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(?:Z|[+-]\\d\\d:\\d\\d) (.*)$"));

// Problems come back as marker texts instead of a failure here, so the caller's QCOMPARE prints
// what was wrong. A line without a time keeps its text behind the marker. Empty parts are skipped
// because the last line break would otherwise add one.
QStringList LoggedTexts(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QStringList texts;
    const QString all = QString::fromUtf8(file.readAll());
    for (const QString& line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = kLoggedLine.match(line);
        texts << (match.hasMatch() ? match.captured(1) : QStringLiteral("<no time: ") + line);
    }
    return texts;
}

} // namespace

// Each test gets its own window and simulated module, joined by a pty with the port already open.
// A test presses buttons through pressAndWait, which follows the window's ReplyFinished signal,
// then compares the monitor text, the written file or the statistics table with frames known
// beforehand. Faults are set on the module's side, so the window meets them as it would on a real
// line.
class TestE2eRecord : public QObject {
    Q_OBJECT

private slots:
    // The order matters: the module is plugged in before the window is shown, and the speed is
    // chosen before the port is opened. Slot failures in here stop the test from running.
    void init();
    void cleanup();

    void timesOffAndOnThroughTheMenu();
    void saveThroughTheDialog();
    void captureOnAFullSmallFileSystem();
    void statisticsCountWhatTheLineDid();

private:
    MonitorBox* monitor() const { return tool_->control<MonitorBox>("txtMonitor"); }
    QString monitorText() const { return monitor()->toPlainText(); }
    // Presses the button and waits until its reply was processed or timed out.
    bool pressAndWait(const char* button);

    std::unique_ptr<RealPortWindow> tool_;
    std::unique_ptr<InProcessModule> sim_;
    // Replies finished since init, good or not. Tests compare it with an earlier value, not with a
    // fixed number.
    int finished_ = 0;
};

void TestE2eRecord::init() {
    tool_ = std::make_unique<RealPortWindow>();
    sim_ = std::make_unique<InProcessModule>();
    // The tests compare whole reply frames, CRC included, so the module's values must be the same
    // on every run.
    PinReadings(sim_->module());
    QString error;
    QVERIFY2(sim_->plug(tool_->ports(), kSimPort, &error), qPrintable(error));
    tool_->show();
    tool_->set("Combt", QStringLiteral("9600"));
    QVERIFY(tool_->openPort());
    tool_->set("Slaveaddr", QStringLiteral("1"));
    finished_ = 0;
    // Connected to this test's new window, so one finished reply raises the count by one.
    connect(tool_->window, &frmMain::ReplyFinished, [this] { ++finished_; });
}

void TestE2eRecord::cleanup() {
    // The window goes first, while the module still holds the other end of the line.
    tool_.reset();
    sim_.reset();
}

// The count is noted before the click, so a reply that finishes during the click is not missed.
// Both conditions are needed: one more reply finished, and no further one awaited. True says that
// the exchange ended, not that it went well, so callers check the outcome themselves; false means
// nothing ended within kWaitMs.
bool TestE2eRecord::pressAndWait(const char* button) {
    const int before = finished_;
    tool_->click(button);
    return QTest::qWaitFor([&] { return finished_ > before && !tool_->window->AwaitingReply(); },
                           kWaitMs);
}

void TestE2eRecord::timesOffAndOnThroughTheMenu() {
    // Starts as true, so the check for "off" fails if the menu helper leaves it untouched.
    bool checked = true;
    QVERIFY(ContextMenuHas(monitor(), "actionMonitorTime", &checked));
    QVERIFY(!checked); // off by default

    // Off: exactly the lines the monitor always had.
    const QString start = monitorText();
    QVERIFY(pressAndWait("Command20"));
    QCOMPARE(monitorText(), start + kSentLines + kReceivedLines);

    QVERIFY(TriggerContextMenuEntry(monitor(), "actionMonitorTime"));
    QVERIFY(ContextMenuHas(monitor(), "actionMonitorTime", &checked) && checked);
    QCOMPARE(tool_->config.value(QStringLiteral("MonitorTime")), QStringLiteral("1"));
    // The monitor's text ends in a line break, so its last block is empty and new text begins
    // there. With "a\n" there are two blocks, and the new text starts at index 1, blocks - 1.
    const int blocks = monitor()->blockCount();
    QVERIFY(pressAndWait("Command20"));
    QStringList added = monitorText().split(QLatin1Char('\n')).mid(blocks - 1);
    // Two headings, two frames and the empty piece after the last line break.
    QCOMPARE(added.size(), 5);
    QVERIFY2(kShownTime.match(added[0].left(13)).hasMatch(), qPrintable(added[0]));
    QCOMPARE(added[0].mid(13), QStringLiteral("发送: "));
    QCOMPARE(added[1], QStringLiteral("01 03 00 1E 00 01 E4 0C"));
    QVERIFY2(kShownTime.match(added[2].left(13)).hasMatch(), qPrintable(added[2]));
    QCOMPARE(added[2].mid(13), QStringLiteral("接收: "));
    QCOMPARE(added[3], QStringLiteral("01 03 02 00 01 79 84"));
    // The station address reached its field as always.
    QCOMPARE(tool_->shown("fhGPRSaddr"), QStringLiteral("1"));

    QVERIFY(TriggerContextMenuEntry(monitor(), "actionMonitorTime"));
    // Read after the switch, so the comparison covers the new lines; lines shown earlier with a
    // time are not judged here.
    const QString before = monitorText();
    QVERIFY(pressAndWait("Command20"));
    QCOMPARE(monitorText(), before + kSentLines + kReceivedLines);
    QCOMPARE(tool_->config.value(QStringLiteral("MonitorTime")), QStringLiteral("0"));
}

void TestE2eRecord::saveThroughTheDialog() {
    // Times are switched on so that the comparison below would show a displayed time that had
    // slipped into the saved text.
    QVERIFY(TriggerContextMenuEntry(monitor(), "actionMonitorTime"));
    QVERIFY(pressAndWait("Command20"));
    QVERIFY(pressAndWait("Command29"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("监视.txt"));
    // The answer is arranged before the menu entry is triggered, as the dialog opens from that
    // entry.
    AnswerNextFileDialog(path);
    QVERIFY(TriggerContextMenuEntry(monitor(), "actionMonitorSave"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), kWaitMs);
    QVERIFY(tool_->messages.messages.isEmpty());
    // Every line the monitor holds, the times it showed taken off.
    QStringList expected;
    for (const MonitorBox::StampedLine& line : monitor()->stampedLines())
        expected << line.text;
    const QStringList saved = LoggedTexts(path);
    QCOMPARE(saved, expected);
    // Two exchanges of four lines each. The literal frames check the content itself, which the
    // comparison with the monitor's own lines could not do if both were wrong alike.
    QCOMPARE(
        saved.mid(saved.size() - 8),
        (QStringList{QStringLiteral("发送: "), "01 03 00 1E 00 01 E4 0C", QStringLiteral("接收: "),
                     "01 03 02 00 01 79 84", QStringLiteral("发送: "), "01 03 00 21 00 01 D4 00",
                     QStringLiteral("接收: "), "01 03 02 12 34 B5 33"}));
}

void TestE2eRecord::captureOnAFullSmallFileSystem() {
    SmallFileSystem fs(64);
    if (!fs.mounted())
        QSKIP(qPrintable(fs.skipReason()));
    const QString path = fs.path(QStringLiteral("capture.txt"));
    AnswerNextFileDialog(path);
    QVERIFY(TriggerContextMenuEntry(monitor(), "actionMonitorCapture"));
    // The menu offering to stop is the sign that capturing has begun; a button pressed earlier
    // could be missing from the file.
    QTRY_VERIFY_WITH_TIMEOUT(ContextMenuHas(monitor(), "actionMonitorStopCapture"), kWaitMs);
    QVERIFY(pressAndWait("Command29"));
    QCOMPARE(LoggedTexts(path), (QStringList{QStringLiteral("发送: "), "01 03 00 21 00 01 D4 00",
                                             QStringLiteral("接收: "), "01 03 02 12 34 B5 33"}));
    // Filled after the first exchange was captured, so the failure strikes a capture under way and
    // not the opening of its file.
    QVERIFY(fs.fill());
    // The file's last page takes a few more lines; then the disk is full.
    for (int i = 0; i < 60 && tool_->messages.messages.isEmpty(); ++i)
        QVERIFY(pressAndWait("Command29"));
    // The loop ends at the first message or after 60 exchanges. Exactly one message is expected,
    // however many lines the window goes on to show.
    QTRY_COMPARE_WITH_TIMEOUT(tool_->messages.messages.size(), 1, kWaitMs);
    const QString notice = tool_->messages.messages[0].text;
    // The reason after the path is left open; it is printed if the start does not match.
    QVERIFY2(notice.startsWith(QStringLiteral("记录到文件已停止: ") + path + QStringLiteral(": ")),
             qPrintable(notice));
    QCOMPARE(monitorText().count(QStringLiteral("记录到文件已停止")), 1);
    QVERIFY(ContextMenuHas(monitor(), "actionMonitorCapture"));
    // The window goes on.
    tool_->set("random_ID", QString());
    QVERIFY(pressAndWait("Command29"));
    // 0x1234 is 4660. The field was emptied just before, so the number comes from this new reply.
    QCOMPARE(tool_->shown("random_ID"), QStringLiteral("4660"));
    QVERIFY(monitorText().endsWith(QStringLiteral("接收: \n01 03 02 12 34 B5 33\n")));
    QCOMPARE(tool_->messages.messages.size(), 1);
}

void TestE2eRecord::statisticsCountWhatTheLineDid() {
    frmMain* window = tool_->window;
    // The shortcut below is a key press, which needs the window to be the active one.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
    // The statistics window is looked up among the visible top-level windows, as a user would find
    // it after the shortcut.
    frmStatistics* stats = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<frmStatistics*>(w); s && s->isVisible())
            stats = s;
    QVERIFY(stats);
    QCOMPARE(stats->windowTitle(), QStringLiteral("通信统计"));

    // Two good replies, one dropped, one with a broken CRC, one to a station
    // that is not on the line.
    QVERIFY(pressAndWait("Command29"));
    QVERIFY(pressAndWait("Command37"));
    FaultOptions faults;
    faults.dropRate = 1.0;
    sim_->setFaults(faults);
    QVERIFY(pressAndWait("Command29"));
    // Back to the defaults first; otherwise the drop rate of 1.0 would stay and no reply would
    // arrive to be corrupted.
    faults = FaultOptions{};
    faults.crcErrorRate = 1.0;
    sim_->setFaults(faults);
    QVERIFY(pressAndWait("Command29"));
    sim_->setFaults(FaultOptions{});
    tool_->set("Slaveaddr", QStringLiteral("9"));
    QVERIFY(pressAndWait("Command29"));
    // The module's own counts confirm that each fault struck once, so the table is checked against
    // what really happened.
    QCOMPARE(sim_->faults().counts().dropped, 1);
    QCOMPARE(sim_->faults().counts().corrupted, 1);

    auto* table = stats->findChild<QTableWidget*>(QStringLiteral("tableStatistics"));
    const QStringList titles = CountsColumnTitles();
    const auto cell = [&](int row, const char* title) {
        QTableWidgetItem* item = table->item(row, static_cast<int>(titles.indexOf(title)));
        return item ? item->text() : QStringLiteral("<none>");
    };
    // Live: the window shows it without being asked.
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, "无应答"), QStringLiteral("2"), kWaitMs);
    // Five sent: two good, one with a broken CRC, two unanswered (the dropped reply and station
    // 9).
    QCOMPARE(cell(0, "发送"), QStringLiteral("5"));
    // The totals row, then one row for each station asked: 1 and 9.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(cell(0, "地址"), QStringLiteral("全部"));
    QCOMPARE(cell(0, "应答"), QStringLiteral("2"));
    QCOMPARE(cell(0, "校验错误"), QStringLiteral("1"));
    QCOMPARE(cell(0, "无应答"), QStringLiteral("2"));
    QCOMPARE(cell(0, "异常"), QStringLiteral("0"));
    QCOMPARE(cell(1, "地址"), QStringLiteral("1"));
    QCOMPARE(cell(1, "发送"), QStringLiteral("4"));
    QCOMPARE(cell(1, "无应答"), QStringLiteral("1"));
    QCOMPARE(cell(2, "地址"), QStringLiteral("9"));
    QCOMPARE(cell(2, "无应答"), QStringLiteral("1"));
    QCOMPARE(cell(2, "最小(ms)"), QStringLiteral("-"));
    // Three gatherings answered station 1; each took at least the reply's
    // line time (7 bytes at 9600: 7.3 ms) and less than the reply time-out.
    const int min = cell(1, "最小(ms)").toInt(), median = cell(1, "中值(ms)").toInt();
    const int p95 = cell(1, "P95(ms)").toInt(), max = cell(1, "最大(ms)").toInt();
    QVERIFY2(7 <= min && min <= median && median <= p95 && p95 <= max && max < 600,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(min).arg(median).arg(p95).arg(max)));

    QTest::mouseClick(stats->findChild<QPushButton*>(QStringLiteral("cmdCopyStatistics")),
                      Qt::LeftButton);
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QVERIFY(copied.size() >= 5);
    // Row texts begin at index 2 of the copy, so the totals and two stations need at least five
    // lines.
    QVERIFY(copied[2].startsWith(QStringLiteral("全部\t5\t2\t0\t0\t1\t0\t2\t0\t")));

    QTest::mouseClick(stats->findChild<QPushButton*>(QStringLiteral("cmdClearStatistics")),
                      Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, "发送"), QStringLiteral("0"), kWaitMs);
    // Clearing drops the station rows; the totals row stays, at zero.
    QCOMPARE(table->rowCount(), 1);

    // Closing and opening the port starts the record again, too.
    QVERIFY(pressAndWait("Command29"));
    tool_->click("cmdClosePort");
    QVERIFY(tool_->openPort());
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, "发送"), QStringLiteral("0"), kWaitMs);
}

QTEST_MAIN(TestE2eRecord)
#include "tst_e2erecord.moc"
