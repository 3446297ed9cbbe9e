// One line shared by the user's presses, the trend and the line view, through
// the real window and QSerialPort over a pty, against a responder of known
// timing that logs every request that began while an earlier one was still
// unanswered. Also how single replies are judged: one from another station,
// one after its request's time-out, one that comes in slow bursts.

#include "LineResponder.h"
#include "LineSweep.h"
#include "MonitorBox.h"
#include "TrendSampler.h"
#include "WindowRig.h"
#include "frmLine.h"
#include "frmTrend.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

namespace {

constexpr int kWaitMs = 15000;
// The module's known replies: 25.0 degrees, ID 4660, and the six
// channels 25.0, 25.1, -0.5, broken, 0.0 and 30.0.
const QStringList kChannels{"25.0", "25.1", "-0.5", QStringLiteral("错误"), "0.0", "30.0"};

void LoadModule(LineResponder& responder) {
    responder.setRegister(0x0020, 0x00FA);
    responder.setRegister(0x0021, 0x1234);
    const uint16_t channels[] = {0x00FA, 0x00FB, 0xFFFB, 0xF800, 0x0000, 0x012C};
    for (uint16_t ch = 0; ch < 6; ++ch)
        responder.setRegister(static_cast<uint16_t>(0x0028 + ch), channels[ch]);
}

QByteArray Frame(const char* hex) {
    return QByteArray::fromHex(hex);
}

} // namespace

class TestE2eShare : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void twoPressesInARowBothGetTheirReplies();
    void pressesDuringTheTrendAreNeverLost();
    void pressesDuringTheLineViewAreNeverLost();
    void replyJudged_data();
    void replyJudged();
    void aLateReplyIsNotTheNextPresssReply();

private:
    void start(const QSet<int>& stations, const QString& address);
    int monitorLines(const QString& start) const;
    // Clicks the button and waits for its field to show the text again.
    void pressAndSee(const char* button, const char* field, const QString& text);
    void expectCleanLine() const;

    std::unique_ptr<RealPortWindow> tool_;
    std::unique_ptr<LineResponder> responder_;
};

void TestE2eShare::start(const QSet<int>& stations, const QString& address) {
    tool_ = std::make_unique<RealPortWindow>();
    responder_ = std::make_unique<LineResponder>(stations);
    QVERIFY(responder_->isOpen());
    LoadModule(*responder_);
    QVERIFY(tool_->ports().createLink(kSimPort, responder_->devicePath()));
    tool_->show();
    tool_->set("Combt", QStringLiteral("9600"));
    QVERIFY(tool_->openPort());
    tool_->set("Slaveaddr", address);
}

void TestE2eShare::cleanup() {
    tool_.reset();
    responder_.reset();
}

int TestE2eShare::monitorLines(const QString& start) const {
    int count = 0;
    for (const QString& line :
         tool_->control<MonitorBox>("txtMonitor")->toPlainText().split(QLatin1Char('\n')))
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

void TestE2eShare::pressAndSee(const char* button, const char* field, const QString& text) {
    tool_->click(button);
    QCOMPARE(tool_->shown(field), QStringLiteral(" ")); // blanked at the press
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown(field), text, kWaitMs);
}

void TestE2eShare::expectCleanLine() const {
    QCOMPARE(responder_->overlaps(), 0);
    QCOMPARE(responder_->badRequests(), 0);
    QCOMPARE(monitorLines(QStringLiteral("接收(校验错误)")), 0);
    QCOMPARE(monitorLines(QStringLiteral("应答与请求不符")), 0);
    QCOMPARE(monitorLines(QStringLiteral("无应答")), 0);
    const StationCounts& total = tool_->window->Counters().total();
    QCOMPARE(total.failures(), 0u);
    QCOMPARE(total.decoded, total.requests);
}

