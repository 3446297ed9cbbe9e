// The trend window's reading aids through the real window over a fake main
// window: the readout across new samples, the split view on one time axis,
// broken-sensor marks, round ticks, the keys and the zoom history, the two
// markers and their statistics, typed axis limits and limit lines.

#include "FakeTrendFeed.h"
#include "RecordingMessageBoxService.h"
#include "TrendAxisDialog.h"
#include "TrendChart.h"
#include "TrendCsv.h"
#include "TrendStatsTable.h"
#include "frmTrend.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QValueAxis>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Stands for "no value" in the built samples: values are filled with it first, then the channels a
// test needs are overwritten.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// A whole second, so ticks built on it lie at multiples of 1000 ms and a remainder of (t - kT0)
// shows whether a marker sits on a tick.
constexpr qint64 kT0 = 1'800'000'000'000LL;

// n ticks a second apart, CH1 = f(i), CH2 = 10 + i / 10, the rest without a value.
TrendHistory Ramp(int n, const std::function<double(int)>& ch1) {
    // The history is built without a sampler or a timer, so stamps and values are exact and a test
    // can work out its expectations from the tick number alone.
    TrendHistory h;
    for (int i = 0; i < n; ++i) {
        TrendSample s;
        s.msecsSinceEpoch = kT0 + i * 1000LL;
        s.values.fill(NaN);
        s.values[0] = ch1(i);
        s.values[1] = 10 + i / 10.0;
        // The statistics table writes readings and differences with this many decimals; the marker
        // test expects 'f', 2 for them and one digit more for the mean.
        s.decimals = 2;
        // The first tick has nothing before it to be joined to; the later ones are one unbroken
        // run.
        s.followsPrevious = i > 0;
        h.append(s);
    }
    return h;
}

// Looks through a square of 7 by 7 pixels for the default reach, with less than 40 of difference
// per colour component, because thin lines are blended with the background when painted. Points
// beyond the border fall back to the nearest edge pixel. The image must not be empty, since
// std::clamp needs an upper bound of at least 0.
bool ColourNear(const QImage& image, QPoint at, const QColor& colour, int reach = 3) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p(std::clamp(at.x() + dx, 0, image.width() - 1),
                           std::clamp(at.y() + dy, 0, image.height() - 1));
            const QColor c = image.pixelColor(p);
            if (std::abs(c.red() - colour.red()) < 40 &&
                std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                return true;
        }
    return false;
}

// Where a time and value of a channel lie in the chart's view.
QPoint ViewPoint(TrendChart& chart, qint64 msecs, double value, int ch) {
    // The series decides which pair of axes the value is placed on. The result is in the chart
    // item's coordinates, so it goes through the scene to the view's own pixels, which mouse
    // events on the viewport need.
    const QPointF inChart =
        chart.chart()->mapToPosition(QPointF(double(msecs), value), chart.series(ch));
    return chart.mapFromScene(chart.chart()->mapToScene(inChart));
}

// A step of 1, 2 or 5 times a power of ten.
bool IsRoundStep(double step) {
    // The small addition keeps a power of ten whose logarithm comes out just under a whole number
    // from dropping a decade. For 0.2 the logarithm is about -0.7, the magnitude 0.1 and the
    // factor 2. A step of zero or below gives NaN here and so false.
    const double magnitude = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double factor = step / magnitude;
    return std::abs(factor - 1) < 1e-6 || std::abs(factor - 2) < 1e-6 ||
           std::abs(factor - 5) < 1e-6;
}

} // namespace

// Qt Test calls init() before and cleanup() after every test, and for each data row too, so a test
// starts with a new window and a new feed. Only the message recorder lives on from one test to the
// next.
class TestTrendTools : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readoutStaysAcrossNewSamples();
    void splitViewSharesOneTimeAxisAndKeepsTheSize();
    void splitLegendShowsAHiddenChannelAgain();
    void brokenSensorIsMarked_data();
    void brokenSensorIsMarked();
    void ticksAreRound();
    void keysPanZoomAndStepBack();
    void followLiveKeepsTheNewestAtTheRight();
    void markersGiveDeltasAndStatistics();
    void typedAxisLimitsPerChart();
    void limitLinesMarkTheTable();
    void pictureHeaderNamesIntervalZoneAndHiddenChannels();
    void deviceGoneIsABreakOfItsOwn();
    void markerKeysSetThemInTheMiddle();
    void recordingSaysItAppends();
    void openedRecordIsShownForReview();
    void aFileThatIsNoRecordIsNamed();

