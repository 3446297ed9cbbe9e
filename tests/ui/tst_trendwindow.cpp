// The trend window and its chart, reading from a fake main window: gaps drawn
// as gaps, the legend, the statistics table, pause, clear and the exports.

#include "FakeTrendFeed.h"
#include "RecordingMessageBoxService.h"
#include "TrendChart.h"
#include "frmTrend.h"

#include <QChart>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const std::array<QString, kTrendChannels> kShown = {"25.34", "-5.70", "错误",
                                                    "0.00",  "1.25",  "99.99"};

// Whether any pixel near (x, y) has the colour, give or take anti-aliasing.
bool ColourNear(const QImage& image, int x, int y, const QColor& colour) {
    for (int dy = -4; dy <= 4; ++dy) {
        const QColor c = image.pixelColor(x, std::clamp(y + dy, 0, image.height() - 1));
        if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
            std::abs(c.blue() - colour.blue()) < 40)
            return true;
    }
    return false;
}

} // namespace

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

private:
    frmTrend* trend() const { return window_.get(); }
    QString cell(int row, int ch) const {
        return window_->findChild<QTableWidget*>(QStringLiteral("tableStats"))
            ->item(row, ch)
            ->text();
    }

    FakeTrendFeed* feed_ = nullptr; // owned by the window
    RecordingMessageBoxService messages_;
    std::unique_ptr<frmTrend> window_;
};

void TestTrendWindow::init() {
    auto feed = std::make_unique<FakeTrendFeed>();
    feed_ = feed.get();
    messages_.messages.clear();
    window_ = std::make_unique<frmTrend>(std::move(feed), messages_);
}

void TestTrendWindow::cleanup() {
    window_.reset();
}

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
        s.values[0] = (withGap && i >= 20 && i < 40) ? NaN : 20.0;
        history.append(s);
    }
    TrendChart chart;
    chart.resize(700, 400);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    const qint64 t0 = history.at(0).msecsSinceEpoch;
    chart.draw(history, history.all(), t0, history.latest().msecsSinceEpoch);
    QApplication::processEvents();
    const QImage image = chart.grab().toImage();
    const QColor colour = TrendChart::channelColor(0);

    auto probe = [&](int second) {
        const QPointF p =
            chart.chart()->mapToPosition(QPointF(t0 + second * 1000.0, 20.0), chart.series(0));
        return ColourNear(image, int(std::lround(p.x())), int(std::lround(p.y())), colour);
    };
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
    QCOMPARE(int(std::count_if(all.begin(), all.end(),
                               [](const QLegendMarker* m) { return m->isVisible(); })),
             6);

    emit markers[0]->clicked();
    QVERIFY(!ch3->isVisible());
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
    QCOMPARE(trend()->history().size(), 1);
    // One reading, joined to nothing: a point, not an empty line.
    QCOMPARE(trend()->chart().series(0)->count(), 0);
    QCOMPARE(trend()->chart().lonePoints(0)->count(), 1);
    QCOMPARE(trend()->chart().lonePoints(0)->at(0).y(), 25.34);

    trend()->close();
    QCOMPARE(trend()->sampler().state(), TrendSampler::State::Stopped);
    QTest::qWait(1200);
    QCOMPARE(feed_->requests, 1);

    trend()->show();
    QCOMPARE(feed_->requests, 2);
    QCOMPARE(trend()->history().tickCount(), 1);
    QCOMPARE(trend()->history().latest().interruption, TrendBreak::WindowClosed);
}

void TestTrendWindow::statsTableShowsLatestMinMaxMean() {
    trend()->sampler().setIntervalMs(500);
    trend()->show();
    feed_->answer({"20.5", "1.0", "错误", "-3.2", "", "7.0"});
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
    QCOMPARE(feed_->requests, 2);

    feed_->open = false;
    emit feed_->portOpenChanged(false);
    QVERIFY(status->text().startsWith(QStringLiteral("串口未打开")));

    // The latest row is the pause (the port closed before the next reply).
    QCOMPARE(cell(0, 0), QStringLiteral("已暂停"));
    QCOMPARE(cell(1, 0), QStringLiteral("25.34"));
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("cmdClear")), Qt::LeftButton);
    QVERIFY(trend()->history().isEmpty());
    QCOMPARE(cell(0, 0), QString());
    QCOMPARE(trend()->chart().series(0)->count(), 0);
}

void TestTrendWindow::exportCsvToAFileThatCannotBeWrittenIsShown() {
    trend()->show();
    feed_->answer(kShown);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no-such-folder/trend.csv"));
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
    QVERIFY(picture.height() >
            (trend()->chart().height() +
             window_->findChild<QTableWidget*>(QStringLiteral("tableStats"))->height()) *
                ratio);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"trend.png"});
}

QTEST_MAIN(TestTrendWindow)
#include "tst_trendwindow.moc"
