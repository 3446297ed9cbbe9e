// Replies that go wrong on the line, from the simulated module to the real
// window: a reply the tool cannot take as one whole frame with a right CRC
// fills nothing (the field keeps its blank) and is shown as what it is (its
// bytes under "接收(校验错误)", or "无应答" when nothing came), one that comes
// in pieces close enough together shows as usual, a flood of noise neither
// freezes the window nor overruns its buffers, and a clean line afterwards
// works at once.

#include "InProcessModule.h"
#include "PtyPair.h"
#include "TrendSampler.h"
#include "WindowRig.h"
#include "cComm.h"
#include "frmTrend.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kReplyWaitMs = 5000;
// The module's ID as the window shows it (default module: 0x1234).
const QString kIdShown = QStringLiteral("4660");

} // namespace

class TestLineFaults : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void faultyReply_data();
    void faultyReply();
    void floodOfNoise();
    void lineThatNeverFallsQuiet();

private:
    // Reads the ID over a clean line; it shows, with its pair in the monitor.
    void cleanReadWorks();
    // Waits until the tool has taken everything: nothing gathered, no reply
    // pending, for a while.
    bool waitForQuietLine(int timeoutMs);

    std::unique_ptr<RealPortWindow> tool_;
    std::unique_ptr<InProcessModule> sim_;
    QList<QByteArray> written_;
    int dropped_ = 0;
};

void TestLineFaults::init() {
    tool_ = std::make_unique<RealPortWindow>();
    sim_ = std::make_unique<InProcessModule>();
    QString error;
    QVERIFY2(sim_->plug(tool_->ports(), kSimPort, &error), qPrintable(error));
    written_.clear();
    dropped_ = 0;
    connect(sim_->server(), &SimServer::bytesWritten,
            [this](const QByteArray& bytes) { written_.append(bytes); });
    connect(sim_->server(), &SimServer::replyDropped, [this] { ++dropped_; });
    tool_->show();
    QVERIFY(tool_->openPort());
    tool_->set("Slaveaddr", QStringLiteral("1"));
}

void TestLineFaults::cleanup() {
    tool_.reset();
    sim_.reset();
}

void TestLineFaults::cleanReadWorks() {
    sim_->setFaults(FaultOptions{});
    const int before = written_.size();
    tool_->click("Command29");
    QCOMPARE(tool_->shown("random_ID"), QStringLiteral(" "));
    QTRY_COMPARE_WITH_TIMEOUT(tool_->shown("random_ID"), kIdShown, kReplyWaitMs);
    QCOMPARE(written_.size(), before + 1);
    QCOMPARE(tool_->monitorFrames().last(), (MonitorFrame{false, HexText(written_.last())}));
}

bool TestLineFaults::waitForQuietLine(int timeoutMs) {
    const cComm* comm = tool_->window->oComm();
    const QTimer& replyTimer = tool_->window->Timer1();
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    while (total.elapsed() < timeoutMs) {
        QTest::qWait(20);
        if (comm->DataLen() != 0 || replyTimer.isActive())
            quiet.restart();
        else if (quiet.elapsed() >= 600) // longer than gap and reply timer together
            return true;
    }
    return false;
}

