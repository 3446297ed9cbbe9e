// The trend window on the whole tool: the real main window, the QSerialPort
// layer and a pseudo-terminal to the simulated module. The trend reads
// through the window's "读取全部", so what it holds is what the fields showed.

#include "InProcessModule.h"
#include "Registers.h"
#include "TrendChart.h"
#include "TrendLauncher.h"
#include "TrendReview.h"
#include "WindowRig.h"
#include "cComm.h"
#include "frmTrend.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

constexpr int kWaitMs = 15000;
const char* const kFields[] = {"PT_T1", "PT_T2", "PT_T3", "PT_T4", "PT_T5", "PT_T6"};

// What the fields showed after one processed reply of the window's.
struct Finished {
    int32_t kind = 0;
    ReplyOutcome outcome = ReplyOutcome::Decoded;
    QStringList fields;
    int samples = 0; // the trend's samples by then
};

// A sample's cell in the form the fields use.
QString CellText(const TrendSample& s, int ch) {
    if (s.isValue(ch))
        return QString::number(s.values[size_t(ch)], 'f', s.decimals);
    return s.isBroken(ch) ? QStringLiteral("错误") : QString();
}

} // namespace

class TestE2eTrend : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsAtItsIntervalWhatTheFieldsShow_data();
    void readsAtItsIntervalWhatTheFieldsShow();
    void droppedReplyIsAGapAndTheNextTickGoesOn();
    void buttonPressedDuringTheTrendGetsItsOwnReply();
    void closedPortPausesTheTrend();
    void exportWritesTheRowsThatWereRead();
    void opensBesideTheMainWindowOnAFullHdScreen();
    void widthStaysAfterAnExportWithALongPath_data();
    void widthStaysAfterAnExportWithALongPath();
    void recordedRunsOpenForReview();
    void deviceGoneIsNamedApartFromAClose();

private:
    // Opens the trend with Ctrl+T at the shortest interval.
    frmTrend* openTrend();
    // Waits until the trend holds at least n samples.
    bool waitForSamples(frmTrend* trend, int n);
    // Pauses the trend and waits until the window awaits nothing.
    void pauseAndSettle(frmTrend* trend);
    int frameCount(const QByteArray& frame) const;

    std::unique_ptr<RealPortWindow> tool_;
    std::unique_ptr<InProcessModule> sim_;
    QList<QByteArray> received_; // frames the module got
    QList<Finished> finished_;   // every reply the window processed
    QByteArray readAllFrame_;    // what "读取全部" sends
    int dropped_ = 0;
};

void TestE2eTrend::init() {
    tool_ = std::make_unique<RealPortWindow>();
    ModuleSettings settings;
    settings.stationAddress = 7;
    sim_ = std::make_unique<InProcessModule>(settings);
    PinReadings(sim_->module());
    QString error;
    QVERIFY2(sim_->plug(tool_->ports(), kSimPort, &error), qPrintable(error));
    received_.clear();
    finished_.clear();
    dropped_ = 0;
    connect(sim_->server(), &SimServer::frameReceived,
            [this](const QByteArray& frame) { received_.append(frame); });
    connect(sim_->server(), &SimServer::replyDropped, [this] { ++dropped_; });

    tool_->show();
    tool_->set("Combt", QStringLiteral("9600")); // the module's speed
    QVERIFY(tool_->openPort());
    tool_->set("Slaveaddr", QStringLiteral("7"));
}

void TestE2eTrend::cleanup() {
    tool_.reset();
    sim_.reset();
}

frmTrend* TestE2eTrend::openTrend() {
    frmMain* window = tool_->window;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    frmTrend* trend = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<frmTrend*>(w); t && t->isVisible())
            trend = t;
    if (!trend)
        return nullptr;
    trend->findChild<QDoubleSpinBox*>(QStringLiteral("spinInterval"))->setValue(0.5);
    // Connected after the trend's own feed: each record sees the trend's sample.
    connect(window, &frmMain::ReplyFinished, trend,
            [this, trend](int32_t kind, ReplyOutcome outcome) {
                Finished f{kind, outcome, {}, trend->history().size()};
                for (const char* field : kFields)
                    f.fields.append(tool_->shown(field));
                finished_.append(f);
            });
    return trend;
}

bool TestE2eTrend::waitForSamples(frmTrend* trend, int n) {
    return QTest::qWaitFor([&] { return trend->history().size() >= n; }, kWaitMs);
}

