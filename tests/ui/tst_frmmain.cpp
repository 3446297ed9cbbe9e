/*
 * Drives the real frmMain window over a fake port layer that records calls and lets a test choose
 * which COM numbers open, refuse, vanish or fail to read. A typical test prepares the settings,
 * builds the window and shows it, which runs the load with its port scan. It then acts through
 * mouse, keyboard or direct calls and compares controls, monitor text, message boxes, port calls
 * and stored settings. Settings and failures meant for start-up must be in place before show(). A
 * second window in the same test plays the next program start and reads what the first one stored.
 */
#include "WindowRig.h"
#include "cComm.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>

using Icon = MessageBoxService::Icon;

// Qt Test runs the private slots in the order declared, apart from init() and the slots ending in
// _data, which supply the rows for the test of the same name.
class TestFrmMain : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so no row sees settings left by an earlier one. The
    // activation is repeated because the QSettings path is process-wide and
    // unwritableSettingsLoseNothingAndShowNothing() points it below a plain file.
    void init() {
        settings_.activate();
        settings_.clear();
    }

    // Start-up and the settings store.
    void firstStartWithEmptySettings();
    void storedPositions_data();
    void storedPositions();
    void noPortFound();
    void loadRunsOnceOnFirstShow();
    void loadWaitsOnTheMessageBoxBeforeShowing();
    void unwritableSettingsLoseNothingAndShowNothing();

    // Opening and closing.
    void openPortNumberFromEntry_data();
    void openPortNumberFromEntry();
    void unsupportedPcBaudStaysClosedAndIsRemembered();
    void buttonStatesFollowThePort();
    void closingTheWindowClosesThePort();

    // A device that goes away, ports that come and go, the remembered name.
    void lostDeviceClosesThePortAndIsShownOnce();
    void portListIsRescannedWhenUsedAfterAChange_data();
    void portListIsRescannedWhenUsedAfterAChange();
    void portListIsNotRescannedWhileAPortIsOpen();
    void storedPortName_data();
    void storedPortName();
    void storedPortBusyAtStartStaysChosen();
    void portOpenChangedFollowsTheShownState();
    void refusedOpenIsOneMonitorLine_data();
    void refusedOpenIsOneMonitorLine();
    void readFaultKeepsThePortOpenAndIsSaidOncePerRequest();
    void wantedPortComesBack_data();
    void wantedPortComesBack();

    // Monitor and device baud guard.
    void clearLeavesOneBlankThatTheNextLineFollows();
    void linesGoToTheEndWhereverTheCaretIs();
    void deviceBaudGuard_data();
    void deviceBaudGuard();
    void deviceBaudGuardOnFocusOut();

    // Layout.
    void windowFrame();
    void geometryInPixels_data();
    void geometryInPixels();
    void clrIsDrawnAboveTheMonitor();
    void listEntriesAndToolTips_data();
    void listEntriesAndToolTips();
    void fontsAndColours();
    void chineseTextsHaveAFont();
    void channelPanelsHaveHighlightedCaptions();
    void focusOrder();

private:
    // Shared by the windows of one test. That is how a second window finds what "打开" stored in the
    // first, and why init() has to empty it between tests.
    TempConfigHome settings_;
};

void TestFrmMain::firstStartWithEmptySettings() {
    FakePortWindow h({3, 5});
    h.show();

    auto* ports = h.control<QComboBox>("ComboPort");
    QCOMPARE(ports->count(), 2);
    QCOMPARE(ports->itemText(0), QStringLiteral("COM3"));
    QCOMPARE(ports->itemText(1), QStringLiteral("COM5"));
    QCOMPARE(ports->currentText(), QStringLiteral("COM3"));
    // With nothing stored, position 0 of each PC-side list is selected; for the baud list that is
    // 300, not the 9600 most tests choose.
    QCOMPARE(h.control<QComboBox>("Combt")->currentText(), QStringLiteral("300"));
    QCOMPARE(h.control<QComboBox>("StopBit")->currentText(), QStringLiteral("1"));
    QCOMPARE(h.control<QComboBox>("Parity")->currentText(), QStringLiteral("None"));
    // Index -1 means no entry is selected: the device-side lists start blank, so no device setting
    // is suggested before the user picks one.
    for (const char* name : {"bt", "usart_stop", "usart_PS", "IN_Type", "CHx"})
        QCOMPARE(h.control<QComboBox>(name)->currentIndex(), -1);
    QVERIFY(h.messages.messages.isEmpty());
    QVERIFY(h.window->AllowMonitor);
    QCOMPARE(h.window->ReplyKind, 0);
    // This notice is already in the monitor after the load. Tests that compare the monitor text or
    // count its blocks must allow for this first line.
    QCOMPARE(h.control<QPlainTextEdit>("txtMonitor")->toPlainText(),
             QStringLiteral("本软件不支持43000波特率\n"));
    // QWidget::focusWidget() gives the child that has or would get the focus, so this holds even
    // when the window is not the active one.
    QCOMPARE(h.window->focusWidget(), h.control<QWidget>("txtMonitor"));
    // Nothing is written until the port is opened.
    QVERIFY(settings_.readIni().isEmpty());
}

void TestFrmMain::storedPositions_data() {
    QTest::addColumn<QByteArray>("comPort");
    QTest::addColumn<QByteArray>("baudrate");
    QTest::addColumn<QString>("expectedPort");
    QTest::addColumn<QString>("expectedBaud");

    // Two ports found: a stored position beyond them selects the first.
    QTest::newRow("ComPort 1") << QByteArray("1") << QByteArray("5") << "COM7"
                               << "9600";
    // Position 2 is one past the end of the two ports, so COM2 at position 0 is taken. Baud
    // position 11 is the last of twelve and still counts.
    QTest::newRow("ComPort 2") << QByteArray("2") << QByteArray("11") << "COM2"
                               << "115200";
    QTest::newRow("ComPort 3") << QByteArray("3") << QByteArray("0") << "COM2"
                               << "300";
    // Values the window never writes select the default position.
    QTest::newRow("not a number") << QByteArray("abc") << QByteArray("abc") << "COM2"
                                  << "300";
    QTest::newRow("negative") << QByteArray("-1") << QByteArray("-1") << "COM2"
                              << "300";
    // The baud list has positions 0 to 11, so 12 is the first invalid one.
    QTest::newRow("beyond the list") << QByteArray("0") << QByteArray("12") << "COM2"
                                     << "300";
    // The number does not fit in 64 bits. It must be rejected and not wrap round to some position
    // that happens to exist.
    QTest::newRow("huge") << QByteArray("99999999999999999999")
                          << QByteArray("99999999999999999999") << "COM2"
                          << "300";
    QTest::newRow("10 KB") << QByteArray(10240, '7') << QByteArray(10240, 'x') << "COM2"
                           << "300";
    // Fractions are refused, not truncated: cutting 1.5 to 1 would select COM7, and 2.0 read as 2
    // would select 1200.
    QTest::newRow("fraction") << QByteArray("1.5") << QByteArray("2.0") << "COM2"
                              << "300";
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << "COM2"
                           << "300";
    // QSettings reads an unquoted comma in an INI value as a list of strings. Taking the first
    // element would select COM7 and 2400, so the defaults show that lists are refused.
    QTest::newRow("list") << QByteArray("1, 1") << QByteArray("3, 4") << "COM2"
                          << "300";
}