private:
    frmTrend* trend() const { return window_.get(); }
    // Puts a fixed history into the visible window. The window gets its size and is exposed first,
    // because pixel positions are worth something only once the layout has settled; the events
    // processed at the end let the loaded curves take their places.
    void showWith(const TrendHistory& history) {
        trend()->resize(640, 620);
        trend()->show();
        QVERIFY(QTest::qWaitForWindowExposed(trend()));
        // Comes before the load for a second reason: closing the port appends a break row to the
        // history, which would otherwise end up behind the last loaded sample.
        feed_->setOpen(false); // nothing read meanwhile
        trend()->loadHistory(history);
        QApplication::processEvents();
    }
    // Rows are those of TrendStatsTable, columns count the channels from 0. The cell must exist,
    // as the item is not checked for null.
    QString cell(int row, int ch) const { return trend()->table().item(row, ch)->text(); }

    // Not owned: the window holds the feed. The pointer is valid from init() until cleanup()
    // destroys the window.
    FakeTrendFeed* feed_ = nullptr;
    // Never emptied between tests. The last test counts its messages from zero, so a test before
    // it that causes one would upset that count. Declared ahead of window_, it is also destroyed
    // after it.
    RecordingMessageBoxService messages_;
    std::unique_ptr<frmTrend> window_;
};

void TestTrendTools::init() {
    auto feed = std::make_unique<FakeTrendFeed>();
    // The address is taken before the move, since the unique_ptr is empty afterwards.
    feed_ = feed.get();
    window_ = std::make_unique<frmTrend>(std::move(feed), messages_);
}

void TestTrendTools::cleanup() {
    // Takes the feed along with the window; feed_ keeps the old address until the next init()
    // replaces it.
    window_.reset();
}

void TestTrendTools::readoutStaysAcrossNewSamples() {
    // The shortest interval the sampler accepts, to keep the waits for real ticks short. It is set
    // before the window is shown, so the ticks after the first request already use it.
    trend()->sampler().setIntervalMs(500);
    trend()->resize(640, 620);
    trend()->show();
    QVERIFY(QTest::qWaitForWindowExposed(trend()));
    // No wait is needed here, as the first request goes out at once and not an interval later. The
    // empty fields are channels without a reading.
    feed_->answer({"20.5", "1.0", "", "", "", ""});
    QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, 2, 3000);
    feed_->answer({"21.5", "2.0", "", "", "", ""});
    TrendChart& chart = trend()->chart();
    QApplication::processEvents();
    // The centre of the plot is given in chart coordinates, while the mouse event below is sent to
    // the viewport in its pixels.
    const QPoint inPlot =
        chart.mapFromScene(chart.chart()->mapToScene(chart.chart()->plotArea().center()));
    QTest::mouseMove(chart.viewport(), inPlot);
    QVERIFY(!chart.readoutText().isEmpty());
    // Each new sample redraws the chart: the readout is there after every one.
    for (int n = 3; n <= 5; ++n) {
        QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, n, 3000);
        // Gives 23.5, 24.5 and 25.5, so the curve changes with every round and the chart has
        // something new to draw.
        feed_->answer({QString::number(20 + n) + ".5", "3.0", "", "", "", ""});
        QVERIFY2(!chart.readoutText().isEmpty(), qPrintable(QString::number(n)));
        QVERIFY(chart.readoutText().contains(QStringLiteral("CH1")));
    }
    // The pointer leaves the plot: it goes.
    QEvent leave(QEvent::Leave);
    // The real pointer does not move, so the event is made by hand. It goes to the viewport and to
    // the view, whichever of the two handles it.
    QApplication::sendEvent(chart.viewport(), &leave);
    QApplication::sendEvent(&chart, &leave);
    QVERIFY(chart.readoutText().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, 6, 3000);
    feed_->answer({"30.0", "3.0", "", "", "", ""});
    // Once the pointer has gone, a new sample must not bring the readout back from a remembered
    // position.
    QVERIFY(chart.readoutText().isEmpty());
}