void TestE2eShare::twoPressesInARowBothGetTheirReplies() {
    start({1}, QStringLiteral("1"));
    // Slow enough that the second press comes while the first is on the line.
    responder_->setAnswering([](const QByteArray&) { return LineResponder::Answer{false, 60}; });
    tool_->click("Command29");
    QTest::qWait(150);
    tool_->click("Command37");
    QCOMPARE(tool_->shown("device_Temp"), QStringLiteral(" "));
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown("random_ID"), QStringLiteral("4660"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown("device_Temp"), QStringLiteral("25.0"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(tool_->window->LineFree(), kWaitMs);
    QCOMPARE(responder_->requests(), 2);
    QCOMPARE(responder_->log()[0].request, Frame("010300210001D400"));
    QCOMPARE(responder_->log()[1].request, Frame("01030020000185C0"));
    expectCleanLine();
}

void TestE2eShare::pressesDuringTheTrendAreNeverLost() {
    start({1}, QStringLiteral("1"));
    tool_->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(tool_->window));
    QTest::keyClick(tool_->window, Qt::Key_T, Qt::ControlModifier);
    frmTrend* trend = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<frmTrend*>(w); t && t->isVisible())
            trend = t;
    QVERIFY(trend);
    trend->findChild<QDoubleSpinBox*>(QStringLiteral("spinInterval"))->setValue(0.5);
    QTRY_VERIFY_WITH_TIMEOUT(trend->history().size() >= 2, kWaitMs);
    // The trend's requests fill the temperature fields but never blank them.
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown("PT_T1"), kChannels[0], kWaitMs);
    int blanked = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this,
            [&] { blanked += tool_->shown("PT_T1") == kChannels[0] ? 0 : 1; });
    watch.start(3);

    for (int press = 0; press < 6; ++press) {
        if (press % 2 == 0)
            pressAndSee("Command29", "random_ID", QStringLiteral("4660"));
        else
            pressAndSee("Command37", "device_Temp", QStringLiteral("25.0"));
        QTest::qWait(170); // the presses fall on every phase of the trend's ticks
    }
    QTest::mouseClick(trend->findChild<QPushButton*>(QStringLiteral("cmdPause")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(tool_->window->LineFree(), kWaitMs);
    watch.stop();
    QCOMPARE(blanked, 0);

    const QByteArray idRead = Frame("010300210001D400");
    const QByteArray tempRead = Frame("01030020000185C0");
    int ids = 0;
    int temps = 0;
    for (const LineResponder::Logged& logged : responder_->log()) {
        ids += logged.request == idRead ? 1 : 0;
        temps += logged.request == tempRead ? 1 : 0;
    }
    QCOMPARE(ids, 3);
    QCOMPARE(temps, 3);
    // Every tick of the trend read all six, the broken one as such.
    const TrendHistory& history = trend->history();
    QVERIFY(history.tickCount() >= 4);
    for (int i = 0; i < history.size(); ++i) {
        const TrendSample& s = history.at(i);
        if (s.isBreak())
            continue;
        QCOMPARE(s.outcome, ReplyOutcome::Decoded);
        QCOMPARE(s.values[0], 25.0);
        QVERIFY(s.isBroken(3));
    }
    for (int ch = 0; ch < 6; ++ch)
        QCOMPARE(tool_->shown(qPrintable(QStringLiteral("PT_T%1").arg(ch + 1))), kChannels[ch]);
    qInfo("%d requests on the line, %d trend ticks skipped", responder_->requests(),
          trend->sampler().ticksSkipped());
    expectCleanLine();
}

void TestE2eShare::pressesDuringTheLineViewAreNeverLost() {
    start({1, 2}, QStringLiteral("1"));
    tool_->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(tool_->window));
    QTest::keyClick(tool_->window, Qt::Key_L, Qt::ControlModifier);
    frmLine* view = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<frmLine*>(w); v && v->isVisible())
            view = v;
    QVERIFY(view);
    view->findChild<QSpinBox*>(QStringLiteral("spinFirstAddress"))->setValue(1);
    view->findChild<QSpinBox*>(QStringLiteral("spinLastAddress"))->setValue(2);
    view->findChild<QSpinBox*>(QStringLiteral("spinTimeout"))->setValue(200);
    view->findChild<QSpinBox*>(QStringLiteral("spinInterval"))->setValue(0);
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("cmdScan")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(view->sweep().roundsDone() >= 1, kWaitMs);

    for (int press = 0; press < 5; ++press) {
        pressAndSee("Command29", "random_ID", QStringLiteral("4660"));
        pressAndSee("Command45", "PT_T6", kChannels[5]);
        QTest::qWait(37 * press); // at every phase of the sweep's requests
    }
    const quint64 rounds = view->sweep().roundsDone();
    QTRY_VERIFY_WITH_TIMEOUT(view->sweep().roundsDone() > rounds, kWaitMs);
    QCOMPARE(view->sweep().overtaken(), 0u);
    view->close();
    QTRY_VERIFY_WITH_TIMEOUT(tool_->window->LineFree(), kWaitMs);
    expectCleanLine();
}