// Checks port and baud together for each row, with COM2 at position 0 and COM7 at position 1. For
// example, ComPort=1 and Baudrate=5 give COM7 and 9600.
void TestFrmMain::storedPositions() {
    QFETCH(QByteArray, comPort);
    QFETCH(QByteArray, baudrate);
    QFETCH(QString, expectedPort);
    QFETCH(QString, expectedBaud);
    // The INI text is written by hand because QSettings would quote or escape odd values, and the
    // loader would then meet something other than the row says. It must be there before show()
    // loads it.
    settings_.writeIni("[Config]\nComPort=" + comPort + "\nBaudrate=" + baudrate + "\n");

    FakePortWindow h({2, 7});
    h.show();

    QCOMPARE(h.control<QComboBox>("ComboPort")->currentText(), expectedPort);
    QCOMPARE(h.control<QComboBox>("Combt")->currentText(), expectedBaud);
    // A bad stored value is replaced silently; the user gets no message about it.
    QVERIFY(h.messages.messages.isEmpty());
}

void TestFrmMain::noPortFound() {
    // ComPort=1 cannot be honoured without ports, but Baudrate=6 must still select 19200: an empty
    // port list does not cut the rest of the load short.
    settings_.writeIni("[Config]\nComPort=1\nBaudrate=6\n");
    FakePortWindow h(QSet<int32_t>{});
    h.show();

    QCOMPARE(h.messages.messages.size(), 1);
    QCOMPARE(h.messages.messages[0].text, QStringLiteral("未发现串口!"));
    QCOMPARE(h.messages.messages[0].icon, Icon::Information);
    QCOMPARE(h.messages.messages[0].title, QStringLiteral("警告"));
    QCOMPARE(h.control<QComboBox>("ComboPort")->count(), 0);
    QCOMPARE(h.control<QComboBox>("Combt")->currentText(), QStringLiteral("19200"));

    // With an empty list "打开" has to do nothing at all. The stored bytes, the recorded calls and
    // the message count are all compared, so storing position -1 or showing a second box would be
    // noticed.
    const QByteArray before = settings_.readIni();
    // Drops the calls of the start-up scan, so that whatever is recorded from here on comes from
    // the click.
    h.layer.clearCalls();
    QTest::mouseClick(h.control<QPushButton>("cmdOpenPort"), Qt::LeftButton);
    QVERIFY(h.layer.calls.isEmpty());
    QCOMPARE(settings_.readIni(), before);
    QCOMPARE(h.messages.messages.size(), 1);
}

void TestFrmMain::loadRunsOnceOnFirstShow() {
    FakePortWindow h({4});
    QCOMPARE(h.layer.count(QStringLiteral("sio_open")), 0); // nothing before the first show
    h.show();
    // Counts attempts and not successes: one port can be opened, yet the scan makes 100 sio_open
    // calls.
    QCOMPARE(h.layer.count(QStringLiteral("sio_open")), 100);
    h.window->hide();
    h.window->show();
    // Even a direct call must not load again. A second load would scan another 100 times and could
    // list COM4 twice.
    h.window->Load();
    QCOMPARE(h.layer.count(QStringLiteral("sio_open")), 100);
    QCOMPARE(h.control<QComboBox>("ComboPort")->count(), 1);
    // The channel polls on the window's timer, which is off until a port opens.
    QVERIFY(h.window->oComm());
    auto* poll = h.window->findChild<QTimer*>(QStringLiteral("timerPCComm"));
    QVERIFY(poll);
    // Polling a closed port has no use, so the timer exists after the load but stays stopped;
    // closingTheWindowClosesThePort() sees it active once a port is open.
    QVERIFY(!poll->isActive());
    QCOMPARE(poll->interval(), 50);
    QVERIFY(!h.window->Timer1().isActive());
    QCOMPARE(h.window->Timer1().interval(), 300);
}

// Uses the real message box service in place of the recording one, because only a real modal box
// shows whether show() waits. The box runs its own event loop inside show(), so the test has to
// answer it from a timer.
void TestFrmMain::loadWaitsOnTheMessageBoxBeforeShowing() {
    FakePortLayer layer; // no port opens
    ManualTickSource ticks;
    QtMessageBoxService messages;
    // QPointer becomes null if the window deletes itself, so the delete at the end is harmless in
    // that case too.
    QPointer<frmMain> window = new frmMain(layer, ticks, messages);
    bool boxSeen = false;
    bool windowVisibleDuringBox = true;
    // Polls every 10 ms. It can only fire while an event loop runs, which during show() is the
    // loop of the message box.
    QTimer presser;
    presser.setInterval(10);
    connect(&presser, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so that no further tick tries to answer a box that is already
        // closing.
        presser.stop();
        boxSeen = box->text() == QStringLiteral("未发现串口!");
        // Has to be read while the box is still open; after show() returns the window is visible
        // either way.
        windowVisibleDuringBox = window->isVisible();
        // Without this click the box would stay open and show() would not return.
        box->button(QMessageBox::Ok)->click();
    });
    presser.start();

    window->show();

    QVERIFY(boxSeen);
    QVERIFY(!windowVisibleDuringBox);
    QVERIFY(window->isVisible());
    // The window has no parent and is not closed here, so nothing else would free it. It goes
    // before layer, ticks and messages, which it was given and which are destroyed at the end of
    // the function.
    delete window.data();
}