void TestE2eTrend::pauseAndSettle(frmTrend* trend) {
    // Paused between two ticks: no request of the trend's is left out, so
    // every request it sent has its row.
    QTRY_VERIFY_WITH_TIMEOUT(!tool_->window->AwaitingReply(), kWaitMs);
    QTest::mouseClick(trend->findChild<QPushButton*>(QStringLiteral("cmdPause")), Qt::LeftButton);
    QCOMPARE(trend->sampler().state(), TrendSampler::State::Paused);
    QTRY_VERIFY_WITH_TIMEOUT(!tool_->window->AwaitingReply(), kWaitMs);
}

int TestE2eTrend::frameCount(const QByteArray& frame) const {
    return static_cast<int>(std::count(received_.begin(), received_.end(), frame));
}

void TestE2eTrend::readsAtItsIntervalWhatTheFieldsShow_data() {
    QTest::addColumn<bool>("tempHigh");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("0.1 degree") << false
                                << QStringList{"25.3", "-5.7", "300.0", "错误", "0.0", "1234.5"};
    QTest::newRow("0.01 degree") << true << QStringList{"25.34", "-5.70", "300.00",
                                                        "错误",  "0.00",  "1234.50"};
}

void TestE2eTrend::readsAtItsIntervalWhatTheFieldsShow() {
    QFETCH(bool, tempHigh);
    QFETCH(QStringList, expected);
    tool_->setTempHigh(tempHigh);
    // The frame the button sends, pressed once by hand.
    tool_->click("Command45");
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown("PT_T1"), expected[0], kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!tool_->window->AwaitingReply(), kWaitMs);
    QCOMPARE(received_.size(), 1);
    readAllFrame_ = received_.first();

    frmTrend* trend = openTrend();
    QVERIFY(trend);
    QCOMPARE(trend->windowTitle(), QStringLiteral("趋势图"));
    QVERIFY(waitForSamples(trend, 6));
    pauseAndSettle(trend);
    const TrendHistory& history = trend->history();

    // Nothing reached the line but the button's own frame.
    QCOMPARE(frameCount(readAllFrame_), received_.size());
    // Each sample holds what the fields showed after its reply: the broken
    // channel as a gap, never as a value.
    int checked = 0;
    for (const Finished& f : finished_) {
        QCOMPARE(f.kind, int32_t(rkAllChannels));
        QCOMPARE(f.outcome, ReplyOutcome::Decoded);
        QCOMPARE(f.fields, expected);
        const TrendSample& s = history.at(f.samples - 1);
        for (int ch = 0; ch < 6; ++ch)
            QCOMPARE(CellText(s, ch), f.fields[ch]);
        QVERIFY(!s.isValue(3) && s.isBroken(3));
        ++checked;
    }
    // Every tick has its row, and the pause one more.
    QCOMPARE(checked, history.tickCount());
    QCOMPARE(history.latest().interruption, TrendBreak::Paused);
    // The ticks lie on the 0.5 s grid; a tick that found the reply still out
    // was skipped, so a step is one or two intervals.
    for (int i = 1; i < history.tickCount(); ++i) {
        const qint64 step = history.at(i).msecsSinceEpoch - history.at(i - 1).msecsSinceEpoch;
        const qint64 intervals = (step + 250) / 500;
        QVERIFY2(intervals >= 1 && std::abs(step - intervals * 500) <= 200,
                 qPrintable(QStringLiteral("step %1 ms").arg(step)));
        // Joined by a line only when no tick was skipped in between (the
        // first tick was read at 1 s, before the interval was set).
        if (i >= 2)
            QCOMPARE(history.at(i).followsPrevious, intervals == 1);
    }
    // Every request was echoed in the monitor, as the button's are.
    const QList<MonitorFrame> frames = tool_->monitorFrames();
    QCOMPARE(int(std::count_if(frames.begin(), frames.end(),
                               [](const MonitorFrame& m) { return m.sent; })),
             received_.size());
}

