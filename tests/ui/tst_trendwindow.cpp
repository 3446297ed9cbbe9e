// The trend window and its chart, reading from a fake main window: gaps drawn
// as gaps, the legend, the statistics table, pause, clear and the exports.

#include "FakeTrendFeed.h"
#include "RecordingMessageBoxService.h"
#include "SmallFileSystem.h"
#include "TrendChart.h"
#include "frmTrend.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Marks a channel without a value in a sample. NaN equals nothing, itself included, so the tests
// look for it with std::isnan and not with ==.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Indexed by channel, CH1 at 0. CH3 holds a text that is no number, so an answer made of these
// covers both a plain value and a sensor in error.
const std::array<QString, kTrendChannels> kShown = {"25.34", "-5.70", "错误",
                                                    "0.00",  "1.25",  "99.99"};

// Whether any pixel near (x, y) has the colour, give or take anti-aliasing.
bool ColourNear(const QImage& image, int x, int y, const QColor& colour) {
    // Only y is searched, nine rows from -4 to +4, so the caller's x must be exact. y is clamped
    // to the picture but x is not, and x must lie inside the image.
    for (int dy = -4; dy <= 4; ++dy) {
        const QColor c = image.pixelColor(x, std::clamp(y + dy, 0, image.height() - 1));
        // All three components must be within 39 of the wanted colour at the same pixel. A blend
        // of line and background passes only while it is still close to the line.
        if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
            std::abs(c.blue() - colour.blue()) < 40)
            return true;
    }
    return false;
}

} // namespace

// Qt Test calls init() before each test, and before each row of a test with a _data function, and
// cleanup() after it, so no test sees another's window. Most tests drive the window through feed_:
// they wait for its request count to rise, answer or fail that request, then look at the history,
// the chart or the widgets. The gap and lone-reading tests build a TrendHistory by hand and draw
// it on a chart of their own.
class TestTrendWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gapsAreDrawnAsGaps_data();
    void gapsAreDrawnAsGaps();
    void legendMarkerHidesAndShowsItsSeries();
    void windowReadsWhileOpenAndKeepsWhatItRead();
    void statsTableShowsLatestMinMaxMean();
    void intervalPauseAndClear();
    void exportCsvToAFileThatCannotBeWrittenIsShown();
    void exportCancelledWritesNothing();
    void exportPngWritesThePicture();
    void noLineAcrossAnInterruption_data();
    void noLineAcrossAnInterruption();
    void loneReadingIsVisible();
    void zoomKeepsTheReadings();
    void wheelAndDragZoomAndDoubleClickShowsAll();
    void splitViewHasAChartPerShownChannel();
    void exportOnAFullDiskKeepsTheOldFile_data();
    void exportOnAFullDiskKeepsTheOldFile();
    void recordingAppendsEachRowAsItIsRead();

private:
    frmTrend* trend() const { return window_.get(); }
    // Nothing is checked for null, so the table must already hold an item there. Rows 0 to 3 are
    // latest, minimum, maximum and mean; the column is the channel index.
    QString cell(int row, int ch) const {
        return window_->findChild<QTableWidget*>(QStringLiteral("tableStats"))
            ->item(row, ch)
            ->text();
    }

    FakeTrendFeed* feed_ = nullptr; // owned by the window
    RecordingMessageBoxService messages_;
    // Declared after messages_, which is passed to the window, so the window would be destroyed
    // first even without cleanup().
    std::unique_ptr<frmTrend> window_;
};

void TestTrendWindow::init() {
    auto feed = std::make_unique<FakeTrendFeed>();
    // Taken before the move below, which leaves the unique_ptr empty. The tests steer the feed
    // through this pointer.
    feed_ = feed.get();
    // messages_ lives as long as the test object. Without this, a message from an earlier test
    // would upset the checks for exactly one message or none.
    messages_.messages.clear();
    window_ = std::make_unique<frmTrend>(std::move(feed), messages_);
}

void TestTrendWindow::cleanup() {
    // The feed goes with the window, so feed_ dangles from here until the next init() sets it.
    window_.reset();
}

// The second row is the control. It looks at the same seconds and must find the line, which proves
// that an empty result in the first row comes from the gap and not from a probe aimed at the wrong
// place.
void TestTrendWindow::gapsAreDrawnAsGaps_data() {
    QTest::addColumn<bool>("withGap");
    QTest::newRow("samples 20..39 missing") << true;
    QTest::newRow("none missing (the probe sees a line)") << false;
}