void TestFrmMain::unwritableSettingsLoseNothingAndShowNothing() {
    // The settings folder lies below a plain file, so nothing can be created there.
    QTemporaryDir dir;
    // A folder below a plain file cannot be created by anyone. Removing write permission from a
    // folder would not stop a test run as root.
    const QString blocker = dir.filePath(QStringLiteral("file"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Applies to QSettings objects created from now on in the whole process, so it must precede
    // the window; init() activates the usual store again for the next test.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocker);

    {
        // The inner scope destroys the window before the blocker is read, so anything written
        // during destruction is covered as well.
        FakePortWindow h({1});
        h.show();
        h.control<QComboBox>("Combt")->setCurrentIndex(5);
        QTest::mouseClick(h.control<QPushButton>("cmdOpenPort"), Qt::LeftButton);
        // Failing to store the choice must not keep the port from opening.
        QVERIFY(h.window->oComm()->PortOpen());
        QVERIFY(h.messages.messages.isEmpty());
        QCOMPARE(h.control<QComboBox>("Combt")->currentText(), QStringLiteral("9600"));
    }
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The single byte is still there: the file was neither overwritten nor replaced by a folder.
    QCOMPARE(file.readAll(), QByteArray("x"));
}

void TestFrmMain::openPortNumberFromEntry_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("port");
    QTest::newRow("COM3") << 0 << 3;
    // Entry 1 is COM12, so taking the port number from the position, as 1 or as 1 + 1, would open
    // the wrong port.
    QTest::newRow("COM12") << 1 << 12;
}

// Follows one successful "打开" from the chosen entries to the port number, the line settings sent
// to the layer and the values stored.
void TestFrmMain::openPortNumberFromEntry() {
    QFETCH(int, entry);
    QFETCH(int, port);
    FakePortWindow h({3, 12});
    h.show();
    h.control<QComboBox>("ComboPort")->setCurrentIndex(entry);
    h.control<QComboBox>("Combt")->setCurrentIndex(5);
    h.control<QComboBox>("StopBit")->setCurrentIndex(1);
    h.control<QComboBox>("Parity")->setCurrentIndex(2);
    // Leaves only the calls of the click, so the single sio_ioctl expected below is the one that
    // sets the line.
    h.layer.clearCalls();

    QTest::mouseClick(h.control<QPushButton>("cmdOpenPort"), Qt::LeftButton);

    QVERIFY(h.layer.isOpen(port));
    const auto ioctl = h.layer.callsOf(QStringLiteral("sio_ioctl"));
    QCOMPARE(ioctl.size(), 1);
    QCOMPARE(ioctl[0].port, port);
    // 9600 is speed code 12; two stop bits and even parity give 3 | 4 | 24.
    QCOMPARE(ioctl[0].args, (QVector<int32_t>{12, 31}));
    // What is stored is the position in the list and not the port number: for COM12 it is 1. The
    // baud rate is likewise stored as position 5 and not as 9600.
    QCOMPARE(settings_.value(QStringLiteral("ComPort")), QString::number(entry));
    QCOMPARE(settings_.value(QStringLiteral("Baudrate")), QStringLiteral("5"));
}

// A refused "打开" still stores the choice. The first window is destroyed before the second starts,
// so the second can know 43000 and COM2 only from the settings.
void TestFrmMain::unsupportedPcBaudStaysClosedAndIsRemembered() {
    {
        FakePortWindow h({1, 2});
        h.show();
        h.control<QComboBox>("ComboPort")->setCurrentIndex(1);
        h.control<QComboBox>("Combt")->setCurrentText(QStringLiteral("43000"));
        QTest::mouseClick(h.control<QPushButton>("cmdOpenPort"), Qt::LeftButton);

        QVERIFY(!h.window->oComm()->PortOpen());
        QVERIFY(!h.layer.isOpen(2));
        // The refusal shows no message box; refusedOpenIsOneMonitorLine() checks the line it
        // leaves in the monitor.
        QVERIFY(h.messages.messages.isEmpty());
        QVERIFY(h.control<QPushButton>("cmdOpenPort")->isEnabled());
        QVERIFY(!h.control<QPushButton>("cmdClosePort")->isEnabled());
    }
    FakePortWindow next({1, 2});
    next.show();
    // 43000 is position 8, a valid one for the loader although the PC side cannot open with it, so
    // it is selected again and not replaced by 300.
    QCOMPARE(next.control<QComboBox>("Combt")->currentText(), QStringLiteral("43000"));
    QCOMPARE(next.control<QComboBox>("ComboPort")->currentText(), QStringLiteral("COM2"));
}

void TestFrmMain::buttonStatesFollowThePort() {
    FakePortWindow h({1});
    h.show();
    auto* openButton = h.control<QPushButton>("cmdOpenPort");
    auto* closeButton = h.control<QPushButton>("cmdClosePort");
    auto* ports = h.control<QComboBox>("ComboPort");
    QVERIFY(openButton->isEnabled());
    QVERIFY(!closeButton->isEnabled());

    h.control<QComboBox>("Combt")->setCurrentIndex(5);
    QTest::mouseClick(openButton, Qt::LeftButton);
    QVERIFY(h.layer.isOpen(1));
    // The port list is locked while open, so the entry shown remains the port in use.
    QVERIFY(!ports->isEnabled());
    QVERIFY(!openButton->isEnabled());
    QVERIFY(closeButton->isEnabled());
    for (const char* name : {"Combt", "StopBit", "Parity", "bt", "CHx", "Command20", "Command45"})
        QVERIFY2(h.control<QWidget>(name)->isEnabled(), name);
    // The PC line lists can still be changed while the port is open.
    auto* stopBit = h.control<QComboBox>("StopBit");
    // Down on a closed combo box steps to the next entry, so the list needs the focus but no
    // popup.
    stopBit->setFocus();
    QTest::keyClick(stopBit, Qt::Key_Down);
    QCOMPARE(stopBit->currentText(), QStringLiteral("2"));

    QTest::mouseClick(closeButton, Qt::LeftButton);
    QVERIFY(!h.layer.isOpen(1));
    QVERIFY(ports->isEnabled());
    QVERIFY(openButton->isEnabled());
    QVERIFY(!closeButton->isEnabled());
}

void TestFrmMain::closingTheWindowClosesThePort() {
    FakePortWindow h({6});
    h.show();
    h.control<QComboBox>("Combt")->setCurrentIndex(5);
    QTest::mouseClick(h.control<QPushButton>("cmdOpenPort"), Qt::LeftButton);
    QVERIFY(h.layer.isOpen(6));
    auto* poll = h.window->findChild<QTimer*>(QStringLiteral("timerPCComm"));
    QVERIFY(poll->isActive());
    // Forgets the calls made by the scan and the opening, so the count of sio_close below belongs
    // to closing the window alone.
    h.layer.clearCalls();

    h.closeWindow();

    QVERIFY(!h.layer.isOpen(6));
    QVERIFY(h.window.isNull()); // the window deletes itself on close
    // Once by the unload, once more by the channel's release.
    QCOMPARE(h.layer.count(QStringLiteral("sio_close")), 2);
    // The first close has to name the port that was open, here 6.
    QCOMPARE(h.layer.callsOf(QStringLiteral("sio_close"))[0].port, 6);
}

// Told once per change of what the port buttons show, not per SetButtonState.
void TestFrmMain::portOpenChangedFollowsTheShownState() {
    FakePortWindow h({1});
    h.show();
    // Attached after show(), so signals sent during the load are not counted.
    QSignalSpy changed(h.window.data(), &frmMain::PortOpenChanged);
    auto* openButton = h.control<QPushButton>("cmdOpenPort");

    h.control<QComboBox>("Combt")->setCurrentText(QStringLiteral("43000"));
    QTest::mouseClick(openButton, Qt::LeftButton); // refused: stays closed
    // The buttons showed a closed port before and after the refusal, so there is no change to
    // tell.
    QCOMPARE(changed.size(), 0);

    h.control<QComboBox>("Combt")->setCurrentText(QStringLiteral("9600"));
    QTest::mouseClick(openButton, Qt::LeftButton);
    // Calling SetButtonState() again with the same state must not emit a second signal: the count
    // stays 1 after the opening and 2 after the closing.
    h.window->SetButtonState();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toBool(), true);

    QTest::mouseClick(h.control<QPushButton>("cmdClosePort"), Qt::LeftButton);
    h.window->SetButtonState();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[1][0].toBool(), false);
}

void TestFrmMain::clearLeavesOneBlankThatTheNextLineFollows() {
    FakePortWindow h;
    h.show();
    auto* monitor = h.control<QPlainTextEdit>("txtMonitor");
    h.window->AddMonitorLine(QStringLiteral("first"));

    QTest::mouseClick(h.control<QPushButton>("Command23"), Qt::LeftButton);
    // Clearing leaves a single blank and no line end, so the start-up notice is gone too and the
    // next line begins right behind the blank.
    QCOMPARE(monitor->toPlainText(), QStringLiteral(" "));

    h.window->AddMonitorLine(QStringLiteral("发送: \r\n01 03 00 1E 00 01 E4 0C"));
    // The "\r\n" inside the text shows up as one "\n", not as an extra empty line, and one line
    // end follows the whole entry.
    QCOMPARE(monitor->toPlainText(), QStringLiteral(" 发送: \n01 03 00 1E 00 01 E4 0C\n"));
}