void TestE2eTrend::droppedReplyIsAGapAndTheNextTickGoesOn() {
    FaultOptions faults;
    faults.dropRate = 0.35;
    faults.seed = 7;
    sim_->setFaults(faults);
    frmTrend* trend = openTrend();
    QVERIFY(trend);
    QTRY_VERIFY_WITH_TIMEOUT(dropped_ >= 2 && trend->history().size() >= 8, 4 * kWaitMs);
    pauseAndSettle(trend);

    const TrendHistory& history = trend->history();
    int gaps = 0;
    bool decodedAfterGap = false;
    for (int i = 0; i < history.tickCount(); ++i) {
        const TrendSample& s = history.at(i);
        if (s.outcome == ReplyOutcome::NoReply) {
            ++gaps;
            for (int ch = 0; ch < 6; ++ch)
                QVERIFY(!s.isValue(ch));
        } else {
            QCOMPARE(s.outcome, ReplyOutcome::Decoded);
            QCOMPARE(s.values[0], 25.3);
            decodedAfterGap = decodedAfterGap || gaps > 0;
        }
    }
    // One gap per reply the module dropped, and reading went on after it.
    QCOMPARE(gaps, dropped_);
    QVERIFY(decodedAfterGap);
    QCOMPARE(history.tickCount(), received_.size());
    const QString monitor = tool_->control<QPlainTextEdit>("txtMonitor")->toPlainText();
    QCOMPARE(int(monitor.count(QStringLiteral("无应答"))), dropped_);
    QVERIFY(trend->findChild<QLabel*>(QStringLiteral("lblStatus"))
                ->text()
                .contains(QStringLiteral("无读数 %1 次").arg(dropped_)));
}

void TestE2eTrend::buttonPressedDuringTheTrendGetsItsOwnReply() {
    // Replies slower than the interval: a tick surely falls into the user's wait.
    FaultOptions faults;
    faults.replyDelayMs = 300;
    sim_->setFaults(faults);
    frmTrend* trend = openTrend();
    QVERIFY(trend);
    QVERIFY(waitForSamples(trend, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!tool_->window->AwaitingReply(), kWaitMs);
    const int skippedBefore = trend->sampler().ticksSkipped();
    const int framesBefore = received_.size();
    const int finishedBefore = finished_.size();

    tool_->click("Command37");                // 设备温度 "读取"
    QCOMPARE(received_.size(), framesBefore); // not yet at the module
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown("device_Temp"), QStringLiteral("25.3"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(finished_.size() > finishedBefore, kWaitMs);

    // The next reply the window processed was the user's, decoded; nothing
    // else reached the module while it was awaited.
    QCOMPARE(finished_[finishedBefore].kind, int32_t(rkDeviceTemp));
    QCOMPARE(finished_[finishedBefore].outcome, ReplyOutcome::Decoded);
    QVERIFY(received_.size() >= framesBefore + 1);
    const QByteArray request = received_[framesBefore];
    QCOMPARE(uint8_t(request[1]), uint8_t(0x03));
    QCOMPARE(uint16_t((uint8_t(request[2]) << 8) | uint8_t(request[3])), REG_DEVICE_TEMP);
    QVERIFY(trend->sampler().ticksSkipped() > skippedBefore);
    // It is no sample of the trend's, and the trend goes on afterwards.
    const int samples = trend->history().size();
    QVERIFY(waitForSamples(trend, samples + 2));
    for (int i = 0; i < trend->history().size(); ++i)
        QCOMPARE(trend->history().at(i).outcome, ReplyOutcome::Decoded);
}

void TestE2eTrend::closedPortPausesTheTrend() {
    frmTrend* trend = openTrend();
    QVERIFY(trend);
    QVERIFY(waitForSamples(trend, 2));
    auto* status = trend->findChild<QLabel*>(QStringLiteral("lblStatus"));
    tool_->click("cmdClosePort");
    QCOMPARE(trend->sampler().state(), TrendSampler::State::PortClosed);
    QVERIFY2(status->text().contains(QStringLiteral("串口未打开")), qPrintable(status->text()));
    const int frames = received_.size();
    const int samples = trend->history().size();
    QTest::qWait(1500); // three intervals
    QCOMPARE(received_.size(), frames);
    QCOMPARE(trend->history().size(), samples);
    QVERIFY(tool_->messages.messages.isEmpty()); // no "串口未打开!" box per tick

    QVERIFY(tool_->openPort());
    QCOMPARE(trend->sampler().state(), TrendSampler::State::Reading);
    QVERIFY(waitForSamples(trend, samples + 2));
    QVERIFY(!status->text().contains(QStringLiteral("串口未打开")));
}

void TestE2eTrend::exportWritesTheRowsThatWereRead() {
    FaultOptions faults;
    faults.dropRate = 0.3;
    faults.seed = 3;
    sim_->setFaults(faults);
    frmTrend* trend = openTrend();
    QVERIFY(trend);
    QTRY_VERIFY_WITH_TIMEOUT(dropped_ >= 1 && trend->history().size() >= 5, 4 * kWaitMs);
    pauseAndSettle(trend);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.csv"));
    trend->setSaveFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&) { return path; });
    QTest::mouseClick(trend->findChild<QPushButton*>(QStringLiteral("cmdExportCsv")),
                      Qt::LeftButton);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.startsWith("\xEF\xBB\xBF")); // UTF-8 as spreadsheets recognise it
    QStringList lines = QString::fromUtf8(content.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeLast(), QString()); // the last row ends its line
    QCOMPARE(lines.takeFirst(), QStringLiteral("时间,CH1,CH2,CH3,CH4,CH5,CH6,应答"));
    // The pause is the last row, with its reason.
    QVERIFY2(lines.takeLast().endsWith(QStringLiteral(",,,,,,,已暂停")), qPrintable(content));

    // One row per reply the trend asked for, in order: what the fields showed
    // after a decoded one, empty cells and "无应答" after a dropped one.
    QList<Finished> ours;
    for (const Finished& f : finished_)
        if (f.kind == rkAllChannels)
            ours.append(f);
    QCOMPARE(lines.size(), ours.size());
    QCOMPARE(lines.size(), trend->history().tickCount());
    QDateTime previous;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char(','));
        QCOMPARE(cells.size(), 8);
        const QDateTime stamp = QDateTime::fromString(cells[0], Qt::ISODateWithMs);
        QVERIFY2(stamp.isValid(), qPrintable(cells[0]));
        QCOMPARE(stamp.toMSecsSinceEpoch(), trend->history().at(i).msecsSinceEpoch);
        QVERIFY(!previous.isValid() || stamp > previous);
        previous = stamp;
        if (ours[i].outcome == ReplyOutcome::Decoded) {
            QCOMPARE(cells.mid(1, 6), ours[i].fields);
            QCOMPARE(cells[7], QString());
        } else {
            QCOMPARE(ours[i].outcome, ReplyOutcome::NoReply);
            QCOMPARE(cells.mid(1, 6), QStringList(6, QString()));
            QCOMPARE(cells[7], QStringLiteral("无应答"));
        }
    }
}