void TestTrendWindow::gapsAreDrawnAsGaps() {
    QFETCH(bool, withGap);
    // CH1 steady at 20 for a minute; the other channels have no value.
    TrendHistory history;
    for (int i = 0; i < 60; ++i) {
        TrendSample s;
        s.msecsSinceEpoch = 1'800'000'000'000LL + i * 1000;
        s.values.fill(NaN);
        // With the gap, the last reading before it is at 19 s and the first after it at 40 s.
        s.values[0] = (withGap && i >= 20 && i < 40) ? NaN : 20.0;
        history.append(s);
    }
    TrendChart chart;
    chart.resize(700, 400);
    chart.show();
    // The position of a reading depends on the size of the plot, so the chart is on screen before
    // anything is drawn or measured.
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    const qint64 t0 = history.at(0).msecsSinceEpoch;
    chart.draw(history, history.all(), t0, history.latest().msecsSinceEpoch);
    // Lets pending layout and repaint events run, so that the picture and the positions mapped
    // below belong to the same state.
    QApplication::processEvents();
    const QImage image = chart.grab().toImage();
    const QColor colour = TrendChart::channelColor(0);

    // Turns a time and a value into a pixel through the axes of series 0. The result is used in
    // the image unscaled, so the probe counts on one image pixel per widget unit.
    auto probe = [&](int second) {
        const QPointF p =
            chart.chart()->mapToPosition(QPointF(t0 + second * 1000.0, 20.0), chart.series(0));
        return ColourNear(image, int(std::lround(p.x())), int(std::lround(p.y())), colour);
    };
    // These seconds have readings in both rows of the test and keep three seconds or so away from
    // the gap, so its edges cannot blur the answer.
    for (int second : {3, 10, 17, 43, 50, 57})
        QVERIFY2(probe(second), qPrintable(QString::number(second)));
    // Inside the gap nothing is drawn, not even a line across it.
    for (int second : {21, 25, 30, 35, 38})
        QCOMPARE(probe(second), !withGap);
}

void TestTrendWindow::legendMarkerHidesAndShowsItsSeries() {
    TrendChart& chart = trend()->chart();
    QLineSeries* ch3 = chart.series(2);
    QCOMPARE(ch3->name(), QStringLiteral("CH3"));
    const QList<QLegendMarker*> markers = chart.chart()->legend()->markers(ch3);
    QCOMPARE(markers.size(), 1);
    const QList<QLegendMarker*> all = chart.chart()->legend()->markers();
    // Filtered by visibility, so markers that the legend holds but hides do not count. The cast
    // gives QCOMPARE two values of one type.
    QCOMPARE(int(std::count_if(all.begin(), all.end(),
                               [](const QLegendMarker* m) { return m->isVisible(); })),
             6);

    // Emitting the signal stands in for a mouse click on the legend. The series must have changed
    // by the time emit returns, since no events are processed before the checks.
    emit markers[0]->clicked();
    QVERIFY(!ch3->isVisible());
    // Qt Charts hides a marker together with its series by default, so the chart has to show it
    // again itself.
    QVERIFY(markers[0]->isVisible()); // still there to click it back
    QVERIFY(chart.series(1)->isVisible());
    emit markers[0]->clicked();
    QVERIFY(ch3->isVisible());
}

void TestTrendWindow::windowReadsWhileOpenAndKeepsWhatItRead() {
    QCOMPARE(trend()->windowTitle(), QStringLiteral("趋势图"));
    QCOMPARE(feed_->requests, 0);
    trend()->show();
    QCOMPARE(feed_->requests, 1); // at once
    feed_->answer(kShown);
    // The answer reaches the history before answer() returns; no waiting is needed here or in the
    // other tests that call it.
    QCOMPARE(trend()->history().size(), 1);
    // One reading, joined to nothing: a point, not an empty line.
    QCOMPARE(trend()->chart().points(0).line.size(), 0);
    // A line needs two neighbouring readings. A reading with no neighbour goes to the separate
    // list of lone points, with its value unchanged.
    QCOMPARE(trend()->chart().points(0).lone.size(), 1);
    QCOMPARE(trend()->chart().points(0).lone.at(0).y(), 25.34);

    trend()->close();
    QCOMPARE(trend()->sampler().state(), TrendSampler::State::Stopped);
    // Longer than the default interval of 1 s, so a timer left running after close() would have
    // sent a second request by now.
    QTest::qWait(1200);
    QCOMPARE(feed_->requests, 1);

    trend()->show();
    QCOMPARE(feed_->requests, 2);
    // The closing is kept as a row of its own, which latest() returns, but tickCount() leaves it
    // out: one reading was made, so the count stays 1.
    QCOMPARE(trend()->history().tickCount(), 1);
    QCOMPARE(trend()->history().latest().interruption, TrendBreak::WindowClosed);
}