void TestFrmMain::linesGoToTheEndWhereverTheCaretIs() {
    FakePortWindow h;
    h.show();
    auto* monitor = h.control<QPlainTextEdit>("txtMonitor");
    // Forty lines are far more than the 107-pixel monitor can show, so the scroll bar gets a range
    // and the final check on its value means something.
    for (int i = 0; i < 40; ++i)
        h.window->AddMonitorLine(QStringLiteral("line %1").arg(i));

    // The user puts the caret at the start of "line 5" and types.
    QTextCursor caret = monitor->textCursor();
    caret.setPosition(monitor->document()->findBlockByNumber(6).position());
    monitor->setTextCursor(caret);
    monitor->setFocus();
    QTest::keyClicks(monitor, QStringLiteral("typed "));

    h.window->AddMonitorLine(QStringLiteral("接收: \r\n01 03 02 00 01 79 84"));

    const QString text = monitor->toPlainText();
    // The typed text stays where the user put it, which also shows that the monitor accepts input.
    QVERIFY(text.contains(QStringLiteral("\ntyped line 5\n")));
    QVERIFY(text.endsWith(QStringLiteral("line 39\n接收: \n01 03 02 00 01 79 84\n")));
    QCOMPARE(monitor->textCursor().position(), monitor->document()->characterCount() - 1);
    QScrollBar* bar = monitor->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

// Positions 8 and 9 are 43000 and 56000, which the PC side cannot use, and both fall back to 9600.
// Their neighbours 7 and 10 are left alone, which pins both edges of the guarded range.
void TestFrmMain::deviceBaudGuard_data() {
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<int>("picked");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user picks 43000") << true << 8 << "9600";
    QTest::newRow("user picks 56000") << true << 9 << "9600";
    QTest::newRow("user picks 57600") << true << 10 << "57600";
    QTest::newRow("code sets 8") << false << 8 << "9600";
    QTest::newRow("code sets 9") << false << 9 << "9600";
    QTest::newRow("code sets 7") << false << 7 << "38400";
    QTest::newRow("code sets 11") << false << 11 << "115200";
}

void TestFrmMain::deviceBaudGuard() {
    QFETCH(bool, byUser);
    QFETCH(int, picked);
    QFETCH(QString, shown);
    FakePortWindow h;
    h.show();
    auto* bt = h.control<QComboBox>("bt");
    // The two ways differ in Qt's signals: a pick from the popup emits activated as well as the
    // index change, while setCurrentIndex() emits only the index change. The guard has to work for
    // both.
    if (byUser) {
        // Picked from the opened list with the keyboard, as a user does.
        bt->setFocus();
        bt->showPopup();
        QAbstractItemView* view = bt->view();
        // This only moves the highlight inside the popup; the Return key below makes it the
        // selection.
        view->setCurrentIndex(bt->model()->index(picked, 0));
        QTest::keyClick(view, Qt::Key_Return);
        // A closed popup shows that Return was taken as a pick.
        QVERIFY(!view->isVisible());
    } else {
        bt->setCurrentIndex(picked);
    }
    QCOMPARE(bt->currentText(), shown);
}

void TestFrmMain::deviceBaudGuardOnFocusOut() {
    FakePortWindow h;
    h.show();
    h.window->activateWindow();
    // Qt delivers focus events only in an active window. Without this wait setFocus() could pass
    // without the focus-out event that the test depends on.
    QVERIFY(QTest::qWaitForWindowActive(h.window));
    auto* bt = h.control<QComboBox>("bt");
    bt->setFocus();
    QCOMPARE(QApplication::focusWidget(), bt);
    // A position reached without the selection event is still caught when bt loses the focus.
    {
        // Blocks the signals while the index changes, so the guard is not told and bt really holds
        // 56000 until the focus leaves. The inner scope unblocks them before that.
        const QSignalBlocker quiet(bt);
        bt->setCurrentIndex(9);
    }
    // Moving the focus to another field is the trigger: bt gets its focus-out event and falls back
    // to 9600.
    h.control<QLineEdit>("Slaveaddr")->setFocus();
    QCOMPARE(bt->currentText(), QStringLiteral("9600"));
}

void TestFrmMain::windowFrame() {
    FakePortWindow h;
    h.show();
    QCOMPARE(h.window->windowTitle(), QStringLiteral("TQM6C250 调试软件 WWW.EXAMPLE.COM V1.0"));
    QCOMPARE(h.window->size(), QSize(561, 646));
    // Equal minimum and maximum sizes make the window fixed, in line with the missing maximize
    // button.
    QCOMPARE(h.window->minimumSize(), QSize(561, 646));
    QCOMPARE(h.window->maximumSize(), QSize(561, 646));
    const Qt::WindowFlags flags = h.window->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Centred as a whole, title bar included, to within the frame's margins.
    const QRect screen = h.window->screen()->availableGeometry();
    const QRect frame = h.window->frameGeometry();
    const QPoint offset = frame.center() - screen.center();
    // A window manager may round or shift the frame a little, so up to 8 pixels sideways and 24
    // vertically are accepted. The message prints the actual frame and screen for a failing run.
    QVERIFY2(qAbs(offset.x()) <= 8 && qAbs(offset.y()) <= 24,
             qPrintable(QStringLiteral("window frame at %1,%2 %3x%4, screen %5x%6")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(screen.width())
                            .arg(screen.height())));
    // Because of this attribute a pointer to the window goes stale on close; a test that closes it
    // needs a guarded pointer, as closingTheWindowClosesThePort() uses with isNull().
    QVERIFY(h.window->testAttribute(Qt::WA_DeleteOnClose));
}

// A sample of controls from the window itself and from several frames. Positions count from the
// parent's corner: cmdOpenPort at 96,39 inside StopBits at 16,56 lies at 112,95 in the window.
void TestFrmMain::geometryInPixels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("rect");
    // Twips / 15, relative to the container.
    QTest::newRow("Label5") << "Label5"
                            << "frmMain" << QRect(16, 8, 528, 41);
    QTest::newRow("StopBits") << "StopBits"
                              << "frmMain" << QRect(16, 56, 254, 73);
    QTest::newRow("Frame20") << "Frame20"
                             << "frmMain" << QRect(240, 144, 225, 249);
    QTest::newRow("Frame23") << "Frame23"
                             << "frmMain" << QRect(16, 336, 209, 59);
    QTest::newRow("txtMonitor") << "txtMonitor"
                                << "frmMain" << QRect(16, 528, 494, 107);
    QTest::newRow("Command23") << "Command23"
                               << "frmMain" << QRect(400, 528, 55, 22);
    QTest::newRow("Command38") << "Command38"
                               << "frmMain" << QRect(464, 80, 89, 41);
    QTest::newRow("cmdOpenPort") << "cmdOpenPort"
                                 << "StopBits" << QRect(96, 39, 39, 23);
    QTest::newRow("Slaveaddr") << "Slaveaddr"
                               << "Frame15" << QRect(7, 21, 49, 25);
    QTest::newRow("temp_High") << "temp_High"
                               << "Frame20" << QRect(136, 0, 81, 19);
    QTest::newRow("PT_T6") << "PT_T6"
                           << "Frame20" << QRect(8, 184, 137, 25);
    QTest::newRow("Command45") << "Command45"
                               << "Frame20" << QRect(64, 216, 89, 25);
    QTest::newRow("Command29") << "Command29"
                               << "Frame11" << QRect(135, 21, 57, 25);
    QTest::newRow("IN_Type") << "IN_Type"
                             << "Frame12" << QRect(64, 24, 81, 22);
}

void TestFrmMain::geometryInPixels() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, rect);
    FakePortWindow h;
    h.show();
    auto* widget = h.window->findChild<QWidget*>(name);
    QVERIFY(widget);
    // The parent is checked first, because the same rectangle under another parent would be
    // another place on the screen.
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), rect);
}

void TestFrmMain::clrIsDrawnAboveTheMonitor() {
    FakePortWindow h;
    h.show();
    // A point inside both the monitor and "CLR".
    const QPoint overlap(410, 535);
    QVERIFY(h.control<QWidget>("txtMonitor")->geometry().contains(overlap));
    // childAt() returns the topmost visible child at the point. The monitor spans x 16 to 509 and
    // y 528 to 634, the button x 400 to 454 and y 528 to 549, so 410,535 lies in both and the
    // stacking order decides.
    QWidget* hit = h.window->childAt(overlap);
    QVERIFY(hit);
    QCOMPARE(hit->objectName(), QStringLiteral("Command23"));
}