void TestE2eTrend::opensBesideTheMainWindowOnAFullHdScreen() {
    QCOMPARE(tool_->window->screen()->availableGeometry().size(), QSize(1920, 1080));
    frmTrend* trend = openTrend();
    QVERIFY(trend);
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    const QRect main = tool_->window->frameGeometry();
    const QRect placed = trend->frameGeometry();
    QVERIFY2(!placed.intersects(main),
             qPrintable(QStringLiteral("main %1,%2 %3x%4, trend %5,%6 %7x%8")
                            .arg(main.x())
                            .arg(main.y())
                            .arg(main.width())
                            .arg(main.height())
                            .arg(placed.x())
                            .arg(placed.y())
                            .arg(placed.width())
                            .arg(placed.height())));
    QVERIFY(tool_->window->screen()->availableGeometry().contains(placed));
    // Closed and opened again: the same place, still clear of the main window.
    trend->close();
    tool_->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(tool_->window));
    QTest::keyClick(tool_->window, Qt::Key_T, Qt::ControlModifier);
    QTRY_VERIFY(trend->isVisible());
    QVERIFY(!trend->frameGeometry().intersects(main));
}

void TestE2eTrend::widthStaysAfterAnExportWithALongPath_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("CSV") << "cmdExportCsv";
    QTest::newRow("PNG") << "cmdExportPng";
    QTest::newRow("record") << "cmdRecord";
}

void TestE2eTrend::widthStaysAfterAnExportWithALongPath() {
    QFETCH(QString, button);
    frmTrend* trend = openTrend();
    QVERIFY(trend);
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    QVERIFY(waitForSamples(trend, 2));
    QApplication::processEvents();
    const int width = trend->frameGeometry().width();
    auto* exportButton = trend->findChild<QPushButton*>(button);
    QVERIFY(exportButton);
    const QPoint buttonAt = exportButton->mapTo(trend, QPoint(0, 0));

    QTemporaryDir dir;
    QString path = dir.path() + QLatin1Char('/');
    path += QString(200 - path.size() - 4, QLatin1Char('t')) + QStringLiteral(".csv");
    QCOMPARE(path.size(), 200);
    trend->setSaveFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&) { return path; });
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QVERIFY(QFile::exists(path));
    QVERIFY(tool_->messages.messages.isEmpty());
    auto* status = trend->findChild<QLabel*>(QStringLiteral("lblStatus"));
    // The whole text is in the tool tip; the window kept its size and the
    // button its place.
    QTRY_VERIFY(status->toolTip().contains(path));
    QVERIFY(waitForSamples(trend, trend->history().size() + 1));
    QApplication::processEvents();
    QCOMPARE(trend->frameGeometry().width(), width);
    QCOMPARE(exportButton->mapTo(trend, QPoint(0, 0)), buttonAt);
    QVERIFY(trend->rect().contains(exportButton->geometry()));
    if (trend->isRecording())
        trend->toggleRecording();
}