void TestTrendTools::splitViewSharesOneTimeAxisAndKeepsTheSize() {
    // CH1 runs from 1000 to 1599 and CH2 from 10 to 69.9. Labels of such different widths would
    // push the plots' left edges apart if each chart laid itself out alone.
    showWith(Ramp(600, [](int i) { return 1000 + i; })); // CH1 wide labels, CH2 narrow
    const QSize before = trend()->size();
    auto* split = trend()->findChild<QCheckBox*>(QStringLiteral("checkSplit"));
    // Several rounds, because a window that grows by a few pixels per switch could pass after a
    // single one.
    for (int i = 0; i < 3; ++i) {
        split->setChecked(true);
        QApplication::processEvents();
        split->setChecked(false);
        QApplication::processEvents();
        QCOMPARE(trend()->size(), before);
    }
    split->setChecked(true);
    QApplication::processEvents();
    QCOMPARE(trend()->size(), before);
    // Every shown chart: the same plot edges, the same time at the same x.
    const qint64 at = kT0 + 300'000;
    QList<TrendChart*> shown;
    for (int ch = 0; ch < kTrendChannels; ++ch)
        if (trend()->channelChart(ch).isVisible())
            shown << &trend()->channelChart(ch);
    // Channels without any value get a chart as well: Ramp fills just the first two.
    QCOMPARE(shown.size(), kTrendChannels);
    // Each chart counts x from its own left edge, so positions are compared only after mapping
    // them to the window.
    auto inWindow = [this](TrendChart* c, double x) {
        return c->mapTo(trend(), QPointF(x, 0)).x();
    };
    const QRectF first = shown.first()->plotRect();
    for (TrendChart* c : shown) {
        const QRectF plot = c->plotRect();
        QCOMPARE(inWindow(c, plot.left()), inWindow(shown.first(), first.left()));
        QCOMPARE(inWindow(c, plot.right()), inWindow(shown.first(), first.right()));
        QCOMPARE(inWindow(c, c->xOfTime(at)), inWindow(shown.first(), shown.first()->xOfTime(at)));
        // The name inside the plot, whole: never cut like a rotated title.
        QGraphicsSimpleTextItem* title = c->compactTitle();
        QVERIFY(title);
        // Rounded outwards in the check below, so a title that sticks out by part of a pixel
        // counts as cut.
        const QRectF titleInView = c->mapFromScene(title->sceneBoundingRect()).boundingRect();
        QVERIFY2(c->rect().contains(titleInView.toAlignedRect()), qPrintable(title->text()));
    }
    // One set of time labels: under the lowest chart only.
    for (TrendChart* c : shown)
        QCOMPARE(c->timeAxis()->labelsVisible(), c == shown.last());
}

void TestTrendTools::splitLegendShowsAHiddenChannelAgain() {
    showWith(Ramp(60, [](int i) { return 20 + i / 10.0; }));
    // Emits the legend marker's signal as a click on it would. Series 1 is CH2; it is hidden in
    // the common chart first, and the split view has to take that over.
    emit trend()->chart().chart()->legend()->markers(trend()->chart().series(1)).first()->clicked();
    trend()->setSplit(true);
    QVERIFY(!trend()->channelChart(1).isVisible());
    auto* button = trend()->findChild<QToolButton*>(QStringLiteral("buttonShowCH2"));
    // The button's checked state mirrors the visibility: unchecked while the channel is hidden.
    QVERIFY(button && !button->isChecked());
    button->click();
    QVERIFY(trend()->channelChart(1).isVisible());
    // Showing it from the split view has to reach the common chart too, or the two views would
    // disagree after switching back.
    QVERIFY(trend()->chart().isChannelShown(1));
}

void TestTrendTools::brokenSensorIsMarked_data() {
    QTest::addColumn<bool>("split");
    QTest::newRow("chart of all six") << false;
    QTest::newRow("split view") << true;
}