// The order of the entries matters as much as their texts. Positions are what the settings store,
// so a baud rate inserted before 9600 would change the meaning of a stored 5.
void TestFrmMain::listEntriesAndToolTips_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("toolTip");
    const QStringList bauds = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                               "19200", "38400", "43000", "56000", "57600", "115200"};
    QTest::newRow("Combt") << "Combt" << bauds << "不支持43000";
    QTest::newRow("StopBit") << "StopBit" << QStringList{"1", "2"} << "不支持1.5位";
    QTest::newRow("Parity") << "Parity" << QStringList{"None", "Odd", "Even"} << "不支持43000";
    QTest::newRow("CHx") << "CHx" << QStringList{"CH1", "CH2", "CH3", "CH4", "CH5", "CH6"}
                         << "蓝色项都需要先选定通道";
    QTest::newRow("bt") << "bt" << bauds << "PC端不支持43000 56000";
    QTest::newRow("usart_stop") << "usart_stop" << QStringList{"1.0", "1.5", "2.0"}
                                << "PC端不支持1.5，可使用2.0停止位测试";
    QTest::newRow("usart_PS") << "usart_PS" << QStringList{"NONE", "ODD", "EVEN"} << "";
    QTest::newRow("IN_Type") << "IN_Type"
                             << QStringList{"PT100", "PT1000", "PT10",  "PT500", "PT800",
                                            "CU10",  "CU50",   "CU100", "BA1",   "BA2",
                                            "G53",   "K",      "J",     "R",     "S",
                                            "T",     "E",      "B",     "N"}
                             << "";
}

// The window is not shown, so the load does not run: the entries and tool tips must be there once
// the window is constructed.
void TestFrmMain::listEntriesAndToolTips() {
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    QFETCH(QString, toolTip);
    FakePortWindow h;
    auto* list = h.window->findChild<QComboBox*>(name);
    QVERIFY(list);
    // A list that cannot be edited limits the user to the given entries.
    QVERIFY(!list->isEditable());
    QStringList actual;
    // Collects the whole list before comparing, so a missing, extra or misplaced entry fails
    // alike.
    for (int i = 0; i < list->count(); ++i)
        actual << list->itemText(i);
    QCOMPARE(actual, entries);
    QCOMPARE(list->toolTip(), toolTip);
}

void TestFrmMain::fontsAndColours() {
    FakePortWindow h;
    // Uses pointSizeF() because sizes such as 27.75 and 10.5 are fractional and pointSize() would
    // give only whole numbers.
    const auto pointSize = [&](const char* name) {
        return h.control<QWidget>(name)->font().pointSizeF();
    };
    // font().family() is the family asked for, installed or not; chineseTextsHaveAFont() checks
    // the face actually used.
    QCOMPARE(h.window->font().family(), QStringLiteral("宋体"));
    QCOMPARE(pointSize("Label5"), 27.75);
    QVERIFY(h.control<QLabel>("Label5")->font().bold());
    QCOMPARE(h.control<QLabel>("Label5")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(h.control<QLabel>("Label5")->alignment() & Qt::AlignHCenter);
    QCOMPARE(pointSize("StopBits"), 9.0);
    QCOMPARE(pointSize("ComboPort"), 9.0);
    QCOMPARE(pointSize("Combt"), 10.5);
    QCOMPARE(pointSize("Frame20"), 10.5);
    QCOMPARE(pointSize("temp_High"), 12.0);
    QCOMPARE(pointSize("Command41"), 10.5);
    QCOMPARE(pointSize("txtMonitor"), 9.0);
    // Controls inside a frame that name no font take the window's, not the frame's.
    QCOMPARE(pointSize("Command21"), 14.25);
    QCOMPARE(pointSize("PT_T1"), 14.25);
    QCOMPARE(pointSize("Command23"), 14.25);
    QCOMPARE(h.control<QLineEdit>("Slaveaddr")->text(), QStringLiteral("0"));
    QCOMPARE(h.control<QLineEdit>("Slaveaddr")->alignment(), Qt::AlignCenter);
    QCOMPARE(h.control<QLineEdit>("fhGPRSaddr")->text(), QStringLiteral("1"));
    QCOMPARE(h.control<QLineEdit>("TM_User_revise")->toolTip(), QStringLiteral("-12.8~12.7"));
    QCOMPARE(h.control<QLineEdit>("PT_T4")->text(), QStringLiteral("0"));
    QCOMPARE(h.control<QLineEdit>("random_ID")->text(), QString());
    QCOMPARE(h.control<QLineEdit>("device_Temp")->toolTip(), QStringLiteral("热电偶的冷端温度"));
    QVERIFY(!h.control<QCheckBox>("temp_High")->isChecked());
    QCOMPARE(h.control<QGroupBox>("StopBits")->title(), QStringLiteral("通迅口"));
    QCOMPARE(h.control<QPushButton>("Command38")->text(), QStringLiteral("重启模块"));
}

void TestFrmMain::chineseTextsHaveAFont() {
    FakePortWindow h;
    // QFontInfo describes the face that Qt really picked after substitution, so this passes on a
    // system without 宋体 as long as the replacement covers Simplified Chinese.
    const QString family = QFontInfo(h.control<QLabel>("Label5")->font()).family();
    QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese),
             qPrintable(family));
}

// Counts pixels of the caption band in the highlight colour's hue and at least half its
// saturation. A face with thin strokes (AR PL UMing) blends every stroke pixel with the
// background, so the exact colour need not appear; black or grey text has no such pixel.
static int highlightPixels(QWidget* frame) {
    // Only the top 16 pixel rows are grabbed, where the caption is, so that coloured controls
    // further down do not count.
    const QImage image = frame->grab(QRect(0, 0, frame->width(), 16)).toImage();
    const QColor highlight = frame->palette().color(QPalette::Highlight);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel(image.pixel(x, y));
            // Both tests must hold. With a highlight of hue 210 and saturation 200, a pixel counts
            // from saturation 100 up and with a hue from 200 to 220. Grey and black have
            // saturation 0 and fail the first test.
            count += pixel.hsvSaturation() >= highlight.hsvSaturation() / 2 &&
                             std::abs(pixel.hsvHue() - highlight.hsvHue()) <= 10
                         ? 1
                         : 0;
        }
    }
    return count;
}

// Frames with a highlighted caption need more than 10 matching pixels, so a few stray ones are not
// enough. Ordinary frames must have none at all, which also catches a highlight spreading to other
// captions.
void TestFrmMain::channelPanelsHaveHighlightedCaptions() {
    FakePortWindow h;
    h.show();
    for (const char* name : {"Frame4", "Frame1", "Frame12"})
        QVERIFY2(highlightPixels(h.control<QWidget>(name)) > 10, name);
    for (const char* name : {"Frame15", "Frame5", "Frame20"})
        QVERIFY2(highlightPixels(h.control<QWidget>(name)) == 0, name);
    // The lists inside keep the usual text colour.
    QCOMPARE(h.control<QWidget>("CHx")->palette().color(QPalette::Text),
             h.control<QWidget>("Slaveaddr")->palette().color(QPalette::Text));
}