void TestTrendWindow::statsTableShowsLatestMinMaxMean() {
    // The shortest interval the window offers, to keep the waits for the next requests short.
    trend()->sampler().setIntervalMs(500);
    trend()->show();
    feed_->answer({"20.5", "1.0", "错误", "-3.2", "", "7.0"});
    // An answer needs a request to belong to, so each one is given only after the count shows that
    // the next request went out.
    QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, 2, 3000);
    feed_->answer({"22.0", "2.0", "错误", "-1.0", "", "8.0"});
    QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, 3, 3000);
    feed_->answer({"21.0", "3.0", "错误", "-2.5", "", "9.0"});

    // Rows: 最新, 最小, 最大, 平均; mean one digit finer than the readings.
    const QStringList ch1 = {"21.0", "20.5", "22.0", "21.17"};
    const QStringList ch4 = {"-2.5", "-3.2", "-1.0", "-2.23"};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(cell(row, 0), ch1[row]);
        QCOMPARE(cell(row, 3), ch4[row]);
    }
    // A broken sensor has no statistics; its latest says so.
    QCOMPARE(cell(0, 2), QStringLiteral("错误"));
    QCOMPARE(cell(1, 2), QString());
    QCOMPARE(cell(3, 2), QString());

    // A missed reply: the latest says what happened; the rest stays over the values.
    QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, 4, 3000);
    // The failed reply replaces only the latest row. Minimum and maximum keep the values of the
    // three good readings.
    feed_->finish(ReplyOutcome::NoReply);
    QCOMPARE(cell(0, 0), QStringLiteral("无应答"));
    QCOMPARE(cell(1, 0), QStringLiteral("20.5"));
    QCOMPARE(cell(2, 0), QStringLiteral("22.0"));
    QVERIFY(window_->findChild<QLabel*>(QStringLiteral("lblStatus"))
                ->text()
                .contains(QStringLiteral("无应答")));
}

void TestTrendWindow::intervalPauseAndClear() {
    auto* interval = window_->findChild<QDoubleSpinBox*>(QStringLiteral("spinInterval"));
    QCOMPARE(interval->value(), 1.0);
    QCOMPARE(interval->minimum(), 0.5);
    QCOMPARE(interval->maximum(), 60.0);
    interval->setValue(2.5);
    // The box is in seconds and the sampler in milliseconds: 2.5 becomes 2500.
    QCOMPARE(trend()->sampler().intervalMs(), 2500);

    trend()->show();
    feed_->answer(kShown);
    auto* pause = window_->findChild<QPushButton*>(QStringLiteral("cmdPause"));
    auto* status = window_->findChild<QLabel*>(QStringLiteral("lblStatus"));
    QCOMPARE(pause->text(), QStringLiteral("暂停"));
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pause->text(), QStringLiteral("继续"));
    QVERIFY(status->text().startsWith(QStringLiteral("已暂停")));
    QCOMPARE(trend()->sampler().state(), TrendSampler::State::Paused);
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pause->text(), QStringLiteral("暂停"));
    // One request came from show() and one from resuming, which asks at once and does not wait out
    // the 2.5 s interval.
    QCOMPARE(feed_->requests, 2);

    // Setting the flag tells nobody, so the signal is emitted by hand. The flag comes first, so
    // that a slot asking the feed already sees it closed.
    feed_->open = false;
    emit feed_->portOpenChanged(false);
    QVERIFY(status->text().startsWith(QStringLiteral("串口未打开")));

    // The pause (a row of the history) is no reading: the latest is the one before.
    QCOMPARE(cell(0, 0), QStringLiteral("25.34"));
    // Clearing must reach all three places that hold readings: the history, the table and the
    // points of the chart.
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("cmdClear")), Qt::LeftButton);
    QVERIFY(trend()->history().isEmpty());
    QCOMPARE(cell(0, 0), QString());
    QCOMPARE(trend()->chart().points(0).line.size(), 0);
}

