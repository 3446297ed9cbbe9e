// The trend's reading: when it asks, what it skips, and which replies become
// samples. The main window is played by a fake feed; the interval is real time.

#include "FakeTrendFeed.h"
#include "TrendSampler.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

namespace {

const std::array<QString, kTrendChannels> kShown = {"25.34", "-5.70", "错误",
                                                    "0.00",  "1.25",  "99.99"};

} // namespace

class TestTrendSampler : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void asksAtOnceWhenStartedAndKeepsTheDecodedFields();
    void readsAtItsInterval();
    void skipsTicksWhileAReplyIsAwaited();
    void failedReplyIsAGapOnAllSixChannels_data();
    void failedReplyIsAGapOnAllSixChannels();
    void repliesToOtherRequestsAreNoSamples();
    void closedPortPausesAndOpeningResumes();
    void closingThePortLeavesABreak();
    void pauseAndResume();
    void pausedWhileAReplyIsOutKeepsNoReadingOfIt();
    void stopEndsTheTicks();
    void intervalIsClamped_data();
    void intervalIsClamped();

private:
    std::unique_ptr<FakeTrendFeed> feed_;
    std::unique_ptr<TrendHistory> history_;
    std::unique_ptr<TrendSampler> sampler_;
};

void TestTrendSampler::init() {
    feed_ = std::make_unique<FakeTrendFeed>();
    history_ = std::make_unique<TrendHistory>();
    sampler_ = std::make_unique<TrendSampler>(*feed_, *history_);
}

void TestTrendSampler::cleanup() {
    sampler_.reset();
    history_.reset();
    feed_.reset();
}

void TestTrendSampler::asksAtOnceWhenStartedAndKeepsTheDecodedFields() {
    QCOMPARE(sampler_->state(), TrendSampler::State::Stopped);
    QCOMPARE(sampler_->intervalMs(), 1000);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    sampler_->start();
    QCOMPARE(sampler_->state(), TrendSampler::State::Reading);
    QCOMPARE(feed_->requests, 1);
    QVERIFY(history_->isEmpty());

    QSignalSpy added(sampler_.get(), &TrendSampler::sampleAdded);
    feed_->answer(kShown);
    QCOMPARE(added.size(), 1);
    QCOMPARE(history_->size(), 1);
    const TrendSample& s = history_->latest();
    QCOMPARE(s.outcome, ReplyOutcome::Decoded);
    QCOMPARE(s.values[0], 25.34);
    QCOMPARE(s.values[1], -5.7);
    QVERIFY(!s.isValue(2) && s.isBroken(2));
    QCOMPARE(s.values[3], 0.0);
    QCOMPARE(s.values[5], 99.99);
    // Stamped when it asked.
    QVERIFY(s.msecsSinceEpoch >= before && s.msecsSinceEpoch <= before + 200);
}

void TestTrendSampler::readsAtItsInterval() {
    sampler_->setIntervalMs(500);
    // Every request answered at once.
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [this] {
        if (feed_->awaiting)
            feed_->answer(kShown);
    });
    answerer.start(20);
    sampler_->start();
    QTRY_VERIFY_WITH_TIMEOUT(history_->size() >= 4, 5000);
    // The ticks keep to the 0.5 s grid (a late wake-up on a busy machine
    // moves one stamp, not the ones after it), and most steps are one interval.
    int single = 0;
    for (int i = 1; i < history_->size(); ++i) {
        const qint64 step = history_->at(i).msecsSinceEpoch - history_->at(i - 1).msecsSinceEpoch;
        const qint64 intervals = (step + 250) / 500;
        QVERIFY2(intervals >= 1 && std::abs(step - intervals * 500) <= 200,
                 qPrintable(QString::number(step)));
        single += intervals == 1 ? 1 : 0;
        // A line joins only the tick right after the one before.
        QCOMPARE(history_->at(i).followsPrevious, intervals == 1);
    }
    QVERIFY(2 * single >= history_->size() - 1);
}

void TestTrendSampler::skipsTicksWhileAReplyIsAwaited() {
    sampler_->setIntervalMs(500);
    sampler_->start();
    QCOMPARE(feed_->requests, 1);
    // The reply does not come for three intervals: those ticks ask nothing.
    QTRY_COMPARE_WITH_TIMEOUT(sampler_->ticksSkipped(), 3, 3000);
    QCOMPARE(feed_->requests, 1);
    feed_->finish(ReplyOutcome::NoReply);
    QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, 2, 2000);

    // A request of the user's is out: the tick waits for it as well.
    feed_->answer(kShown);
    feed_->userRequest();
    const int skipped = sampler_->ticksSkipped();
    QTRY_COMPARE_WITH_TIMEOUT(sampler_->ticksSkipped(), skipped + 1, 2000);
    QCOMPARE(feed_->requests, 2);
}

void TestTrendSampler::failedReplyIsAGapOnAllSixChannels_data() {
    QTest::addColumn<ReplyOutcome>("outcome");
    QTest::newRow("no reply") << ReplyOutcome::NoReply;
    QTest::newRow("exception") << ReplyOutcome::Exception;
    QTest::newRow("mismatch") << ReplyOutcome::Mismatch;
    QTest::newRow("bad CRC") << ReplyOutcome::BadCrc;
    QTest::newRow("fragment") << ReplyOutcome::Fragment;
}