void TestFrmMain::focusOrder() {
    // The order is the tab order and not the order on screen.
    const QStringList expected = {
        "txtMonitor", "Command21",   "Command20",      "Command6",  "Command7",   "fhGPRSaddr",
        "bt",         "cmdOpenPort", "ComboPort",      "Combt",     "Command23",  "random_ID",
        "Command29",  "IN_Type",     "Command30",      "Command31", "Slaveaddr",  "Command38",
        "PT_T1",      "Command41",   "PT_T2",          "Command43", "Command45",  "usart_PS",
        "Command55",  "Command60",   "Command64",      "Command65", "usart_stop", "StopBit",
        "Parity",     "CHx",         "Command2",       "PT_T3",     "Command3",   "PT_T4",
        "Command10",  "Command11",   "TM_User_revise", "temp_High", "PT_T5",      "Command8",
        "PT_T6",      "Command9",    "device_Temp",    "Command37"};
    // cmdClosePort (between bt and cmdOpenPort) is disabled while the port is closed.
    FakePortWindow h;
    h.show();
    h.window->activateWindow();
    // QApplication::focusWidget() is null unless one of the program's windows is active, so the
    // Tab keys below need this wait.
    QVERIFY(QTest::qWaitForWindowActive(h.window));
    QCOMPARE(QApplication::focusWidget(), h.control<QWidget>("txtMonitor"));

    QStringList visited = {QApplication::focusWidget()->objectName()};
    // Sends one Tab more than there are steps between the 46 names. The list of visited widgets
    // then has 47 entries: the first 46 are compared with the expected order, and the last must be
    // txtMonitor again.
    for (int i = 1; i < expected.size() + 1; ++i) {
        // Each Tab goes to the widget that has the focus at that moment. The first goes to the
        // monitor, which must pass it on and not insert a tab character.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited.mid(0, expected.size()), expected);
    QCOMPARE(visited.last(), QStringLiteral("txtMonitor")); // and round again
}

// Sets the baud rate just before the click, position 5 being 9600 by default. A rate that the test
// chose earlier is overwritten, so a test of a refused rate has to click the button itself.
static void clickOpen(FakePortWindow& h, int baudPosition = 5) {
    h.control<QComboBox>("Combt")->setCurrentIndex(baudPosition);
    QTest::mouseClick(h.control<QPushButton>("cmdOpenPort"), Qt::LeftButton);
}

// Returns the texts in list order, so comparisons also catch ports that are listed twice or out of
// order.
static QStringList entriesOf(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries;
}

void TestFrmMain::lostDeviceClosesThePortAndIsShownOnce() {
    FakePortWindow h({3, 12});
    h.show();
    h.control<QComboBox>("ComboPort")->setCurrentIndex(1);
    clickOpen(h);
    QVERIFY(h.layer.isOpen(12));
    // Clears the close calls of the scan, so the one sio_close expected below is the answer to the
    // lost device.
    h.layer.clearCalls();

    h.layer.simulatePortLost(12);

    // Closed as "关闭" closes it.
    QVERIFY(!h.window->oComm()->PortOpen());
    QVERIFY(!h.layer.isOpen(12));
    QCOMPARE(h.layer.count(QStringLiteral("sio_close")), 1);
    QVERIFY(h.control<QPushButton>("cmdOpenPort")->isEnabled());
    QVERIFY(h.control<QComboBox>("ComboPort")->isEnabled());
    QVERIFY(!h.control<QPushButton>("cmdClosePort")->isEnabled());
    const QString notice = QStringLiteral("串口 COM12 已断开");
    // The same notice goes to the monitor as a line and to the user as a box. The port number is
    // in the text because the list can be changed once the port is closed.
    QVERIFY(h.control<QPlainTextEdit>("txtMonitor")->toPlainText().endsWith(notice + "\n"));
    QCOMPARE(h.messages.messages.size(), 1);
    QCOMPARE(h.messages.messages[0].text, notice);
    QCOMPARE(h.messages.messages[0].icon, Icon::Warning);
    QCOMPARE(h.messages.messages[0].title, kApplicationTitle);

    // Once: the port is closed now, so nothing more comes of it.
    h.layer.simulatePortLost(12);
    // A repeated report for a port that is already closed must not open a second box.
    QCOMPARE(h.messages.messages.size(), 1);

    // The device is back: "打开" opens it as usual.
    clickOpen(h);
    QVERIFY(h.layer.isOpen(12));
    QVERIFY(h.control<QPushButton>("cmdClosePort")->isEnabled());
    QCOMPARE(h.messages.messages.size(), 1);
}

void TestFrmMain::portListIsRescannedWhenUsedAfterAChange_data() {
    QTest::addColumn<QList<int>>("atLoad");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QList<int>>("later");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("selectedAfter");

    QTest::newRow("one plugged in")
        << QList<int>{3} << "COM3" << QList<int>{3, 9} << QStringList{"COM3", "COM9"} << "COM3";
    // COM9 moves from position 0 to 1 when COM3 appears. The selection has to follow the name,
    // since keeping the position would silently switch to COM3.
    QTest::newRow("one plugged in before the selected")
        << QList<int>{9} << "COM9" << QList<int>{3, 9} << QStringList{"COM3", "COM9"} << "COM9";
    // When the selected port is gone the first remaining one is shown.
    QTest::newRow("the selected one pulled")
        << QList<int>{3, 9} << "COM9" << QList<int>{3} << QStringList{"COM3"} << "COM3";
    QTest::newRow("all pulled") << QList<int>{3} << "COM3" << QList<int>{} << QStringList{} << "";
    QTest::newRow("none at load, one later")
        << QList<int>{} << "" << QList<int>{17} << QStringList{"COM17"} << "COM17";
}

void TestFrmMain::portListIsRescannedWhenUsedAfterAChange() {
    QFETCH(QList<int>, atLoad);
    QFETCH(QString, selected);
    QFETCH(QList<int>, later);
    QFETCH(QStringList, listed);
    QFETCH(QString, selectedAfter);
    FakePortWindow h(QSet<int32_t>(atLoad.begin(), atLoad.end()));
    h.show();
    auto* ports = h.control<QComboBox>("ComboPort");
    // With no ports at load findText() gives -1, and setting index -1 leaves the list without a
    // selection, which matches the empty name in that row.
    ports->setCurrentIndex(ports->findText(selected));
    QCOMPARE(ports->currentText(), selected);
    // One message for the row without ports and none for the others, so later checks compare with
    // this count and not with a fixed number.
    const int messagesAtLoad = h.messages.messages.size(); // "未发现串口!" with none at load

    // Used with nothing changed: no scan.
    h.layer.clearCalls();
    QTest::mouseClick(ports, Qt::LeftButton);
    // Closes the popup so that the next click opens the list again and does not act on the one
    // already open.
    ports->hidePopup();
    // The window has to tell that nothing changed without trying the ports, because a scan costs
    // 100 sio_open calls.
    QCOMPARE(h.layer.count(QStringLiteral("sio_open")), 0);

    h.layer.openablePorts = QSet<int32_t>(later.begin(), later.end());
    QTest::mouseClick(ports, Qt::LeftButton); // opens the list
    QCOMPARE(entriesOf(ports), listed);
    // Rescanning rebuilds the entries but must restore the selection, or choose the first port
    // when the old one is missing.
    QCOMPARE(ports->currentText(), selectedAfter);
    QCOMPARE(h.layer.count(QStringLiteral("sio_open")), 100); // as at load
    ports->hidePopup();
    // The load-time message only.
    QCOMPARE(h.messages.messages.size(), messagesAtLoad);

    // Once scanned, the same set is not scanned again; the keyboard brings it up to date too.
    h.layer.clearCalls();
    ports->setFocus();
    QTest::keyClick(ports, Qt::Key_F4);
    ports->hidePopup();
    // The previous use already took in the new set, so F4 on its own must not start a scan.
    QCOMPARE(h.layer.count(QStringLiteral("sio_open")), 0);
    h.layer.openablePorts.insert(40);
    QTest::keyClick(ports, Qt::Key_F4);
    ports->hidePopup();
    QVERIFY(entriesOf(ports).contains(QStringLiteral("COM40")));
}

void TestFrmMain::portListIsNotRescannedWhileAPortIsOpen() {
    FakePortWindow h({3});
    h.show();
    clickOpen(h);
    QVERIFY(h.layer.isOpen(3));
    h.layer.openablePorts = {3, 9};
    h.layer.clearCalls();

    auto* ports = h.control<QComboBox>("ComboPort");
    // A disabled widget gets no ordinary user input, so the events below are built by hand and
    // sent to it directly.
    QVERIFY(!ports->isEnabled());
    // Whatever reaches the disabled list, the open port is not scanned past.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), ports->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() returns only after the event has been handled, so the checks can follow at once.
    QCoreApplication::sendEvent(ports, &press);
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QCoreApplication::sendEvent(ports, &f4);
    // No call of any kind reached the layer, so the open port was not touched.
    QVERIFY(h.layer.calls.isEmpty());
    QVERIFY(h.layer.isOpen(3));
    // COM9 is already there but stays unlisted while COM3 is open.
    QCOMPARE(entriesOf(ports), QStringList{"COM3"});

    // Closed again, the next use brings the list up to date.
    QTest::mouseClick(h.control<QPushButton>("cmdClosePort"), Qt::LeftButton);
    QTest::mouseClick(ports, Qt::LeftButton);
    ports->hidePopup();
    QCOMPARE(entriesOf(ports), (QStringList{"COM3", "COM9"}));
}

void TestFrmMain::storedPortName_data() {
    QTest::addColumn<QByteArray>("stored"); // the [Config] lines besides Baudrate
    QTest::addColumn<QString>("expectedPort");

    // Ports found: COM2, COM7, COM9.
    QTest::newRow("listed name wins over the position")
        << QByteArray("ComPort=0\nComPortName=COM9\n") << "COM9";
    QTest::newRow("listed name, no position") << QByteArray("ComPortName=COM7\n") << "COM7";
    // COM4 is not among the ports, so position 1 decides, which is COM7.
    QTest::newRow("name not listed: the position")
        << QByteArray("ComPort=1\nComPortName=COM4\n") << "COM7";
    QTest::newRow("no name: the position as before") << QByteArray("ComPort=2\n") << "COM9";
    // Names are compared with their case: com9 does not match COM9, and position 1 gives COM7.
    QTest::newRow("name in another case") << QByteArray("ComPort=1\nComPortName=com9\n") << "COM7";
    // QSettings turns the comma into a list of two names. Neither is used although both ports
    // exist, and position 1 gives COM7.
    QTest::newRow("name as a list") << QByteArray("ComPort=1\nComPortName=COM9, COM2\n") << "COM7";
    QTest::newRow("empty name") << QByteArray("ComPort=2\nComPortName=\n") << "COM9";
}

// Checks how the stored name and position are read, then stores both through "打开" and reads them
// back in a second window with other ports.
void TestFrmMain::storedPortName() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, expectedPort);
    settings_.writeIni("[Config]\n" + stored + "Baudrate=5\n");

    {
        FakePortWindow h({2, 7, 9});
        h.show();
        QCOMPARE(h.control<QComboBox>("ComboPort")->currentText(), expectedPort);
        QCOMPARE(h.control<QComboBox>("Combt")->currentText(), QStringLiteral("9600"));

        // "打开" stores the name beside the position.
        h.control<QComboBox>("ComboPort")->setCurrentIndex(1);
        clickOpen(h);
    }
    // COM7 is position 1 of COM2, COM7, COM9, so position and name agree here and come apart only
    // with the port set of the next window.
    QCOMPARE(settings_.value(QStringLiteral("ComPort")), QStringLiteral("1"));
    QCOMPARE(settings_.value(QStringLiteral("ComPortName")), QStringLiteral("COM7"));
    QCOMPARE(settings_.value(QStringLiteral("Baudrate")), QStringLiteral("5"));

    // COM7 is the third entry now: the name brings it back, not the stored position 1.
    FakePortWindow next({1, 2, 7});
    next.show();
    // Position 1 of COM1, COM2, COM7 would be COM2, so COM7 can only come from the name.
    QCOMPARE(next.control<QComboBox>("ComboPort")->currentText(), QStringLiteral("COM7"));
}