void TestE2eShare::replyJudged_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("station"); // the one that answers
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("burstBytes");
    QTest::addColumn<int>("burstGapMs");
    QTest::addColumn<QString>("shown"); // the ID field after it all
    QTest::addColumn<QString>("line");  // a monitor line it must hold
    // The counters of the line: replies, mismatches, no reply, late.
    QTest::addColumn<QList<int>>("counts");

    QTest::newRow("another station")
        << "3" << 4 << 5 << 0 << 0 << " " << QStringLiteral("应答与请求不符: 站号 4, 应为 3")
        << QList<int>{0, 1, 0, 0};
    QTest::newRow("any station for 0")
        << "0" << 4 << 5 << 0 << 0 << "4660" << QStringLiteral("接收: ") << QList<int>{1, 0, 0, 0};
    // 9600 8N1: (8 + 7) x 10 bits = 16 ms of line time and 500 ms for the module.
    QTest::newRow("late") << "1" << 1 << 700 << 0 << 0 << " " << QStringLiteral("接收(超时后): ")
                          << QList<int>{0, 0, 1, 1};
    // Each burst ends a gathering; the reply is waited for past its time-out.
    QTest::newRow("slow bursts") << "1" << 1 << 5 << 2 << 250 << "4660" << QStringLiteral("接收: ")
                                 << QList<int>{1, 0, 0, 0};
}

void TestE2eShare::replyJudged() {
    QFETCH(QString, address);
    QFETCH(int, station);
    QFETCH(int, delayMs);
    QFETCH(int, burstBytes);
    QFETCH(int, burstGapMs);
    QFETCH(QString, shown);
    QFETCH(QString, line);
    QFETCH(QList<int>, counts);
    start({address.toInt() == 0 ? station : address.toInt()}, address);
    responder_->setAnswering([=](const QByteArray&) {
        return LineResponder::Answer{false, delayMs, burstBytes, burstGapMs, station};
    });
    tool_->click("Command29");
    QTRY_COMPARE_WITH_TIMEOUT(responder_->repliesWritten(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(tool_->window->LineFree(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(monitorLines(line), 1, kWaitMs);
    QCOMPARE(tool_->shown("random_ID"), shown);

    const StationCounts& total = tool_->window->Counters().total();
    QCOMPARE(total.requests, 1u);
    QCOMPARE(QList<int>(
                 {int(total.decoded), int(total.mismatches), int(total.noReply), int(total.late)}),
             counts);
    // A response time only for a reply that answered, ending at its last byte.
    QCOMPARE(total.responseTimes.count(), quint64(total.decoded + total.mismatches));
    if (burstBytes > 0) {
        const int lastByteMs = delayMs + 3 * burstGapMs; // 7 bytes in 4 bursts
        QVERIFY2(*total.responseTimes.max() >= lastByteMs - 5,
                 qPrintable(QString::number(*total.responseTimes.max())));
        QVERIFY2(*total.responseTimes.max() < lastByteMs + 100,
                 qPrintable(QString::number(*total.responseTimes.max())));
    }
    QCOMPARE(monitorLines(QStringLiteral("接收(校验错误)")), 0);
    QCOMPARE(responder_->overlaps(), 0);
}

// The first request is answered after its time-out; a press made meanwhile
// waits until that late reply was taken as late, and gets its own.
void TestE2eShare::aLateReplyIsNotTheNextPresssReply() {
    start({1}, QStringLiteral("1"));
    int asked = 0;
    responder_->setAnswering([&](const QByteArray&) {
        return LineResponder::Answer{false, ++asked == 1 ? 800 : 5};
    });
    tool_->click("Command29");
    QTest::qWait(300);
    tool_->click("Command37");
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown("device_Temp"), QStringLiteral("25.0"), kWaitMs);
    QCOMPARE(tool_->shown("random_ID"), QStringLiteral(" "));
    QTRY_VERIFY_WITH_TIMEOUT(tool_->window->LineFree(), kWaitMs);
    QCOMPARE(monitorLines(QStringLiteral("无应答 (516 ms)")), 1);
    QCOMPARE(monitorLines(QStringLiteral("接收(超时后): ")), 1);
    QVERIFY(tool_->control<MonitorBox>("txtMonitor")
                ->toPlainText()
                .contains(QStringLiteral("接收(超时后): \n01 03 02 12 34 B5 33\n")));
    const StationCounts& total = tool_->window->Counters().total();
    QCOMPARE(
        QList<int>({int(total.requests), int(total.decoded), int(total.noReply), int(total.late)}),
        QList<int>({2, 1, 1, 1}));
    QCOMPARE(responder_->overlaps(), 0);
}

QTEST_MAIN(TestE2eShare)
#include "tst_e2eshare.moc"