void TestTrendSampler::failedReplyIsAGapOnAllSixChannels() {
    QFETCH(ReplyOutcome, outcome);
    feed_->setReadings(kShown); // what the last decoded reply held
    sampler_->start();
    feed_->finish(outcome);
    QCOMPARE(history_->size(), 1);
    const TrendSample& s = history_->latest();
    QCOMPARE(s.outcome, outcome);
    for (int ch = 0; ch < kTrendChannels; ++ch)
        QVERIFY2(!s.isValue(ch) && !s.isBroken(ch), qPrintable(QString::number(ch)));
}

void TestTrendSampler::repliesToOtherRequestsAreNoSamples() {
    sampler_->setIntervalMs(60000); // only the first tick asks
    sampler_->start();
    QCOMPARE(feed_->requests, 1);
    // The user pressed "CH1读取" before the reply came: the reply is decoded
    // under that request, so it is no reading of the trend's.
    feed_->finish(ReplyOutcome::Decoded, rkCh1);
    QVERIFY(history_->isEmpty());
    QVERIFY(!sampler_->requestPending());
    // Later replies, to requests the user sent, neither.
    feed_->setReadings(kShown);
    feed_->finish(ReplyOutcome::Decoded, rkAllChannels);
    feed_->finish(ReplyOutcome::Decoded, rkDeviceTemp);
    feed_->finish(ReplyOutcome::NoReply, rkAllChannels);
    QVERIFY(history_->isEmpty());
}

void TestTrendSampler::closedPortPausesAndOpeningResumes() {
    feed_->open = false;
    QSignalSpy changed(sampler_.get(), &TrendSampler::stateChanged);
    sampler_->setIntervalMs(500);
    sampler_->start();
    QCOMPARE(sampler_->state(), TrendSampler::State::PortClosed);
    QTest::qWait(1200);
    QCOMPARE(feed_->requests, 0);
    QCOMPARE(sampler_->ticksSkipped(), 0);

    feed_->setOpen(true);
    QCOMPARE(sampler_->state(), TrendSampler::State::Reading);
    QCOMPARE(feed_->requests, 1); // at once, not an interval later
    QVERIFY(changed.size() >= 2);

    // Closed while a reply is awaited: nothing comes of that request.
    feed_->setOpen(false);
    QVERIFY(!sampler_->requestPending());
    QTest::qWait(1200);
    QCOMPARE(feed_->requests, 1);
    QVERIFY(history_->isEmpty());
}

void TestTrendSampler::closingThePortLeavesABreak() {
    sampler_->setIntervalMs(500);
    sampler_->start();
    feed_->answer(kShown);
    QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, 2, 3000);
    feed_->setOpen(false);
    QCOMPARE(history_->size(), 2);
    QCOMPARE(history_->latest().interruption, TrendBreak::PortClosed);
    feed_->setOpen(true);
    feed_->answer(kShown);
    QCOMPARE(history_->tickCount(), 2);
    QVERIFY(!history_->latest().followsPrevious);
}

void TestTrendSampler::pauseAndResume() {
    sampler_->setIntervalMs(500);
    sampler_->start();
    feed_->answer(kShown);
    sampler_->setPaused(true);
    QCOMPARE(sampler_->state(), TrendSampler::State::Paused);
    // The pause is a row of its own.
    QCOMPARE(history_->size(), 2);
    QCOMPARE(history_->latest().interruption, TrendBreak::Paused);
    QTest::qWait(1200);
    QCOMPARE(feed_->requests, 1);
    sampler_->setPaused(false);
    QCOMPARE(feed_->requests, 2);
    QCOMPARE(sampler_->state(), TrendSampler::State::Reading);
    feed_->answer(kShown);
    QCOMPARE(history_->tickCount(), 2);
    QVERIFY(!history_->latest().followsPrevious);
}

void TestTrendSampler::pausedWhileAReplyIsOutKeepsNoReadingOfIt() {
    sampler_->setIntervalMs(500);
    sampler_->start();
    feed_->answer(kShown);
    QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, 2, 3000);
    sampler_->setPaused(true);
    feed_->answer(kShown); // asked before the pause, answered after it
    QCOMPARE(history_->size(), 2);
    QVERIFY(history_->latest().isBreak());
}

void TestTrendSampler::stopEndsTheTicks() {
    sampler_->setIntervalMs(500);
    sampler_->start();
    feed_->answer(kShown);
    sampler_->stop();
    QCOMPARE(sampler_->state(), TrendSampler::State::Stopped);
    QTest::qWait(1200);
    QCOMPARE(feed_->requests, 1);
    sampler_->start();
    QCOMPARE(feed_->requests, 2);
    // Kept across the stop, which is a row of its own.
    QCOMPARE(history_->tickCount(), 1);
    QCOMPARE(history_->latest().interruption, TrendBreak::WindowClosed);
}

void TestTrendSampler::intervalIsClamped_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("expected");
    QTest::newRow("below") << 100 << 500;
    QTest::newRow("lowest") << 500 << 500;
    QTest::newRow("within") << 2500 << 2500;
    QTest::newRow("highest") << 60000 << 60000;
    QTest::newRow("above") << 600000 << 60000;
}

void TestTrendSampler::intervalIsClamped() {
    QFETCH(int, asked);
    QFETCH(int, expected);
    sampler_->setIntervalMs(asked);
    QCOMPARE(sampler_->intervalMs(), expected);
}

QTEST_GUILESS_MAIN(TestTrendSampler)
#include "tst_trendsampler.moc"