void TestLineFaults::faultyReply_data() {
    QTest::addColumn<double>("crcErrorRate");
    QTest::addColumn<double>("dropRate");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("chunkGapMs");
    QTest::addColumn<int>("noiseBefore");
    QTest::addColumn<int>("noiseAfter");
    // How many times the reply timer runs (each looks at what arrived: takes
    // it, or waits on for the rest of a reply that has begun); shown: the
    // reply is decoded.
    QTest::addColumn<int>("takes");
    QTest::addColumn<bool>("shown");
    // Lines the monitor shows for what could not be read.
    QTest::addColumn<int>("crcErrorLines");
    QTest::addColumn<int>("noReplyLines");

    QTest::newRow("wrong CRC") << 1.0 << 0.0 << 0 << 0 << 0 << 0 << 1 << false << 1 << 0;
    QTest::newRow("silence") << 0.0 << 1.0 << 0 << 0 << 0 << 0 << 0 << false << 0 << 1;
    QTest::newRow("pieces within the quiet gap")
        << 0.0 << 0.0 << 2 << 30 << 0 << 0 << 1 << true << 0 << 0;
    // Each piece ends a burst, and the reply timer joins the bursts again.
    QTest::newRow("pieces across the quiet gap")
        << 0.0 << 0.0 << 3 << 180 << 0 << 0 << 1 << true << 0 << 0;
    // The first piece is the start of the reply the request awaits: the reply
    // timer finds it and waits for the rest, and the two are one reply.
    QTest::newRow("pieces beyond the reply timer")
        << 0.0 << 0.0 << 4 << 900 << 0 << 0 << 2 << true << 0 << 0;
    QTest::newRow("noise in front") << 0.0 << 0.0 << 0 << 0 << 5 << 0 << 1 << false << 1 << 0;
    QTest::newRow("noise behind") << 0.0 << 0.0 << 0 << 0 << 0 << 5 << 1 << false << 1 << 0;
    QTest::newRow("one byte behind") << 0.0 << 0.0 << 0 << 0 << 0 << 1 << 1 << false << 1 << 0;
}