// The port chosen last time is held by another program at start: it is
// listed as busy and stays chosen; "打开" is refused with the reason and the
// stored name stays.
void TestFrmMain::storedPortBusyAtStartStaysChosen() {
    // The position points at COM2 on purpose: a loader that dropped the busy COM9 would show COM2.
    settings_.writeIni("[Config]\nComPort=0\nComPortName=COM9\nBaudrate=5\n");
    FakePortWindow h({2, 7});
    // Must be set before show(), since the load's scan is what meets the refusal and lists the
    // port as busy.
    h.layer.openFailures[9] = PortOpenFailure{PortOpenFailure::Reason::InUse, {}};
    h.show();
    QComboBox* ports = h.control<QComboBox>("ComboPort");
    QCOMPARE(entriesOf(ports), (QStringList{"COM2", "COM7", "COM9"}));
    QCOMPARE(ports->currentText(), QStringLiteral("COM9"));
    // The entry text stays plain COM9, so it can still be matched with the stored name; the reason
    // sits in the tool tip of position 2.
    QCOMPARE(ports->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("COM9 被其他程序占用"));
    QVERIFY(h.control<QPlainTextEdit>("txtMonitor")
                ->toPlainText()
                .contains(QStringLiteral("COM9 被其他程序占用")));
    // A busy port is told in the monitor and needs no box, unlike finding no port at all.
    QVERIFY(h.messages.messages.isEmpty());
    QCOMPARE(settings_.value(QStringLiteral("ComPortName")), QStringLiteral("COM9"));

    clickOpen(h);
    QVERIFY(!h.window->oComm()->PortOpen());
    QVERIFY(h.control<QPlainTextEdit>("txtMonitor")
                ->toPlainText()
                .contains(QStringLiteral("打开 COM9 失败: 被其他程序占用")));
    // The refused opening must not store another port, or the next start would forget COM9.
    QCOMPARE(settings_.value(QStringLiteral("ComPortName")), QStringLiteral("COM9"));
}

void TestFrmMain::refusedOpenIsOneMonitorLine_data() {
    QTest::addColumn<QString>("baud");
    QTest::addColumn<int>("reason"); // what the port layer says; -1: the port opens
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("failingOp");
    QTest::addColumn<QString>("line");

    using Reason = PortOpenFailure::Reason;
    QTest::newRow("no device") << "9600" << int(Reason::NoDevice) << ""
                               << ""
                               << "打开 COM12 失败: 设备不存在";
    QTest::newRow("in use") << "9600" << int(Reason::InUse) << ""
                            << ""
                            << "打开 COM12 失败: 被其他程序占用";
    // The group name comes from the port layer and is woven into the advice; the next row, without
    // a group, leaves the advice out.
    QTest::newRow("no permission, a group to join")
        << "9600" << int(Reason::NoPermission) << "dialout"
        << ""
        << "打开 COM12 失败: 无权限 (需加入 dialout 组)";
    QTest::newRow("no permission") << "9600" << int(Reason::NoPermission) << ""
                                   << ""
                                   << "打开 COM12 失败: 无权限";
    // The port itself opens in this row and only sio_ioctl fails, so the opening has to be taken
    // back before the window reports a closed port.
    QTest::newRow("a line setting refused") << "9600" << -1 << ""
                                            << "sio_ioctl"
                                            << "打开 COM12 失败: 设备不接受所选的线路设置";
    // A rate the PC side cannot use is refused whatever the port, so the line names the rate and
    // not COM12.
    QTest::newRow("43000") << "43000" << -1 << ""
                           << ""
                           << "打开失败: PC端不支持43000波特率";
    QTest::newRow("56000") << "56000" << -1 << ""
                           << ""
                           << "打开失败: PC端不支持56000波特率";
}