void TestTrendTools::brokenSensorIsMarked() {
    QFETCH(bool, split);
    // CH3 reads 50 for 20 s, then its sensor breaks for 10 s, then nothing but broken.
    TrendHistory h;
    for (int i = 0; i < 30; ++i) {
        TrendSample s;
        s.msecsSinceEpoch = kT0 + i * 1000LL;
        s.values.fill(NaN);
        // CH1 keeps its reading throughout, so the time axis covers the broken stretch as well.
        s.values[0] = 20;
        if (i < 20)
            s.values[2] = 50;
        else
            s.brokenMask = 1u << 2;
        s.followsPrevious = i > 0;
        h.append(s);
    }
    showWith(h);
    trend()->setSplit(split);
    QApplication::processEvents();
    TrendChart& chart = split ? trend()->channelChart(2) : trend()->chart();
    const TrendSeriesPoints& points = chart.points(2);
    // One mark for each of the ticks 20 to 29. Their samples hold no value for CH3, so the marks
    // take their height from the last reading, 50.
    QCOMPARE(points.broken.size(), 10);
    QCOMPARE(qint64(points.broken.first().x()), kT0 + 20'000);
    QCOMPARE(points.broken.first().y(), 50.0); // on the line where it broke off
    // A cross is painted there in CH3's colour.
    const QImage image = chart.grab().toImage();
    // Tick 25 lies in the middle of the marks, away from the end of the line. The grabbed image
    // counts device pixels, hence the factor: at a ratio of 2 the point (100, 80) is found at
    // (200, 160).
    const QPoint cross = ViewPoint(chart, kT0 + 25'000, 50.0, 2) * image.devicePixelRatio();
    QVERIFY(ColourNear(image, cross, TrendChart::channelColor(2)));
    // Named where the user looks: the tool tip and the readout.
    const QString named =
        split ? chart.compactTitle()->toolTip() : chart.chart()->legend()->toolTip();
    QVERIFY2(named.contains(QStringLiteral("CH3")), qPrintable(named));
    if (split)
        QVERIFY(trend()
                    ->findChild<QToolButton*>(QStringLiteral("buttonShowCH3"))
                    ->toolTip()
                    .contains(QStringLiteral("CH3")));
    // Not on the plot itself, where it would cover the readout.
    QCOMPARE(chart.toolTip(), QString());
    QVERIFY(chart.readoutAt(kT0 + 25'000).contains(QStringLiteral("CH3  错误")));
}

void TestTrendTools::ticksAreRound() {
    // One hour of ticks with values from 20.00 to 20.96, which leaves the axes to find round steps
    // for a range that is not round.
    showWith(Ramp(3600, [](int i) { return 20 + (i % 97) / 100.0; }));
    TrendChart& chart = trend()->chart();
    // Run for the full view and for a zoomed one. A category's end value is the time of its tick,
    // so the labels give back the tick positions; two of them are needed to get a step.
    auto checkTimeAxis = [&] {
        const QStringList labels = chart.timeAxis()->categoriesLabels();
        QVERIFY(labels.size() >= 2);
        QList<qint64> ticks;
        for (const QString& label : labels) {
            QCOMPARE(label.size(), labels.first().size()); // one length
            ticks << qint64(chart.timeAxis()->endValue(label));
        }
        const qint64 step = ticks[1] - ticks[0];
        const QList<qint64> allowed = {1000,    2000,    5000,     10000,    15000,   30000,
                                       60000,   120000,  300000,   600000,   900000,  1800000,
                                       3600000, 7200000, 10800000, 21600000, 43200000};
        QVERIFY2(allowed.contains(step), qPrintable(QString::number(step)));
        // Seconds, hence the factor of 1000 below. Five and a half hours east of UTC, an hourly
        // tick must fall on a full local hour, which is a half hour in UTC.
        const int offset = QDateTime::fromMSecsSinceEpoch(ticks[0]).offsetFromUtc();
        for (qint64 t : ticks)
            QCOMPARE((t + offset * 1000LL) % step, 0LL); // whole steps of local time
    };
    checkTimeAxis();
    // Starts at an odd 123.456 s, so ticks counted from the left edge of the view would fail the
    // check.
    trend()->setTimeView(kT0 + 123'456, kT0 + 123'456 + 47'000);
    checkTimeAxis();
    // After a value zoom the ends are where the zoom put them, the ticks still round.
    chart.setValueRange(20.13, 20.91);
    QVERIFY(IsRoundStep(chart.valueAxis()->tickInterval()));
    // With the anchor at 0 the ticks are multiples of the step. Anchored at the lower end, a step
    // of 0.2 would give 20.13, 20.33 and so on.
    QCOMPARE(chart.valueAxis()->tickAnchor(), 0.0);
}

void TestTrendTools::keysPanZoomAndStepBack() {
    // The newest sample lies at 3599 s, which is where the view after End has to stop.
    showWith(Ramp(3600, [](int i) { return 20 + i / 100.0; }));
    trend()->setFocus();
    trend()->setTimeView(kT0 + 1'000'000, kT0 + 2'000'000);
    // Right on the chart (the key goes on to the window): a tenth of the view later.
    QTest::keyClick(&trend()->chart(), Qt::Key_Right);
    QCOMPARE(trend()->shownSpan(), std::make_pair(kT0 + 1'100'000, kT0 + 2'100'000));
    // +: 0.8 of the span about its middle; -: back out.
    QTest::keyClick(trend(), Qt::Key_Plus);
    // The span of 1000 s shrinks to 800 s about the middle at 1600 s, giving 1200 to 2000 s. Minus
    // divides by 0.8 again and restores the view exactly.
    QCOMPARE(trend()->shownSpan(), std::make_pair(kT0 + 1'200'000, kT0 + 2'000'000));
    QTest::keyClick(trend(), Qt::Key_Minus);
    QCOMPARE(trend()->shownSpan(), std::make_pair(kT0 + 1'100'000, kT0 + 2'100'000));
    // Home and End: the same width at the first and the newest sample.
    QTest::keyClick(trend(), Qt::Key_Home);
    QCOMPARE(trend()->shownSpan(), std::make_pair(kT0, kT0 + 1'000'000));
    QTest::keyClick(trend(), Qt::Key_End);
    // 3599 s less the width of 1000 s.
    QCOMPARE(trend()->shownSpan(), std::make_pair(kT0 + 2'599'000, kT0 + 3'599'000));
    // Shift with +: the value axis, the time stays.
    TrendChart& chart = trend()->chart();
    const double spanBefore = chart.valueAxis()->max() - chart.valueAxis()->min();
    QTest::keyClick(trend(), Qt::Key_Plus, Qt::ShiftModifier);
    QCOMPARE(trend()->shownSpan(), std::make_pair(kT0 + 2'599'000, kT0 + 3'599'000));
    // Compared with a tolerance, as the limits are doubles and the product need not be exact.
    QVERIFY(std::abs((chart.valueAxis()->max() - chart.valueAxis()->min()) - 0.8 * spanBefore) <
            1e-9);
    // Backspace: back through every view, to the whole run.
    const std::pair<qint64, qint64> expected[] = {{kT0, kT0 + 1'000'000},
                                                  {kT0 + 1'100'000, kT0 + 2'100'000},
                                                  {kT0 + 1'200'000, kT0 + 2'000'000},
                                                  {kT0 + 1'100'000, kT0 + 2'100'000},
                                                  {kT0 + 1'000'000, kT0 + 2'000'000}};
    // The views come back newest first. The first Backspace already leaves End's view for Home's:
    // the value zoom made in between is not a step of its own here.
    for (const auto& view : expected) {
        QTest::keyClick(trend(), Qt::Key_Backspace);
        QCOMPARE(trend()->shownSpan(), view);
    }
    // Undoes the setTimeView() at the start, which counts as a step like the keys do.
    QTest::keyClick(trend(), Qt::Key_Backspace);
    QVERIFY(!trend()->isZoomed());
}

void TestTrendTools::followLiveKeepsTheNewestAtTheRight() {
    trend()->sampler().setIntervalMs(500);
    trend()->resize(640, 620);
    trend()->show();
    for (int n = 1; n <= 3; ++n) {
        QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, n, 3000);
        feed_->answer({"20.0", "", "", "", "", ""});
    }
    const qint64 first = trend()->history().at(0).msecsSinceEpoch;
    // The view is 10.2 s wide and ends 200 ms after the first sample, before the newest one.
    // Following therefore has to move it, and the width to be kept is easy to recognise.
    trend()->setTimeView(first - 10'000, first + 200);
    trend()->setFocus();
    QTest::keyClick(trend(), Qt::Key_F);
    QVERIFY(trend()->isFollowingLive());
    for (int n = 4; n <= 5; ++n) {
        QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, n, 3000);
        feed_->answer({"21.0", "", "", "", "", ""});
        const auto [from, to] = trend()->shownSpan();
        QVERIFY(trend()->isZoomed());
        // The right edge is the stamp of the newest sample itself, with no margin after it.
        QCOMPARE(to, trend()->history().latest().msecsSinceEpoch);
        QCOMPARE(to - from, 10'200LL);
    }
    // A pan of the user's own ends it.
    QTest::keyClick(trend(), Qt::Key_Left);
    QVERIFY(!trend()->isFollowingLive());
}

void TestTrendTools::markersGiveDeltasAndStatistics() {
    // Scatters the values between 20.0 and 22.2. Neighbouring ticks differ by 1.4 or 0.9, so a
    // reading taken one tick off shows up in the table.
    auto ch1 = [](int i) { return 20 + ((i * 37) % 23) / 10.0; };
    showWith(Ramp(120, ch1));
    TrendChart& chart = trend()->chart();
    // Ctrl+clicks near 30.4 s and 80.7 s: the markers snap to the ticks at 30 s and 81 s.
    const QPoint a = ViewPoint(chart, kT0 + 30'400, 21, 0);
    const QPoint b = ViewPoint(chart, kT0 + 80'700, 21, 0);
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, Qt::ControlModifier, a);
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, Qt::ControlModifier, b);
    QVERIFY(trend()->marker(0) && trend()->marker(1));
    const qint64 ta = *trend()->marker(0);
    const qint64 tb = *trend()->marker(1);
    // A tick of leeway, because the click is rounded to a whole pixel and may snap to a neighbour.
    // The remainder check below still demands a real tick.
    QVERIFY2(std::abs(ta - (kT0 + 30'000)) <= 1000, qPrintable(QString::number(ta - kT0)));
    QVERIFY2(std::abs(tb - (kT0 + 81'000)) <= 1000, qPrintable(QString::number(tb - kT0)));
    QCOMPARE((ta - kT0) % 1000, 0LL);
    // Later expectations use the ticks the markers really landed on, not the ones aimed at, so
    // that leeway does no harm.
    const int ia = int((ta - kT0) / 1000);
    const int ib = int((tb - kT0) / 1000);
    // Computed here: both readings, the difference, and min / max / mean from A to B.
    double low = 1e9, high = -1e9, sum = 0;
    // Both marked ticks belong to the range, which is why the mean divides by ib - ia + 1: from 30
    // to 81 these are 52 readings.
    for (int i = ia; i <= ib; ++i) {
        low = std::min(low, ch1(i));
        high = std::max(high, ch1(i));
        sum += ch1(i);
    }
    const double mean = sum / (ib - ia + 1);
    QCOMPARE(cell(TrendStatsTable::AtA, 0), QString::number(ch1(ia), 'f', 2));
    QCOMPARE(cell(TrendStatsTable::AtB, 0), QString::number(ch1(ib), 'f', 2));
    QCOMPARE(cell(TrendStatsTable::Delta, 0), QString::number(ch1(ib) - ch1(ia), 'f', 2));
    // CH2 climbs 0.1 per tick, so 51 ticks make 5.10.
    QCOMPARE(cell(TrendStatsTable::Delta, 1), QString::number((ib - ia) / 10.0, 'f', 2));
    QCOMPARE(cell(TrendStatsTable::Minimum, 0), QString::number(low, 'f', 2));
    QCOMPARE(cell(TrendStatsTable::Maximum, 0), QString::number(high, 'f', 2));
    QCOMPARE(cell(TrendStatsTable::Mean, 0), QString::number(mean, 'f', 3));
    const QString deltaRow = trend()->table().verticalHeaderItem(TrendStatsTable::Delta)->text();
    // The time between the markers stands in the row's header, in seconds with three decimals.
    QVERIFY2(deltaRow.contains(QString::number((tb - ta) / 1000.0, 'f', 3)), qPrintable(deltaRow));
    // Copied with the table.
    QApplication::clipboard()->clear();
    trend()->table().copyToClipboard();
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QVERIFY(lines.size() >= 8);
    QVERIFY(lines[0].contains(QStringLiteral("CH1 (℃)")));
    // The first tab-separated field is the row's header, which makes field 1 CH1. With no such
    // row, value(0) is an empty string and the comparison fails without reading out of range.
    const QStringList deltaLine = lines.filter(QStringLiteral("B-A")).value(0).split('\t');
    QCOMPARE(deltaLine.value(1), QString::number(ch1(ib) - ch1(ia), 'f', 2));
    // A third click moves the nearer marker; Esc clears them and the rows go.
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      ViewPoint(chart, kT0 + 90'000, 21, 0));
    // 90 s is nearer to B at about 81 s than to A at about 30 s, so A stays where it was.
    QCOMPARE(*trend()->marker(0), ta);
    QVERIFY(*trend()->marker(1) != tb);
    trend()->setFocus();
    QTest::keyClick(trend(), Qt::Key_Escape);
    QVERIFY(!trend()->marker(0));
    QVERIFY(trend()->table().isRowHidden(TrendStatsTable::Delta));
}

void TestTrendTools::typedAxisLimitsPerChart() {
    showWith(Ramp(60, [](int i) { return 20 + i / 10.0; }));
    // Through the dialog: CH1's chart of the split view from 0 to 100, CH2's 自动.
    trend()->setSplit(true);
    QApplication::processEvents();
    // The call returns while the dialog is still open, so its fields can be filled in and accept()
    // called in place of the OK button.
    QWidget* dialog = trend()->editAxes();
    auto* automatic = dialog->findChild<QCheckBox*>(QStringLiteral("checkAuto0"));
    QVERIFY(automatic && automatic->isChecked());
    automatic->setChecked(false);
    // The number in these object names counts from 0, so 0 is CH1's chart in the split view.
    dialog->findChild<QDoubleSpinBox*>(QStringLiteral("spinLow0"))->setValue(0);
    dialog->findChild<QDoubleSpinBox*>(QStringLiteral("spinHigh0"))->setValue(100);
    static_cast<QDialog*>(dialog)->accept();
    QCOMPARE(trend()->channelChart(0).valueAxis()->min(), 0.0);
    QCOMPARE(trend()->channelChart(0).valueAxis()->max(), 100.0);
    QVERIFY(trend()->channelChart(1).valueAxis()->max() < 20); // fitted to 10..15.9
    // A zoom and a double click: back to the typed limits, not a fit.
    trend()->channelChart(0).setValueRange(30, 40);
    // The full view of a chart with typed limits means those limits; the zoom to 30 to 40 must not
    // replace them.
    trend()->showFullView();
    QCOMPARE(trend()->channelChart(0).valueAxis()->min(), 0.0);
    QCOMPARE(trend()->channelChart(0).valueAxis()->max(), 100.0);
    // High below low: refused with a message, the dialog stays.
    QWidget* again = trend()->editAxes();
    again->findChild<QDoubleSpinBox*>(QStringLiteral("spinLow0"))->setValue(50);
    again->findChild<QDoubleSpinBox*>(QStringLiteral("spinHigh0"))->setValue(40);
    static_cast<QDialog*>(again)->accept();
    // accept() was called, yet the dialog must still be open: it checks the pair 50 and 40 before
    // it closes.
    QVERIFY(again->isVisible());
    QVERIFY(!again->findChild<QLabel*>(QStringLiteral("lblProblem"))->isHidden());
    static_cast<QDialog*>(again)->reject();
    // Neither the refused pair nor the cancelled dialog has touched the limits in use.
    QCOMPARE(trend()->channelChart(0).valueAxis()->max(), 100.0);
    // 自动 again: fitted to what is shown.
    trend()->setValueLimits(0, std::nullopt);
    // CH1 ends at 25.9, so a fitted axis stays below 30, while the typed limit of 100 would not.
    QVERIFY(trend()->channelChart(0).valueAxis()->max() < 30);
}

void TestTrendTools::limitLinesMarkTheTable() {
    trend()->show();
    QWidget* dialog = trend()->editAxes();
    // These names count the channels from 1, unlike the table's columns: editLineHigh1 belongs to
    // column 0.
    dialog->findChild<QLineEdit*>(QStringLiteral("editLineHigh1"))->setText(QStringLiteral("25"));
    dialog->findChild<QLineEdit*>(QStringLiteral("editLineLow2"))->setText(QStringLiteral("-6"));
    static_cast<QDialog*>(dialog)->accept();
    feed_->answer({"25.34", "-5.70", "", "", "", ""});
    // CH1 above its high line, CH2 inside (-5.70 > -6): only CH1 is marked.
    QVERIFY(trend()->table().isBeyondLimit(TrendStatsTable::Latest, 0));
    // With a single sample the maximum is that same 25.34, so it is marked along with the latest
    // value.
    QVERIFY(trend()->table().isBeyondLimit(TrendStatsTable::Maximum, 0));
    QVERIFY(!trend()->table().isBeyondLimit(TrendStatsTable::Latest, 1));
    // Typed text that is no number: said, nothing taken.
    QWidget* bad = trend()->editAxes();
    bad->findChild<QLineEdit*>(QStringLiteral("editLineLow1"))->setText(QStringLiteral("abc"));
    static_cast<QDialog*>(bad)->accept();
    QVERIFY(bad->isVisible());
    static_cast<QDialog*>(bad)->reject();
}

void TestTrendTools::pictureHeaderNamesIntervalZoneAndHiddenChannels() {
    trend()->show();
    feed_->answer({"25.34", "", "", "", "", ""});
    // Series 4 is CH5, the channel the header must then list as not shown.
    emit trend()->chart().chart()->legend()->markers(trend()->chart().series(4)).first()->clicked();
    const QStringList header = trend()->pictureHeader();
    const QString all = header.join(QLatin1Char('\n'));
    // The sampler's default of 1000 ms, written in seconds with one decimal.
    QVERIFY2(all.contains(QStringLiteral("间隔 1.0 秒")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("未显示 CH5")), qPrintable(all));
    // Taken from the machine, so the check holds in any time zone. Only sign and hours are
    // compared: 19800 s gives UTC+05, whatever minutes may follow.
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    const QString zone = QStringLiteral("UTC%1%2")
                             .arg(offset < 0 ? '-' : '+')
                             .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'));
    QVERIFY2(all.contains(zone), qPrintable(all));
}

void TestTrendTools::deviceGoneIsABreakOfItsOwn() {
    trend()->show();
    feed_->answer({"25.34", "", "", "", "", ""});
    // The port goes away by itself here, while setOpen(false) further down is the user's doing.
    // The history has to keep the two reasons apart.
    feed_->losePort();
    QCOMPARE(trend()->history().latest().interruption, TrendBreak::PortLost);
    // The reason ends the row in the record file, followed by the CR and LF that close each line.
    QVERIFY(TrendCsvRow(trend()->history().latest()).endsWith("串口已断开\r\n"));
    feed_->setOpen(true);
    // Reading has to be running again before the second close, so that this one leaves a break of
    // its own.
    QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, 2, 3000);
    feed_->answer({"25.34", "", "", "", "", ""});
    feed_->setOpen(false); // the user closes it
    QCOMPARE(trend()->history().latest().interruption, TrendBreak::PortClosed);
}

void TestTrendTools::markerKeysSetThemInTheMiddle() {
    showWith(Ramp(100, [](int i) { return 20 + i / 10.0; }));
    // The middle of the view is expected below only because no plot has the pointer over it;
    // wherever the pointer happened to be could otherwise matter.
    QCursor::setPos(trend()->mapToGlobal(QPoint(-50, -50))); // off every plot
    trend()->setTimeView(kT0 + 10'000, kT0 + 30'400);
    trend()->setFocus();
    QTest::keyClick(trend(), Qt::Key_A);
    QCOMPARE(*trend()->marker(0), kT0 + 20'000); // 20.2 s, snapped to the tick at 20 s
    trend()->setTimeView(kT0 + 50'000, kT0 + 70'000);
    QTest::keyClick(trend(), Qt::Key_B);
    // The middle of 50 and 70 s is a tick already, so nothing is left to snap.
    QCOMPARE(*trend()->marker(1), kT0 + 60'000);
    // CH1 reads 22.00 at 20 s and 26.00 at 60 s.
    QCOMPARE(trend()->table().item(TrendStatsTable::Delta, 0)->text(), QStringLiteral("4.00"));
    QVERIFY(trend()
                ->table()
                .verticalHeaderItem(TrendStatsTable::Delta)
                ->text()
                .contains(QStringLiteral("40.000")));
}

void TestTrendTools::recordingSaysItAppends() {
    QTemporaryDir dir;
    QString caption;
    // Takes the place of the file dialog, which would wait for a user, and notes the caption it
    // was asked to show.
    trend()->setSaveFileChooser(
        [&](QWidget*, const QString& asked, const QString&, const QString&) {
            caption = asked;
            return dir.filePath(QStringLiteral("log.csv"));
        });
    QVERIFY(trend()->toggleRecording());
    QVERIFY2(caption.contains(QStringLiteral("追加")), qPrintable(caption));
    // Ends the recording while the temporary directory still exists; the window itself lives on
    // until cleanup().
    trend()->toggleRecording();
}

void TestTrendTools::openedRecordIsShownForReview() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("line.csv"));
    {
        // The block closes the file, so its contents are on disk before the window reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two stations take turns, 40 ms apart, with two rows each. Read as one series, the values
        // would jump between 25 and 30.
        file.write("time,station,CH1,CH2,CH3,CH4,CH5,CH6\n"
                   "2027-01-15T08:00:00.000Z,1,25.3,1.0,1.0,1.0,1.0,1.0\n"
                   "2027-01-15T08:00:00.040Z,2,30.1,1.0,1.0,1.0,1.0,1.0\n"
                   "2027-01-15T08:00:01.000Z,1,25.4,1.0,1.0,1.0,1.0,1.0\n"
                   "2027-01-15T08:00:01.040Z,2,30.2,1.0,1.0,1.0,1.0,1.0\n");
    }
    trend()->show();
    const int requests = feed_->requests;
    trend()->setOpenFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
    QTest::mouseClick(trend()->findChild<QPushButton*>(QStringLiteral("cmdOpen")), Qt::LeftButton);
    // Turns null by itself when the window is deleted, which the last check waits for.
    QPointer<frmTrend> review;
    // A click returns nothing, so the new window is looked for among the top-level ones;
    // isReview() tells it from the live window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<frmTrend*>(w); t && t->isReview())
            review = t;
    QVERIFY(review);
    QCOMPARE(review->windowTitle(), QStringLiteral("趋势图 - line.csv"));
    QCOMPARE(review->sampler().state(), TrendSampler::State::Stopped);
    QVERIFY(review->findChild<QPushButton*>(QStringLiteral("cmdPause"))->isHidden());
    QVERIFY(review->findChild<QPushButton*>(QStringLiteral("cmdRecord"))->isHidden());
    // A station picker: the first station, then the second.
    auto* station = review->findChild<QComboBox*>(QStringLiteral("comboStation"));
    QVERIFY(!station->isHidden());
    QCOMPARE(station->count(), 2);
    // The rows of the first station alone, not all four of the file.
    QCOMPARE(review->history().size(), 2);
    QCOMPARE(review->history().latest().values[0], 25.4);
    station->setCurrentIndex(1);
    QCOMPARE(review->history().latest().values[0], 30.2);
    // One decimal, as the file has it, and not padded to two.
    QCOMPARE(review->table().item(TrendStatsTable::Latest, 0)->text(), QStringLiteral("30.2"));
    // The live window went on as it was: nothing asked for the review.
    QCOMPARE(feed_->requests, requests);
    review->close();
    // The deletion may take a turn of the event loop after close(), hence the retrying check.
    QTRY_VERIFY(!review); // deleted once closed
}

void TestTrendTools::aFileThatIsNoRecordIsNamed() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("module.ini"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Readable text, but without the header and columns of a record, so opening the file
        // succeeds and reading it as a trend does not.
        file.write("[Module]\nstation=7\n");
    }
    trend()->setOpenFileChooser([&](QWidget*, const QString&, const QString&) { return path; });
    // No window comes of it: the caller gets null and the user a message with the path.
    QCOMPARE(trend()->openRecordFile(), nullptr);
    QCOMPARE(messages_.messages.size(), 1);
    QVERIFY(messages_.messages[0].text.contains(path));
    trend()->setOpenFileChooser(
        [&](QWidget*, const QString&, const QString&) { return dir.filePath("missing.csv"); });
    QCOMPARE(trend()->openRecordFile(), nullptr);
    // A file that cannot be opened at all is reported as well, by a second message and not in
    // silence.
    QCOMPARE(messages_.messages.size(), 2);
}

// Builds a full application with widget support, which windows, clipboard and mouse events need;
// the sampler's own tests do without a GUI.
QTEST_MAIN(TestTrendTools)
#include "tst_trendtools.moc"