// The trend's own record and a tqm6c250-cli watch --output file, opened as
// --trend opens them: what they show is what the fields showed, and opening
// them asks nothing of the line.
void TestE2eTrend::recordedRunsOpenForReview() {
    frmTrend* trend = openTrend();
    QVERIFY(trend);
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("trend-log.csv"));
    trend->setSaveFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&) { return own; });
    QVERIFY(trend->toggleRecording());
    QVERIFY(waitForSamples(trend, 3));
    pauseAndSettle(trend);
    trend->toggleRecording();
    QStringList shown; // what the fields showed after the trend's last reply
    for (const Finished& f : finished_)
        if (f.kind == rkAllChannels && f.outcome == ReplyOutcome::Decoded)
            shown = f.fields;
    QCOMPARE(shown.size(), kTrendChannels);
    tool_->click("cmdClosePort"); // the line is the command line's now
#ifdef TQM_CLI_PROGRAM
    const QString watch = dir.filePath(QStringLiteral("watch.csv"));
    QProcess cli;
    cli.start(QStringLiteral(TQM_CLI_PROGRAM),
              {"--port", sim_->devicePath(), "--address", "7", "watch", "--interval", "200",
               "--count", "4", "--output", watch});
    QVERIFY(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, kWaitMs));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    const QStringList files = {own, watch};
#else
    const QStringList files = {own};
#endif
    const int framesBefore = int(received_.size());
    for (const QString& path : files) {
        TrendRecord record = ReadTrendRecord(path);
        QVERIFY2(record.ok(), qPrintable(record.error));
        std::unique_ptr<frmTrend> review(OpenTrendReview(std::move(record), tool_->messages));
        QVERIFY(review);
        review->setAttribute(Qt::WA_DeleteOnClose, false);
        review->show();
        QVERIFY(review->isReview());
        QVERIFY(review->windowTitle().endsWith(QFileInfo(path).fileName()));
        QCOMPARE(review->sampler().state(), TrendSampler::State::Stopped);
        // Every row read, each the fields' values (CH4's sensor broken).
        const TrendHistory& h = review->history();
        QVERIFY(h.tickCount() >= (path == own ? 3 : 4));
        for (int i = 0; i < h.size(); ++i) {
            if (h.at(i).isBreak())
                continue;
            QStringList cells;
            for (int ch = 0; ch < kTrendChannels; ++ch)
                cells << CellText(h.at(i), ch);
            QCOMPARE(cells, shown);
        }
        if (path == own) {
            for (int i = 0; i < trend->history().size(); ++i)
                QCOMPARE(h.at(i).msecsSinceEpoch, trend->history().at(i).msecsSinceEpoch);
        }
        QTest::qWait(600); // nothing asked meanwhile
        review->close();
    }
    QCOMPARE(int(received_.size()), framesBefore);
    QVERIFY(!tool_->window->oComm() || !tool_->window->oComm()->PortOpen());
}

// The device going away under the open port is "串口已断开"; the user's own
// close stays "串口已关闭".
void TestE2eTrend::deviceGoneIsNamedApartFromAClose() {
    frmTrend* trend = openTrend();
    QVERIFY(trend);
    QVERIFY(waitForSamples(trend, 2));
    sim_->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!tool_->window->oComm() || !tool_->window->oComm()->PortOpen(),
                             kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(trend->history().latest().isBreak(), kWaitMs);
    QCOMPARE(trend->history().latest().interruption, TrendBreak::PortLost);
    tool_->messages.messages.clear(); // the window said so in its box
    QString error;
    QVERIFY2(sim_->plug(tool_->ports(), kSimPort, &error), qPrintable(error));
    QVERIFY(tool_->openPort());
    const int before = trend->history().size();
    QVERIFY(waitForSamples(trend, before + 1));
    tool_->click("cmdClosePort");
    QTRY_VERIFY_WITH_TIMEOUT(trend->history().latest().isBreak(), kWaitMs);
    QCOMPARE(trend->history().latest().interruption, TrendBreak::PortClosed);
}

// A 1920 x 1080 screen for the window's placement (the offscreen platform
// reads its screens from a file).
int main(int argc, char** argv) {
    QTemporaryDir config;
    const QString screens = config.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "hd", "x": 0, "y": 0, "width": 1920, )"
                   R"("height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 1;
    file.close();
    if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    QApplication app(argc, argv);
    TestE2eTrend test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2etrend.moc"