// "打开" that fails says so once per press, in the monitor only; the port
// controls stay as they are for a closed port.
void TestFrmMain::refusedOpenIsOneMonitorLine() {
    QFETCH(QString, baud);
    QFETCH(int, reason);
    QFETCH(QString, group);
    QFETCH(QString, failingOp);
    QFETCH(QString, line);
    FakePortWindow h({3, 12});
    h.show();
    h.control<QComboBox>("ComboPort")->setCurrentIndex(1);
    // COM12 could be opened during the scan and is therefore listed; only now does it start to
    // refuse, as a device does that is taken or pulled after start-up.
    if (reason >= 0) {
        h.layer.openablePorts.remove(12);
        h.layer.openFailures.insert(12, {PortOpenFailure::Reason(reason), group});
    }
    if (!failingOp.isEmpty())
        h.layer.failingOps.insert(failingOp, SerialPortLayer::SioIoError);
    h.control<QComboBox>("Combt")->setCurrentText(baud);
    auto* monitor = h.control<QPlainTextEdit>("txtMonitor");
    // Holds the start-up lines, so the comparison below covers the whole monitor and not just its
    // end.
    const QString before = monitor->toPlainText();

    // Pressing twice shows that a refusal leaves nothing behind that would silence or double the
    // next one: after the second press the line stands there exactly twice.
    for (int press = 1; press <= 2; ++press) {
        QTest::mouseClick(h.control<QPushButton>("cmdOpenPort"), Qt::LeftButton);
        QVERIFY(!h.window->oComm()->PortOpen());
        QCOMPARE(monitor->toPlainText(),
                 before + QString(line + QLatin1Char('\n')).repeated(press));
        QVERIFY(h.control<QPushButton>("cmdOpenPort")->isEnabled());
        QVERIFY(h.control<QComboBox>("ComboPort")->isEnabled());
        QVERIFY(!h.control<QPushButton>("cmdClosePort")->isEnabled());
        QVERIFY(h.messages.messages.isEmpty());
    }

    // An open that works says nothing.
    h.layer.openablePorts.insert(12);
    // The refusal recorded for 12 is left in openFailures, so the opening below needs
    // openablePorts to take precedence over it.
    h.layer.failingOps.clear();
    const QString refused = monitor->toPlainText();
    // clickOpen() also sets the baud rate back to 9600, without which the 43000 and 56000 rows
    // would be refused again.
    clickOpen(h);
    QVERIFY(h.window->oComm()->PortOpen());
    QCOMPARE(monitor->toPlainText(), refused);
}

// Another program reading the same device takes the bytes of every read it
// wins: the port stays open, and the monitor says so once per request.
void TestFrmMain::readFaultKeepsThePortOpenAndIsSaidOncePerRequest() {
    FakePortWindow h({12});
    h.show();
    clickOpen(h);
    QVERIFY(h.layer.isOpen(12));
    // Attached after the opening, whose own signal would otherwise be counted.
    QSignalSpy changed(h.window.data(), &frmMain::PortOpenChanged);
    auto* monitor = h.control<QPlainTextEdit>("txtMonitor");
    const QString notice =
        QStringLiteral("串口 COM12 读取出错 (设备仍在, 可能另有程序在读此串口), 串口保持打开");

    h.layer.simulateReadFailure(12);
    h.layer.simulateReadFailure(12);
    // Two failures in a row give one notice, so a port that keeps failing does not flood the
    // monitor.
    QCOMPARE(monitor->toPlainText().count(notice), 1);
    QVERIFY(monitor->toPlainText().endsWith(notice + QLatin1Char('\n')));
    QVERIFY(h.window->oComm()->PortOpen());
    QVERIFY(h.layer.isOpen(12));
    QVERIFY(h.control<QPushButton>("cmdClosePort")->isEnabled());
    QVERIFY(h.messages.messages.isEmpty());
    // The port is still shown as open, so there is no state change to announce.
    QCOMPARE(changed.size(), 0);
    // The notice for a lost device must not appear too: here the device is still present and only
    // its bytes went elsewhere.
    QVERIFY(!monitor->toPlainText().contains(QStringLiteral("已断开")));

    // A new request may be hit again, and is told again.
    h.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    // Sending a request makes the notice possible again. Of the two failures that follow only the
    // first is told, which brings the total from 1 to 2.
    QTest::mouseClick(h.control<QPushButton>("Command29"), Qt::LeftButton);
    h.layer.simulateReadFailure(12);
    h.layer.simulateReadFailure(12);
    QCOMPARE(monitor->toPlainText().count(notice), 2);
    QVERIFY(h.window->oComm()->PortOpen());
    QVERIFY(h.messages.messages.isEmpty());
}

void TestFrmMain::wantedPortComesBack_data() {
    QTest::addColumn<QList<int>>("atLoad");
    QTest::addColumn<QString>("storedName"); // ComPortName from the last run
    // Before each later use of the list: the user's pick ("" for none), then
    // the ports present; what the list shows after that use.
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<QList<QList<int>>>("later");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("picked, gone, back")
        << QList<int>{3, 9} << "" << QStringList{"COM9", ""} << QList<QList<int>>{{3}, {3, 9}}
        << QStringList{"COM3", "COM9"};
    QTest::newRow("back behind a newcomer")
        << QList<int>{3, 9} << "" << QStringList{"COM9", "", ""}
        << QList<QList<int>>{{3}, {3, 5}, {3, 5, 9}} << QStringList{"COM3", "COM3", "COM9"};
    // The second pick replaces the wish: COM4 is chosen while COM9 is away, so the return of COM9
    // changes nothing.
    QTest::newRow("another pick in between")
        << QList<int>{3, 9} << "" << QStringList{"COM9", "COM4"}
        << QList<QList<int>>{{3, 4}, {3, 4, 9}} << QStringList{"COM3", "COM4"};
    // The wish survives an empty list as well, and once COM9 is back the arrival of COM3 before it
    // does not move the selection.
    QTest::newRow("all gone, then back")
        << QList<int>{3, 9} << "" << QStringList{"COM9", "", ""}
        << QList<QList<int>>{{}, {9}, {3, 9}} << QStringList{"", "COM9", "COM9"};
    // A stored name missing at the load counts as wanted too, so COM7 takes over from COM3 when it
    // appears.
    QTest::newRow("the last run's port comes later")
        << QList<int>{3} << "COM7" << QStringList{""} << QList<QList<int>>{{3, 7}}
        << QStringList{"COM7"};
    // COM2 becomes the first entry, but the port shown keeps its selection even though the user
    // did not pick it.
    QTest::newRow("nothing picked: the entry shown stays")
        << QList<int>{3, 9} << "" << QStringList{""} << QList<QList<int>>{{2, 3, 9}}
        << QStringList{"COM3"};
}

void TestFrmMain::wantedPortComesBack() {
    QFETCH(QList<int>, atLoad);
    QFETCH(QString, storedName);
    QFETCH(QStringList, picks);
    QFETCH(QList<QList<int>>, later);
    QFETCH(QStringList, shown);
    // Without a stored name nothing is written, so those rows start from the empty settings left
    // by init().
    if (!storedName.isEmpty())
        settings_.writeIni("[Config]\nComPortName=" + storedName.toLatin1() + "\n");
    FakePortWindow h(QSet<int32_t>(atLoad.begin(), atLoad.end()));
    h.show();
    auto* ports = h.control<QComboBox>("ComboPort");

    // The three lists of a row run in step and must have the same length, since the index runs
    // over later alone.
    for (int i = 0; i < later.size(); ++i) {
        // The pick is made before the port set changes, so it has to name a port from the previous
        // step, or from the load in the first step.
        if (!picks[i].isEmpty()) {
            // As the user picks: the list opened with the mouse, an entry chosen.
            QTest::mouseClick(ports, Qt::LeftButton);
            // Chosen in the popup and confirmed with Return, because setCurrentIndex() on the box
            // itself would not emit the activated signal of a user's choice.
            ports->view()->setCurrentIndex(ports->model()->index(ports->findText(picks[i]), 0));
            QTest::keyClick(ports->view(), Qt::Key_Return);
            QCOMPARE(ports->currentText(), picks[i]);
        }
        h.layer.openablePorts = QSet<int32_t>(later[i].begin(), later[i].end());
        // Opening the list makes the window compare the ports and scan again; until this click it
        // still shows the old set.
        QTest::mouseClick(ports, Qt::LeftButton);
        ports->hidePopup();
        QCOMPARE(ports->currentText(), shown[i]);
    }
}

// Widgets need a QApplication, which this macro creates. The moc include after it is required
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