void TestTrendWindow::exportCsvToAFileThatCannotBeWrittenIsShown() {
    trend()->show();
    feed_->answer(kShown);
    QTemporaryDir dir;
    // The folder is never created, so the file cannot be opened for writing whatever rights the
    // user has.
    const QString path = dir.filePath(QStringLiteral("no-such-folder/trend.csv"));
    // Takes the place of the file dialog, which would block the test. The lambda refers to locals
    // of this function while the window lives on until cleanup(), so nothing may export once the
    // function has returned.
    trend()->setSaveFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&) { return path; });
    QVERIFY(!trend()->exportCsv());
    QCOMPARE(messages_.messages.size(), 1);
    QVERIFY(messages_.messages[0].text.contains(path));
    QCOMPARE(messages_.messages[0].icon, MessageBoxService::Icon::Warning);
    QVERIFY(!QFile::exists(path));
}

void TestTrendWindow::exportCancelledWritesNothing() {
    trend()->show();
    feed_->answer(kShown);
    QTemporaryDir dir;
    QString offered;
    // An empty path means that the user cancelled. Both exports must then return false without a
    // message, since cancelling is no error; the suggested name is kept to check its ending for
    // each kind.
    trend()->setSaveFileChooser(
        [&](QWidget*, const QString&, const QString& suggested, const QString&) {
            offered = suggested;
            return QString(); // the user cancelled
        });
    QVERIFY(!trend()->exportCsv());
    QVERIFY(offered.endsWith(QStringLiteral(".csv")));
    QVERIFY(!trend()->exportPng());
    QVERIFY(offered.endsWith(QStringLiteral(".png")));
    QVERIFY(messages_.messages.isEmpty());
}

void TestTrendWindow::exportPngWritesThePicture() {
    trend()->resize(900, 600);
    trend()->show();
    QVERIFY(QTest::qWaitForWindowExposed(trend()));
    feed_->answer(kShown);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.png"));
    {
        // The inner scope closes the file, so its content is on disk and no handle is open when
        // the export replaces it.
        QFile old(path); // a file the user chose to overwrite
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    trend()->setSaveFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&) { return path; });
    QVERIFY(trend()->exportPng());
    QImage picture;
    QVERIFY(picture.load(path, "PNG"));
    // The header, the chart and the table under it.
    const qreal ratio = trend()->chart().devicePixelRatioF();
    QCOMPARE(picture.width(), int(trend()->chart().width() * ratio));
    // Strictly greater, because the header comes on top of the chart and the table.
    QVERIFY(picture.height() >
            (trend()->chart().height() +
             window_->findChild<QTableWidget*>(QStringLiteral("tableStats"))->height()) *
                ratio);
    // The export may leave nothing beside the picture, such as a temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"trend.png"});
    // The reading is in the picture, under the header: CH1's dot where the chart has it.
    TrendChart& chart = trend()->chart();
    // The header height is what remains of the picture. With a ratio of 1, a picture 600 high, a
    // chart of 400 and a table of 150 would leave 50.
    const int header = int(picture.height() / ratio) - chart.height() -
                       window_->findChild<QTableWidget*>(QStringLiteral("tableStats"))->height();
    // Three steps: from time and value to chart coordinates, from there to the scene, and from the
    // scene to the view. The header is then added, because in the picture the chart starts below
    // it.
    const QPointF dot = chart.mapFromScene(chart.chart()->mapToScene(chart.chart()->mapToPosition(
        QPointF(double(trend()->history().at(0).msecsSinceEpoch), 25.34), chart.series(0))));
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QVERIFY(ColourNear(rgb, int(std::lround(dot.x() * ratio)),
                       int(std::lround((dot.y() + header) * ratio)), TrendChart::channelColor(0)));
}

namespace {

// CH1 at 20 for 20 s, then `gap` (how the reading stopped), then CH1 at 30
// for 20 s from 40 s on; the other channels have no value.
TrendHistory TwoRuns(const QString& gap, qint64 t0) {
    // The caller's text picks the case and must match exactly. A text that matches no branch adds
    // no break row, which is how the missed ticks are made.
    TrendHistory h;
    auto reading = [&](int second, double v, bool follows) {
        TrendSample s;
        s.msecsSinceEpoch = t0 + second * 1000LL;
        s.values.fill(NaN);
        s.values[0] = v;
        s.followsPrevious = follows;
        h.append(s);
    };
    for (int i = 0; i < 20; ++i)
        reading(i, 20.0, true);
    // Half a second after the last reading of the first run, at 19 s, so the rows stay in order of
    // time.
    const qint64 stop = t0 + 19'500;
    if (gap == QLatin1String("pause"))
        h.append(BreakSample(stop, TrendBreak::Paused));
    else if (gap == QLatin1String("closed port"))
        h.append(BreakSample(stop, TrendBreak::PortClosed));
    else if (gap == QLatin1String("closed window"))
        h.append(BreakSample(stop, TrendBreak::WindowClosed));
    // After a missed tick the next reading does not follow (the sampler's rule).
    const bool follows = gap == QLatin1String("none (the probe sees a ramp)") ||
                         IsNextTick(t0 + 19'000, t0 + 40'000, 1000, 1000);
    reading(40, 30.0, follows);
    for (int i = 41; i < 60; ++i)
        reading(i, 30.0, true);
    return h;
}

} // namespace