static int linesStartingWith(const RealPortWindow& tool, const QString& start) {
    int count = 0;
    for (const QString& line :
         tool.control<QPlainTextEdit>("txtMonitor")->toPlainText().split(QLatin1Char('\n')))
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

void TestLineFaults::faultyReply() {
    QFETCH(double, crcErrorRate);
    QFETCH(double, dropRate);
    QFETCH(int, chunkSize);
    QFETCH(int, chunkGapMs);
    QFETCH(int, noiseBefore);
    QFETCH(int, noiseAfter);
    QFETCH(int, takes);
    QFETCH(bool, shown);
    QFETCH(int, crcErrorLines);
    QFETCH(int, noReplyLines);
    FaultOptions faults;
    faults.crcErrorRate = crcErrorRate;
    faults.dropRate = dropRate;
    faults.chunkSize = chunkSize;
    faults.chunkGapMs = chunkGapMs;
    faults.noiseBeforeBytes = noiseBefore;
    faults.noiseAfterBytes = noiseAfter;
    faults.seed = 7;
    sim_->setFaults(faults);

    tool_->click("Command29");
    if (dropRate > 0) {
        QTRY_COMPARE_WITH_TIMEOUT(dropped_, 1, kReplyWaitMs);
        // 300 8N1 as a first start leaves it: (8 + 7) x 10 bits / 300 = 500 ms, plus 500.
        QTRY_COMPARE_WITH_TIMEOUT(linesStartingWith(*tool_, QStringLiteral("无应答 (1000 ms)")), 1,
                                  kReplyWaitMs);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(tool_->timer1Fires(), takes, kReplyWaitMs + chunkGapMs * 8);
    }

    if (shown) {
        QCOMPARE(tool_->shown("random_ID"), kIdShown);
        // One received line with the whole reply, however it was cut up on the line.
        QCOMPARE(tool_->monitorFrames().size(), 2);
        QCOMPARE(tool_->monitorFrames().last(),
                 (MonitorFrame{false, HexText(written_.join(QByteArray()))}));
    } else {
        QCOMPARE(tool_->shown("random_ID"), QStringLiteral(" "));
        QCOMPARE(tool_->monitorFrames().size(), 1);
    }
    QCOMPARE(tool_->timer1Fires(), takes);
    QCOMPARE(linesStartingWith(*tool_, QStringLiteral("接收(校验错误): ")), crcErrorLines);
    QCOMPARE(linesStartingWith(*tool_, QStringLiteral("无应答")), noReplyLines);
    if (crcErrorLines == 1) // the whole gathering under the notice
        QCOMPARE(tool_->control<QPlainTextEdit>("txtMonitor")->toPlainText().section('\n', -2, -2),
                 HexText(written_.join(QByteArray())));

    cleanReadWorks();
    QVERIFY(tool_->messages.messages.isEmpty());
}

void TestLineFaults::floodOfNoise() {
    // Far more than the poll drains (1024 bytes per 50 ms tick): 500 bytes
    // every 10 ms, for four seconds.
    constexpr int kFloodMs = 4000;
    FaultOptions flood;
    flood.noiseBurstIntervalMs = 10;
    flood.noiseBurstBytes = 500;
    flood.noiseBurstForMs = kFloodMs;
    qint64 floodBytes = 0;
    connect(sim_->server(), &SimServer::bytesWritten,
            [&floodBytes](const QByteArray& bytes) { floodBytes += bytes.size(); });

    // A 10 ms timer shows how long the event loop keeps it waiting.
    QElapsedTimer sinceTick;
    qint64 maxLatencyMs = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    connect(&probe, &QTimer::timeout,
            [&] { maxLatencyMs = std::max(maxLatencyMs, sinceTick.restart() - 10); });

    QElapsedTimer clock;
    clock.start();
    sim_->setFaults(flood);
    sinceTick.start();
    probe.start();
    QTest::qWait(kFloodMs / 2);
    // A request in the middle of the flood: its reply is lost in the noise.
    tool_->click("Command29");
    QTest::qWait(kFloodMs / 2 + 100);
    probe.stop();
    const qint64 floodMs = clock.elapsed();

    const double bytesPerTick = floodBytes * 50.0 / static_cast<double>(floodMs);
    qInfo("flood: %lld bytes in %lld ms (%.0f bytes per 50 ms); event loop max latency %lld ms",
          static_cast<long long>(floodBytes), static_cast<long long>(floodMs), bytesPerTick,
          static_cast<long long>(maxLatencyMs));
    QVERIFY2(bytesPerTick > 1024, "the flood did not outrun the poll");
    QVERIFY2(maxLatencyMs < 250, "the window stopped answering during the flood");

    QElapsedTimer drain;
    drain.start();
    QVERIFY2(waitForQuietLine(60000), "the tool never took the flood off the line");
    const quint64 dropped = tool_->window->oComm()->DroppedBytes();
    qInfo(
        "backlog taken in %lld ms after the flood; %llu bytes beyond the gathering buffer dropped",
        static_cast<long long>(drain.elapsed()), static_cast<unsigned long long>(dropped));
    // Noise never passes for a reply: the field keeps the blank of the request.
    QCOMPARE(tool_->shown("random_ID"), QStringLiteral(" "));
    for (const MonitorFrame& frame : tool_->monitorFrames())
        QVERIFY(frame.sent);

    cleanReadWorks();
}

// Bytes from the far end of a pty on a fixed grid, written by a thread of its
// own so that a busy event loop here cannot open gaps in them. A burst that
// comes well after its slot is counted: it leaves a gap the channel may see.
class SteadyTraffic {
public:
    SteadyTraffic(PtyPair& farEnd, std::chrono::milliseconds every, int bytes)
        : thread_([this, &farEnd, every, bytes] {
              const QByteArray burst(bytes, '\x5A');
              auto slot = std::chrono::steady_clock::now();
              while (!stop_) {
                  slot += every;
                  std::this_thread::sleep_until(slot);
                  if (std::chrono::steady_clock::now() - slot > kLate)
                      ++late_;
                  farEnd.write(burst);
              }
          }) {}
    ~SteadyTraffic() {
        stop_ = true;
        thread_.join();
    }
    int lateBursts() const { return late_; }

private:
    // Half the gap that ends a reply, less a margin.
    static constexpr std::chrono::milliseconds kLate{40};
    std::atomic<bool> stop_{false};
    std::atomic<int> late_{0};
    std::thread thread_;
};

// A second master polls the line: 16 bytes every 100 ms, never a gap long
// enough to end a gathering. Each request still ends within its time-out and
// the allowance of a reply under way, with "无应答" and the gathered bytes
// shown, and the next one (the trend's too) goes.
void TestLineFaults::lineThatNeverFallsQuiet() {
    // The port on a bare pty whose far end this test writes.
    tool_->click("cmdClosePort");
    PtyPair farEnd;
    QVERIFY(farEnd.isOpen());
    QVERIFY(tool_->ports().createLink(kSimPort, farEnd.slavePath()));
    QVERIFY(tool_->openPort());
    // 300 8N1, the first start's speed: the ID read's time-out is (8 + 7) x 10
    // bits / 300 = 500 ms plus 500; a reply under way then gets 7 x 10 / 300
    // = 234 ms of line time, the 100 ms gap, two 50 ms polls and the 300 ms
    // reply timer.
    constexpr int kTimeoutMs = 1000;
    constexpr int kAllowanceMs = 234 + 100 + 100 + 300;
    // Slack for a loaded machine.
    constexpr int kEndedWithinMs = kTimeoutMs + kAllowanceMs + 2000;
    const QString busy = QStringLiteral("无应答 (%1 ms): 线路持续有数据, 已收 ").arg(kTimeoutMs);
    QSignalSpy finished(tool_->window.data(), &frmMain::ReplyFinished);

    {
        SteadyTraffic traffic(farEnd, std::chrono::milliseconds(100), 16);
        int busyEnds = 0;
        for (int request = 1; request <= 3; ++request) {
            const int lateBefore = traffic.lateBursts();
            QElapsedTimer clock;
            tool_->click("Command29");
            clock.start();
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), request, kEndedWithinMs);
            qInfo("request %d ended after %lld ms", request,
                  static_cast<long long>(clock.elapsed()));
            QVERIFY(!tool_->window->AwaitingReply());
            QCOMPARE(tool_->shown("random_ID"), QStringLiteral(" "));
            const ReplyOutcome outcome = finished.last()[1].value<ReplyOutcome>();
            if (outcome == ReplyOutcome::NoReply) {
                ++busyEnds;
                QCOMPARE(linesStartingWith(*tool_, busy), busyEnds);
            } else {
                // Only a burst that came late leaves a gap that ends a gathering as usual.
                QVERIFY2(traffic.lateBursts() > lateBefore, "a gathering ended on a steady line");
                qInfo("request %d: a late burst left a gap; its gathering ended as usual", request);
                QVERIFY(outcome != ReplyOutcome::Decoded);
            }
        }
        // What each gathered is shown when it ends: a line of at most what the
        // line brought in that time, not one that grows until the port closes.
        constexpr int kMostBytesShown = 16 * (kEndedWithinMs / 100 + 2);
        static const QRegularExpression hexLine(QStringLiteral("^[0-9A-F]{2}( [0-9A-F]{2})*$"));
        int hexLines = 0;
        for (const QString& line :
             tool_->control<QPlainTextEdit>("txtMonitor")->toPlainText().split(QLatin1Char('\n'))) {
            if (!hexLine.match(line).hasMatch())
                continue;
            ++hexLines;
            QVERIFY2((line.size() + 1) / 3 <= kMostBytesShown, qPrintable(line.left(100)));
        }
        QVERIFY(hexLines >= 3 + 3); // each request and what came for it

        frmMain* window = tool_->window;
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
        frmTrend* trend = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<frmTrend*>(w); t && t->isVisible())
                trend = t;
        QVERIFY(trend);
        trend->findChild<QDoubleSpinBox*>(QStringLiteral("spinInterval"))->setValue(0.5);
        // Every tick's request ends, so the trend samples on (gaps, no readings).
        QTRY_VERIFY_WITH_TIMEOUT(trend->history().size() >= 4, 6 * kEndedWithinMs);
        for (int i = 0; i < trend->history().size(); ++i)
            QVERIFY(!trend->history().at(i).isValue(0));
        qInfo("trend: %d samples, %d ticks skipped while a request was out",
              static_cast<int>(trend->history().size()), trend->sampler().ticksSkipped());
        trend->close();
    }

    // Back on the module's line, which is quiet, once the last bursts are
    // taken (gathered bytes would stand in front of the next reply): a read
    // works at once.
    QVERIFY(waitForQuietLine(10000));
    QVERIFY(!tool_->window->AwaitingReply());
    tool_->click("cmdClosePort");
    QVERIFY(tool_->ports().createLink(kSimPort, sim_->devicePath()));
    QVERIFY(tool_->openPort());
    cleanReadWorks();
}

QTEST_MAIN(TestLineFaults)
#include "tst_linefaults.moc"