// The texts in the gap column are the ones TwoRuns() compares with. The last row is the control:
// with the runs joined, the probes must find the ramp.
void TestTrendWindow::noLineAcrossAnInterruption_data() {
    QTest::addColumn<QString>("gap");
    QTest::addColumn<bool>("ramp");
    QTest::newRow("pause") << "pause" << false;
    QTest::newRow("closed port") << "closed port" << false;
    QTest::newRow("closed window") << "closed window" << false;
    QTest::newRow("missed ticks") << "missed ticks" << false;
    QTest::newRow("none (the probe sees a ramp)") << "none (the probe sees a ramp)" << true;
}

void TestTrendWindow::noLineAcrossAnInterruption() {
    QFETCH(QString, gap);
    QFETCH(bool, ramp);
    const qint64 t0 = 1'800'000'000'000LL;
    const TrendHistory history = TwoRuns(gap, t0);
    TrendChart chart;
    chart.resize(700, 400);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.draw(history, history.all(), t0, t0 + 59'000);
    // Handed to the chart: two runs and a break between them, or one line.
    const QList<QPointF> points = chart.points(0).line;
    // A break is handed over as one point whose y is NaN. A pause leaves both a break row and a
    // reading that does not follow, yet the line must hold a single break.
    QCOMPARE(int(std::count_if(points.begin(), points.end(),
                               [](const QPointF& p) { return std::isnan(p.y()); })),
             ramp ? 0 : 1);
    QApplication::processEvents();
    const QImage image = chart.grab().toImage();
    const QColor colour = TrendChart::channelColor(0);
    // Unlike the probe for the steady line, this one takes the value too, as a ramp is at a
    // different height each second.
    auto probe = [&](int second, double value) {
        const QPointF p =
            chart.chart()->mapToPosition(QPointF(t0 + second * 1000.0, value), chart.series(0));
        return ColourNear(image, int(std::lround(p.x())), int(std::lround(p.y())), colour);
    };
    QVERIFY(probe(10, 20.0));
    QVERIFY(probe(50, 30.0));
    // Halfway, where a ramp from 20 to 30 would pass.
    QCOMPARE(probe(25, 20.0 + 10.0 * 6 / 21), ramp);
    QCOMPARE(probe(30, 25.0), ramp);
    QCOMPARE(probe(35, 20.0 + 10.0 * 16 / 21), ramp);
}

void TestTrendWindow::loneReadingIsVisible() {
    // Every other reply failed: each reading stands alone, and each is drawn.
    const qint64 t0 = 1'800'000'000'000LL;
    TrendHistory history;
    for (int i = 0; i < 20; ++i) {
        // Even seconds carry 250 + i with one decimal, so 25.0, 25.2 and so on up to 26.8; odd
        // seconds carry a failed reply.
        TrendSample s = i % 2 ? FailedSample(t0 + i * 1000LL, ReplyOutcome::NoReply)
                              : SampleFromReadings(t0 + i * 1000LL, {{Target::PT_T1, 250 + i, 1}});
        // Set on every row, so the readings are kept apart by the failed rows between them and not
        // by this flag.
        s.followsPrevious = true;
        history.append(s);
    }
    TrendChart chart;
    chart.resize(700, 400);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.draw(history, history.all(), t0, t0 + 19'000);
    QCOMPARE(chart.points(0).line.size(), 0);
    QCOMPARE(chart.points(0).lone.size(), 10);
    QApplication::processEvents();
    const QImage image = chart.grab().toImage();
    for (int i = 0; i < 20; i += 2) {
        const QPointF p = chart.chart()->mapToPosition(QPointF(t0 + i * 1000.0, (250 + i) / 10.0),
                                                       chart.series(0));
        QVERIFY2(ColourNear(image, int(std::lround(p.x())), int(std::lround(p.y())),
                            TrendChart::channelColor(0)),
                 qPrintable(QString::number(i)));
    }
}

void TestTrendWindow::zoomKeepsTheReadings() {
    // A day at 1 s; zoomed to ten minutes every reading there is a point as read.
    TrendHistory day(86'400);
    const qint64 t0 = 1'800'000'000'000LL;
    for (int i = 0; i < 86'400; ++i) {
        TrendSample s =
            SampleFromReadings(t0 + i * 1000LL, {{Target::PT_T1, 2500 + (i * 7919) % 97, 2}});
        s.followsPrevious = true;
        day.append(s);
    }
    trend()->resize(640, 620);
    trend()->show();
    QVERIFY(QTest::qWaitForWindowExposed(trend()));
    // The port is closed before the history is loaded, so that no live reading joins it.
    feed_->setOpen(false);
    trend()->loadHistory(day);
    const QList<QPointF> wholeDay = trend()->chart().points(0).line;
    // The whole day is thinned to about two points per pixel column: with 500 columns, fewer than
    // 1004 points for 86,400 readings.
    QVERIFY(wholeDay.size() < 2 * trend()->chart().plotColumns() + 4);

    const qint64 from = t0 + 40'000'000;
    trend()->setTimeView(from, from + 600'000);
    QVERIFY(trend()->isZoomed());
    const QList<QPointF> points = trend()->chart().points(0).line;
    // Ten minutes at 1 s, both ends included, are rows 40,000 to 40,600, which is 601. Rows 39,999
    // and 40,601 are added so that the line runs on to both edges of the plot.
    QCOMPARE(points.size(), 601 + 2); // and the neighbour on either side
    for (const QPointF& p : points) {
        // Recovers the row index from the time of the point, so that the value can be computed
        // again independently of the chart.
        const int i = int((qint64(p.x()) - t0) / 1000);
        QCOMPARE(p.y(), (2500 + (i * 7919) % 97) / 100.0);
    }
    const auto* axis = trend()->chart().timeAxis();
    QCOMPARE(qint64(axis->min()), from);
    QCOMPARE(qint64(axis->max()), from + 600'000);
    // The temperature axis fits what is shown: 25.00 to 25.96.
    QVERIFY(trend()->chart().valueAxis()->min() <= 25.0);
    QVERIFY(trend()->chart().valueAxis()->max() >= 25.96);
    // The values span 0.96 degrees, so an axis of at most 2 shows that it was fitted to them.
    QVERIFY(trend()->chart().valueAxis()->max() - trend()->chart().valueAxis()->min() <= 2.0);
    // The readout names the tick under the cursor and its value.
    QCOMPARE(trend()->chart().readoutAt(from + 300'400),
             QDateTime::fromMSecsSinceEpoch(from + 300'000)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                 QStringLiteral("\nCH1  %1").arg((2500 + (40'300 * 7919) % 97) / 100.0, 0, 'f', 2) +
                 QStringLiteral("\nCH2  --\nCH3  --\nCH4  --\nCH5  --\nCH6  --"));
    trend()->showFullView();
    QVERIFY(!trend()->isZoomed());
    // Compared point by point: going back must give the same thinned line as before the zoom.
    QCOMPARE(trend()->chart().points(0).line, wholeDay);
}

void TestTrendWindow::wheelAndDragZoomAndDoubleClickShowsAll() {
    const qint64 t0 = 1'800'000'000'000LL;
    TrendHistory hour;
    for (int i = 0; i < 3600; ++i) {
        TrendSample s = SampleFromReadings(t0 + i * 1000LL, {{Target::PT_T1, 250, 1}});
        s.followsPrevious = true;
        hour.append(s);
    }
    trend()->resize(640, 620);
    trend()->show();
    QVERIFY(QTest::qWaitForWindowExposed(trend()));
    feed_->setOpen(false);
    trend()->loadHistory(hour);
    TrendChart& chart = trend()->chart();
    QApplication::processEvents();
    const QRectF plot = chart.chart()->plotArea();
    // The centre of the plot in the coordinates of the viewport, which is the widget that receives
    // the mouse and wheel events of a graphics view.
    const QPoint middle = chart.mapFromScene(chart.chart()->mapToScene(plot.center()));

    // A notch of the wheel in: 0.8 of the span, about the cursor.
    QWheelEvent wheel(middle, chart.mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.viewport(), &wheel);
    QVERIFY(trend()->isZoomed());
    auto [from, to] = trend()->shownSpan();
    // 3600 readings span 3599 s, so one notch leaves 2,879,200 ms. The 2 s of slack cover
    // rounding.
    QVERIFY(std::abs(double(to - from) - 0.8 * 3'599'000) < 2000);

    // A drag over a quarter of the plot picks that range.
    const QPoint a = chart.mapFromScene(
        chart.chart()->mapToScene(QPointF(plot.left() + plot.width() / 4, plot.center().y())));
    const QPoint b = chart.mapFromScene(
        chart.chart()->mapToScene(QPointF(plot.left() + plot.width() / 2, plot.center().y())));
    const qint64 spanBefore = to - from;
    QTest::mousePress(chart.viewport(), Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(chart.viewport(), b);
    QTest::mouseRelease(chart.viewport(), Qt::LeftButton, Qt::NoModifier, b);
    std::tie(from, to) = trend()->shownSpan();
    QVERIFY2(std::abs(double(to - from) - spanBefore / 4.0) < spanBefore / 50.0,
             qPrintable(QString::number(to - from)));

    // A right drag by a fifth of the plot pans by a fifth of the view.
    const qint64 fromBeforePan = from;
    const qint64 spanBeforePan = to - from;
    // Dragging to the right pulls earlier times into view, so the start goes down by a fifth of
    // the span, about 144 s. The span itself must not change at all.
    const QPoint c = chart.mapFromScene(
        chart.chart()->mapToScene(QPointF(plot.left() + plot.width() * 0.6, plot.center().y())));
    const QPoint d = chart.mapFromScene(
        chart.chart()->mapToScene(QPointF(plot.left() + plot.width() * 0.8, plot.center().y())));
    QTest::mousePress(chart.viewport(), Qt::RightButton, Qt::NoModifier, c);
    QTest::mouseMove(chart.viewport(), d);
    QTest::mouseRelease(chart.viewport(), Qt::RightButton, Qt::NoModifier, d);
    std::tie(from, to) = trend()->shownSpan();
    QCOMPARE(to - from, spanBeforePan);
    QVERIFY2(std::abs(double(fromBeforePan - from) - spanBeforePan / 5.0) < spanBeforePan / 50.0,
             qPrintable(QString::number(fromBeforePan - from)));

    // Shift and the wheel: the temperature axis, about the cursor.
    const double lowBefore = chart.valueAxis()->min();
    const double highBefore = chart.valueAxis()->max();
    QWheelEvent valueWheel(middle, chart.mapToGlobal(middle), QPoint(), QPoint(0, 120),
                           Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.viewport(), &valueWheel);
    QVERIFY(chart.isValueZoomed());
    QVERIFY(std::abs((chart.valueAxis()->max() - chart.valueAxis()->min()) -
                     0.8 * (highBefore - lowBefore)) < 1e-6);
    QCOMPARE(trend()->shownSpan().first, from); // the time axis stays

    // A double click: everything again, the temperature axis fitted.
    QTest::mouseDClick(chart.viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    QVERIFY(!trend()->isZoomed());
    QVERIFY(!chart.isValueZoomed());
}

void TestTrendWindow::splitViewHasAChartPerShownChannel() {
    trend()->resize(640, 620);
    trend()->show();
    feed_->answer(kShown);
    // Hides CH5 through its legend marker before the split, to show that the split view takes over
    // what was hidden in the common chart.
    emit trend()->chart().chart()->legend()->markers(trend()->chart().series(4)).first()->clicked();
    auto* split = window_->findChild<QCheckBox*>(QStringLiteral("checkSplit"));
    QCOMPARE(split->text(), QStringLiteral("分开显示"));
    split->setChecked(true);
    QVERIFY(!trend()->chart().isVisible());
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        QCOMPARE(trend()->channelChart(ch).isVisible(), ch != 4);
        QVERIFY(trend()->channelChart(ch).holdsChannel(ch));
        // The next channel stands for the others; the modulo compares the last chart with CH1.
        QVERIFY(!trend()->channelChart(ch).holdsChannel((ch + 1) % kTrendChannels));
    }
    QCOMPARE(trend()->channelChart(0).points(0).lone.at(0).y(), 25.34);
    // One time axis for all.
    trend()->setTimeView(trend()->history().at(0).msecsSinceEpoch - 5000,
                         trend()->history().at(0).msecsSinceEpoch + 5000);
    QCOMPARE(trend()->channelChart(0).timeAxis()->min(),
             trend()->channelChart(5).timeAxis()->min());
    split->setChecked(false);
    QVERIFY(trend()->chart().isVisible());
}

void TestTrendWindow::exportOnAFullDiskKeepsTheOldFile_data() {
    QTest::addColumn<bool>("picture");
    QTest::newRow("导出CSV...") << false;
    QTest::newRow("导出图片...") << true;
}

void TestTrendWindow::exportOnAFullDiskKeepsTheOldFile() {
    QFETCH(bool, picture);
    SmallFileSystem fs(64);
    // Where the small file system cannot be mounted, the test is skipped with its reason and does
    // not fail.
    if (!fs.mounted())
        QSKIP(qPrintable(fs.skipReason()));
    const QString path =
        fs.path(picture ? QStringLiteral("trend.png") : QStringLiteral("trend.csv"));
    {
        // Written and closed before the disk is filled, as there would be no room for it
        // afterwards.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write("the old export\n") > 0);
    }
    QVERIFY(fs.fill());
    trend()->resize(640, 620);
    trend()->show();
    feed_->answer(kShown);
    trend()->setSaveFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&) { return path; });
    // Only the export chosen by the row runs, and it must report the failure.
    QVERIFY(!(picture ? trend()->exportPng() : trend()->exportCsv()));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // An export that emptied the old file before writing would lose it here, since the new content
    // has no room. Declared after fs, kept is closed before fs is destroyed.
    QCOMPARE(kept.readAll(), QByteArray("the old export\n"));
    QCOMPARE(messages_.messages.size(), 1);
    QVERIFY(messages_.messages[0].text.contains(path));
    QCOMPARE(messages_.messages[0].icon, MessageBoxService::Icon::Warning);
    // The tooltip must not claim that the export was done (已导出).
    const QString status = window_->findChild<QLabel*>(QStringLiteral("lblStatus"))->toolTip();
    QVERIFY2(!status.contains(QStringLiteral("已导出")), qPrintable(status));
}

void TestTrendWindow::recordingAppendsEachRowAsItIsRead() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    trend()->setSaveFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&) { return path; });
    trend()->show();
    feed_->answer(kShown);
    // The return value is whether recording is on afterwards: true here, false when the same call
    // stops it below.
    QVERIFY(trend()->toggleRecording());
    auto* record = window_->findChild<QPushButton*>(QStringLiteral("cmdRecord"));
    QCOMPARE(record->text(), QStringLiteral("停止记录"));
    QTRY_COMPARE_WITH_TIMEOUT(feed_->requests, 2, 3000);
    feed_->finish(ReplyOutcome::BadCrc);
    // Reads the file afresh each time while the window may still be recording, so a row that is
    // only buffered would be missing. A file that cannot be opened or lacks the byte-order mark
    // gives a list too short for the size checks.
    auto rows = [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        const QByteArray bytes = file.readAll();
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            return QStringList{QStringLiteral("no byte-order mark")};
        return QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    };
    // On disk at once, the header first: what was read before is in the export.
    QStringList lines = rows();
    // The header, the failed reply and an empty string after the final line end. The reading
    // answered before recording began is not among them.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("时间,CH1,CH2,CH3,CH4,CH5,CH6,应答"));
    // Seven commas: one after the time and one after each of the six empty channels. The time
    // varies, so only the end of the row is compared.
    QVERIFY(lines[1].endsWith(QStringLiteral(",,,,,,,校验错误")));
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("cmdPause")), Qt::LeftButton);
    lines = rows();
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[2].endsWith(QStringLiteral(",,,,,,,已暂停")));
    QVERIFY(!trend()->toggleRecording());
    QCOMPARE(record->text(), QStringLiteral("记录到文件..."));
    // Started again on the same file: the rows go on after those there.
    QVERIFY(trend()->toggleRecording());
    // Resuming sends a request at once, which the next line answers.
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("cmdPause")), Qt::LeftButton);
    feed_->answer(kShown);
    lines = rows();
    // The header, the failed reply, the pause, the new reading and the empty end. No second header
    // was written, and resuming adds no row.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[3].contains(QStringLiteral(",25.34,-5.70,错误,0.00,1.25,99.99,")));
}

// Provides a main() with a QApplication, which the widgets need. The .moc file must be included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTrendWindow)
#include "tst_trendwindow.moc"
