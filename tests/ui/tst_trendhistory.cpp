// The trend's data: the bounded ring of samples, its ranges and statistics,
// the points handed to the chart (runs, lone readings, decimation to pixel
// columns), the samples made from the decoder's readings, and the CSV export.

#include "TrendCsv.h"
#include "TrendDecimation.h"
#include "TrendHistory.h"
#include "TrendSampler.h"

#include <QtTest>
#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(TemperatureReading)

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A decoded sample at t ms whose six channels all read v (NaN: no value),
// the tick after the one before it.
TrendSample Sample(qint64 t, double v, uint8_t decimals = 1) {
    TrendSample s;
    s.msecsSinceEpoch = t;
    s.values.fill(v);
    s.decimals = decimals;
    s.followsPrevious = true;
    return s;
}

TemperatureReading Reading(int ch, int32_t raw, uint8_t decimals, bool broken = false) {
    return {static_cast<Target>(static_cast<int>(Target::PT_T1) + ch), raw, decimals, broken};
}

// The points as text: a line's values with "|" where it breaks.
QString LineText(const QList<QPointF>& points) {
    QStringList out;
    for (const QPointF& p : points)
        out << (std::isnan(p.y()) ? QStringLiteral("|") : QString::number(p.y()));
    return out.join(QLatin1Char(' '));
}

// One channel's series of values at 1 s steps from t = 0.
TrendHistory HistoryOf(const QVector<double>& values, int capacity = 1000) {
    TrendHistory h(capacity);
    for (int i = 0; i < values.size(); ++i)
        h.append(Sample(i * 1000LL, values[i]));
    return h;
}

} // namespace

class TestTrendHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void keepsAtMostItsCapacityAndDropsTheOldest();
    void defaultCapacityHoldsADayAtTheShortestInterval();
    void rangeBetween_data();
    void rangeBetween();
    void timeStampsNeverGoBack();
    void statsOverARange_data();
    void statsOverARange();
    void statsAfterTheRingWrapped();
    void failedCountFollowsTheRingAndClear();

    void fullResolutionKeepsEverySampleAndMarksGaps();
    void runsBreakAtEveryInterruption_data();
    void runsBreakAtEveryInterruption();
    void nextTickIsWithinOneAndAHalfIntervals_data();
    void nextTickIsWithinOneAndAHalfIntervals();
    void breakAndFirstSampleFollowNothing();
    void decimationKeepsEachColumnsMinAndMax();
    void decimatedColumnWithoutValueIsAGap();
    void decimatedLoneReadingsStayVisible();
    void loneNeighboursBeyondADecimatedRange();
    void decimationOfADayStaysNearThePixelWidth();

    void sampleFromReadings_data();
    void sampleFromReadings();
    void csvRows();
};

void TestTrendHistory::initTestCase() {
    // A zone without daylight saving: CSV time stamps are local, with their offset.
    qputenv("TZ", "Asia/Shanghai");
}

void TestTrendHistory::keepsAtMostItsCapacityAndDropsTheOldest() {
    TrendHistory h(5);
    for (int i = 0; i < 8; ++i)
        h.append(Sample(i * 1000LL, i));
    QCOMPARE(h.size(), 5);
    // 0, 1 and 2 were dropped; 3..7 are kept in order.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(h.at(i).msecsSinceEpoch, (i + 3) * 1000LL);
        QCOMPARE(h.at(i).values[0], double(i + 3));
    }
    QCOMPARE(h.latest().values[0], 7.0);
    h.clear();
    QVERIFY(h.isEmpty());
    h.append(Sample(9000, 9));
    QCOMPARE(h.size(), 1);
    QCOMPARE(h.at(0).values[0], 9.0);
}

void TestTrendHistory::defaultCapacityHoldsADayAtTheShortestInterval() {
    TrendHistory h;
    QVERIFY(h.capacity() >= 24 * 3600 * 2); // 0.5 s ticks
    // The ring is allocated once: a sample is small, a day some ten megabytes.
    QVERIFY(sizeof(TrendSample) <= 64);
}

void TestTrendHistory::rangeBetween_data() {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Samples at 0, 1000, ..., 9000 ms.
    QTest::newRow("all") << qint64(0) << qint64(9000) << 0 << 10;
    QTest::newRow("ends inclusive") << qint64(2000) << qint64(4000) << 2 << 5;
    QTest::newRow("between samples") << qint64(2500) << qint64(4500) << 3 << 5;
    QTest::newRow("before all") << qint64(-5000) << qint64(-1) << 0 << 0;
    QTest::newRow("after all") << qint64(9001) << qint64(20000) << 10 << 10;
    QTest::newRow("reaching past both ends") << qint64(-5000) << qint64(50000) << 0 << 10;
    QTest::newRow("one sample") << qint64(7000) << qint64(7000) << 7 << 8;
    QTest::newRow("reversed") << qint64(5000) << qint64(1000) << 0 << 0;
}

void TestTrendHistory::rangeBetween() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, first);
    QFETCH(int, last);
    // Capacity 10 over 13 samples: the ring has wrapped; 0..9000 ms are kept.
    TrendHistory h(10);
    for (int i = -3; i < 10; ++i)
        h.append(Sample(i * 1000LL, i));
    const TrendRange r = h.rangeBetween(from, to);
    if (first == last) {
        QVERIFY(r.isEmpty());
        return;
    }
    QCOMPARE(r.first, first);
    QCOMPARE(r.last, last);
}

void TestTrendHistory::timeStampsNeverGoBack() {
    TrendHistory h;
    h.append(Sample(5000, 1));
    h.append(Sample(3000, 2)); // the clock was set back
    h.append(Sample(6000, 3));
    QCOMPARE(h.at(1).msecsSinceEpoch, qint64(5000));
    QCOMPARE(h.rangeBetween(5000, 5000).size(), 2);
    QCOMPARE(h.rangeBetween(5500, 7000).first, 2);
}

void TestTrendHistory::statsOverARange_data() {
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("latest"); // NaN: the last sample is a gap

    const QVector<double> v = {20.5, NaN, 22.0, 19.5, NaN, 25.0, 21.0};
    QTest::newRow("all") << v << 0 << 7 << 5 << 19.5 << 25.0 << (108.0 / 5) << 21.0;
    QTest::newRow("middle, ends on a gap") << v << 1 << 5 << 2 << 19.5 << 22.0 << 20.75 << NaN;
    QTest::newRow("one value") << v << 5 << 6 << 1 << 25.0 << 25.0 << 25.0 << 25.0;
    QTest::newRow("gaps only") << v << 4 << 5 << 0 << 0.0 << 0.0 << 0.0 << NaN;
    QTest::newRow("negative values") << QVector<double>{-5.7, -12.25, -0.01} << 0 << 3 << 3
                                     << -12.25 << -0.01 << (-17.96 / 3) << -0.01;
}

void TestTrendHistory::statsOverARange() {
    QFETCH(QVector<double>, values);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, count);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, mean);
    QFETCH(double, latest);
    const TrendHistory h = HistoryOf(values);
    const TrendChannelStats s = h.stats(3, {first, last});
    QCOMPARE(s.count, count);
    QVERIFY(s.latest);
    QCOMPARE(s.latest, &h.at(last - 1));
    QCOMPARE(s.latest->isValue(3), !std::isnan(latest));
    if (!std::isnan(latest))
        QCOMPARE(s.latest->values[3], latest);
    if (count == 0)
        return;
    QCOMPARE(s.minimum, minimum);
    QCOMPARE(s.maximum, maximum);
    QVERIFY2(std::abs(s.mean - mean) < 1e-9, qPrintable(QString::number(s.mean, 'g', 17)));
}

void TestTrendHistory::statsAfterTheRingWrapped() {
    // Capacity 4 over 1, 9, 2, 8, 3, 7: kept 2, 8, 3, 7.
    const TrendHistory h = HistoryOf({1, 9, 2, 8, 3, 7}, 4);
    const TrendChannelStats s = h.stats(0, h.all());
    QCOMPARE(s.count, 4);
    QCOMPARE(s.minimum, 2.0);
    QCOMPARE(s.maximum, 8.0);
    QCOMPARE(s.mean, 5.0);
    QCOMPARE(s.latest->values[0], 7.0);
    QVERIFY(h.stats(0, {}).latest == nullptr);
}

void TestTrendHistory::failedCountFollowsTheRingAndClear() {
    using O = ReplyOutcome;
    // Capacity 4; after each append the kept outcomes (D decoded, F any other) are
    //  D | DF | DFF | DFFD | FFDF | FDFD | DFDF | FDFF | DFFD | FFDD
    const QList<O> outcomes = {O::Decoded, O::NoReply,  O::BadCrc,   O::Decoded, O::Exception,
                               O::Decoded, O::EchoOnly, O::Fragment, O::Decoded, O::Decoded};
    const QList<int> expected = {0, 1, 2, 2, 3, 2, 2, 3, 2, 2};
    TrendHistory h(4);
    for (int i = 0; i < outcomes.size(); ++i) {
        TrendSample s = Sample(i * 1000LL, NaN);
        s.outcome = outcomes[i];
        h.append(s);
        QVERIFY2(h.failedCount() == expected[i],
                 qPrintable(QStringLiteral("after append %1: %2").arg(i + 1).arg(h.failedCount())));
    }
    h.clear();
    QCOMPARE(h.failedCount(), 0);
    // After a clear the ring's old slots hold failures still; filling it again
    // must not take them off the count.
    for (int i = 0; i < 6; ++i) {
        TrendSample s = Sample(20000 + i * 1000LL, 1);
        s.outcome = i == 4 ? O::Mismatch : O::Decoded;
        h.append(s);
    }
    QCOMPARE(h.failedCount(), 1); // kept: D D F D
}

void TestTrendHistory::fullResolutionKeepsEverySampleAndMarksGaps() {
    // 20 samples on 100 columns: no decimation.
    QVector<double> v(20);
    for (int i = 0; i < v.size(); ++i)
        v[i] = i;
    v[5] = v[13] = v[14] = NaN;
    const TrendHistory h = HistoryOf(v);
    const TrendSeriesPoints points = PointsForColumns(h, 0, h.all(), 0, 19000, 100);
    QCOMPARE(LineText(points.line),
             QStringLiteral("0 1 2 3 4 | 6 7 8 9 10 11 12 | 15 16 17 18 19"));
    QVERIFY(points.lone.isEmpty());
    // Each value where it was read.
    for (const QPointF& p : points.line)
        if (!std::isnan(p.y()))
            QCOMPARE(p.x(), p.y() * 1000);
}

void TestTrendHistory::runsBreakAtEveryInterruption_data() {
    // One token a tick, 1 s apart: a number is a reading that follows the tick
    // before, "~n" one after a missed tick, "x" a tick without a reply, "b" a
    // broken sensor, "P", "C", "W" a pause, a closed port, a closed window.
    QTest::addColumn<QString>("ticks");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("lone");
    QTest::newRow("one run") << "1 2 3 4"
                             << "1 2 3 4"
                             << "";
    QTest::newRow("pause") << "1 2 P 3 4"
                           << "1 2 | 3 4"
                           << "";
    QTest::newRow("closed port") << "1 2 C 3 4"
                                 << "1 2 | 3 4"
                                 << "";
    QTest::newRow("reopened window") << "1 2 W 3 4"
                                     << "1 2 | 3 4"
                                     << "";
    QTest::newRow("missed tick") << "1 2 ~3 4"
                                 << "1 2 | 3 4"
                                 << "";
    QTest::newRow("failed reply") << "1 2 x 3 4"
                                  << "1 2 | 3 4"
                                  << "";
    QTest::newRow("broken sensor") << "1 2 b 3 4"
                                   << "1 2 | 3 4"
                                   << "";
    QTest::newRow("lone between failures") << "x 1 x 2 x"
                                           << ""
                                           << "1 2";
    QTest::newRow("lone after a pause") << "1 2 P 3 x 4 5"
                                        << "1 2 | 4 5"
                                        << "3";
    QTest::newRow("lone at either end") << "1 x 2 3 x 4"
                                        << "2 3"
                                        << "1 4";
    QTest::newRow("run of a lone after a missed tick") << "1 2 ~3 P 4"
                                                       << "1 2"
                                                       << "3 4";
}

void TestTrendHistory::runsBreakAtEveryInterruption() {
    QFETCH(QString, ticks);
    QFETCH(QString, line);
    QFETCH(QString, lone);
    TrendHistory h;
    qint64 t = 0;
    for (const QString& token : ticks.split(QLatin1Char(' '))) {
        t += 1000;
        const QMap<QString, TrendBreak> breaks = {{"P", TrendBreak::Paused},
                                                  {"C", TrendBreak::PortClosed},
                                                  {"W", TrendBreak::WindowClosed}};
        if (breaks.contains(token)) {
            h.append(BreakSample(t, breaks[token]));
        } else if (token == QLatin1String("x")) {
            TrendSample s = FailedSample(t, ReplyOutcome::NoReply);
            s.followsPrevious = true;
            h.append(s);
        } else if (token == QLatin1String("b")) {
            TrendSample s = SampleFromReadings(t, {Reading(0, 0, 1, true)});
            s.followsPrevious = true;
            h.append(s);
        } else {
            TrendSample s = Sample(t, QString(token).remove(QLatin1Char('~')).toDouble());
            s.followsPrevious = !token.startsWith(QLatin1Char('~'));
            h.append(s);
        }
    }
    const TrendSeriesPoints points = PointsForColumns(h, 0, h.all(), 0, t, 1000);
    QCOMPARE(LineText(points.line), line);
    QCOMPARE(LineText(points.lone), lone);
}

void TestTrendHistory::nextTickIsWithinOneAndAHalfIntervals_data() {
    QTest::addColumn<qint64>("step");
    QTest::addColumn<int>("previousInterval");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("next");
    QTest::newRow("on time") << qint64(1000) << 1000 << 1000 << true;
    QTest::newRow("late by half") << qint64(1500) << 1000 << 1000 << true;
    QTest::newRow("a tick skipped") << qint64(2000) << 1000 << 1000 << false;
    QTest::newRow("a 30 s pause at 1 s") << qint64(30000) << 1000 << 1000 << false;
    QTest::newRow("0.5 s, one skipped") << qint64(1000) << 500 << 500 << false;
    QTest::newRow("interval raised to 60 s") << qint64(60000) << 1000 << 60000 << true;
    QTest::newRow("interval cut from 60 s") << qint64(30500) << 60000 << 500 << true;
}

void TestTrendHistory::nextTickIsWithinOneAndAHalfIntervals() {
    QFETCH(qint64, step);
    QFETCH(int, previousInterval);
    QFETCH(int, interval);
    QFETCH(bool, next);
    QCOMPARE(IsNextTick(5000, 5000 + step, previousInterval, interval), next);
}

void TestTrendHistory::breakAndFirstSampleFollowNothing() {
    TrendHistory h(3);
    h.append(Sample(1000, 1));
    QVERIFY(!h.at(0).followsPrevious);
    h.append(Sample(2000, 2));
    QVERIFY(h.at(1).followsPrevious);
    h.append(BreakSample(2500, TrendBreak::Paused));
    h.append(Sample(3000, 3));
    QVERIFY(!h.latest().followsPrevious);
    QCOMPARE(h.breakCount(), 1);
    QCOMPARE(h.tickCount(), 2); // the ring of 3 dropped the first
    // The oldest kept follows nothing once the one before it is dropped.
    QVERIFY(!h.at(0).followsPrevious);
    h.append(Sample(4000, 4));
    QCOMPARE(h.breakCount(), 1);
    h.append(Sample(5000, 5));
    QCOMPARE(h.breakCount(), 0);
    QCOMPARE(h.failedCount(), 0);
}

void TestTrendHistory::decimationKeepsEachColumnsMinAndMax() {
    // 1000 samples on 10 columns (100 a column); a spike and a dip inside.
    QVector<double> v(1000);
    for (int i = 0; i < v.size(); ++i)
        v[i] = 20 + std::sin(i / 37.0);
    v[517] = 99;
    v[731] = -99;
    const TrendHistory h = HistoryOf(v);
    const qint64 to = 999'999; // columns of exactly 100 s
    const QList<QPointF> points = PointsForColumns(h, 0, h.all(), 0, to, 10).line;
    QVERIFY(points.size() <= 22); // and the run's first and last reading
    QCOMPARE(points.first(), QPointF(0, v[0]));
    QCOMPARE(points.last(), QPointF(999'000, v[999]));
    for (int c = 0; c < 10; ++c) {
        // The column's extremes, found here by brute force.
        const auto begin = v.begin() + c * 100;
        const double lo = *std::min_element(begin, begin + 100);
        const double hi = *std::max_element(begin, begin + 100);
        QVector<double> inColumn;
        for (const QPointF& p : points)
            if (p.x() >= c * 100'000.0 && p.x() < (c + 1) * 100'000.0)
                inColumn.append(p.y());
        QVERIFY(inColumn.size() == 2 || ((c == 0 || c == 9) && inColumn.size() == 3));
        QCOMPARE(*std::min_element(inColumn.begin(), inColumn.end()), lo);
        QCOMPARE(*std::max_element(inColumn.begin(), inColumn.end()), hi);
    }
    for (int i = 1; i < points.size(); ++i)
        QVERIFY(points[i].x() >= points[i - 1].x());
    // The spike stands where it was read.
    const auto spike =
        std::find_if(points.begin(), points.end(), [](const QPointF& p) { return p.y() == 99; });
    QVERIFY(spike != points.end());
    QCOMPARE(spike->x(), 517'000.0);
}

void TestTrendHistory::decimatedColumnWithoutValueIsAGap() {
    // 400 samples on 4 columns; column 2 (samples 200..299) holds no value,
    // column 1 one missing sample among its values, which breaks the run there.
    QVector<double> v(400, 25.0);
    for (int i = 200; i < 300; ++i)
        v[i] = NaN;
    v[150] = NaN;
    const TrendHistory h = HistoryOf(v);
    const TrendSeriesPoints points = PointsForColumns(h, 0, h.all(), 0, 399'999, 4);
    QList<qint64> gaps;
    for (const QPointF& p : points.line) {
        if (std::isnan(p.y()))
            gaps.append(qint64(p.x()));
        else
            QCOMPARE(p.y(), 25.0);
    }
    // Breaks at 151 s (after the missing sample) and at 300 s; nothing drawn inside.
    QCOMPARE(gaps, (QList<qint64>{151'000, 300'000}));
    for (const QPointF& p : points.line)
        QVERIFY(std::isnan(p.y()) || p.x() < 200'000 || p.x() >= 300'000);
    QVERIFY(points.lone.isEmpty());
}

void TestTrendHistory::decimatedLoneReadingsStayVisible() {
    // A day at 1 s with every other reply failing: each reading stands alone.
    TrendHistory h(86'400);
    for (int i = 0; i < 86'400; ++i) {
        TrendSample s = i % 2 ? FailedSample(i * 1000LL, ReplyOutcome::NoReply)
                              : Sample(i * 1000LL, 20 + (i % 1000) * 0.001);
        s.followsPrevious = true;
        h.append(s);
    }
    const TrendSeriesPoints points = PointsForColumns(h, 0, h.all(), 0, 86'399'000, 1000);
    QVERIFY(points.line.isEmpty());
    // At most two a column, and every column has its lowest and highest.
    QVERIFY2(points.lone.size() <= 2000 && points.lone.size() >= 1000,
             qPrintable(QString::number(points.lone.size())));
    double lowest = 99;
    double highest = 0;
    for (const QPointF& p : points.lone) {
        lowest = std::min(lowest, p.y());
        highest = std::max(highest, p.y());
    }
    QCOMPARE(lowest, 20.0);
    QCOMPARE(highest, 20.998);
}

void TestTrendHistory::loneNeighboursBeyondADecimatedRange() {
    // Readings of 5 at 1 s and of 7 at 999 s, alone (a missed tick on either
    // side); 20 from 2 to 998 s. Shown: 2..998 s, decimated to 10 columns.
    TrendHistory h;
    for (int i = 0; i <= 1000; ++i) {
        TrendSample s = Sample(i * 1000LL, i == 1 ? 5 : i == 999 ? 7 : 20);
        s.followsPrevious = i != 2 && i != 999 && i != 1000;
        if (i == 0 || i == 1000)
            s = FailedSample(i * 1000LL, ReplyOutcome::NoReply);
        h.append(s);
    }
    const TrendSeriesPoints points =
        PointsForColumns(h, 0, h.rangeBetween(2000, 998'000), 2000, 998'000, 10);
    // The neighbours beyond either edge are points of their own.
    QCOMPARE(LineText(points.lone), QStringLiteral("5 7"));
    QCOMPARE(points.line.first(), QPointF(2000, 20));
    QCOMPARE(points.line.last(), QPointF(998'000, 20));
}

void TestTrendHistory::decimationOfADayStaysNearThePixelWidth() {
    TrendHistory h(86'400);
    for (int i = 0; i < 86'400; ++i)
        h.append(Sample(i * 1000LL, (i % 600 == 0) ? NaN : 20 + (i % 97) * 0.01));
    const QList<QPointF> points = PointsForColumns(h, 2, h.all(), 0, 86'399'000, 1000).line;
    // Two points a column, and a break for each missing sample.
    // A break inside a column splits it: the two parts give their extremes
    // each, and each run its first and last reading.
    QVERIFY2(points.size() <= 2000 + 5 * 144, qPrintable(QString::number(points.size())));
    QVERIFY(points.size() >= 1000);
    const auto gaps = std::count_if(points.begin(), points.end(),
                                    [](const QPointF& p) { return std::isnan(p.y()); });
    QCOMPARE(int(gaps), 143); // samples 600, 1200, ...; the one at 0 starts nothing
}

void TestTrendHistory::sampleFromReadings_data() {
    QTest::addColumn<QVector<TemperatureReading>>("readings");
    QTest::addColumn<QVector<double>>("values"); // NaN: no value
    QTest::addColumn<int>("brokenMask");
    QTest::addColumn<int>("decimals");

    QTest::newRow("0.01 degree")
        << QVector<TemperatureReading>{Reading(0, 2534, 2),  Reading(1, -570, 2),
                                       Reading(2, 30000, 2), Reading(3, -20480, 2, true),
                                       Reading(4, -150, 2),  Reading(5, 123450, 2)}
        << QVector<double>{25.34, -5.7, 300, NaN, -1.5, 1234.5} << 0b001000 << 2;
    QTest::newRow("0.1 degree")
        << QVector<TemperatureReading>{Reading(0, 253, 1), Reading(1, -57, 1), Reading(2, 3000, 1),
                                       Reading(3, 0, 1),   Reading(4, -5, 1),  Reading(5, 250, 1)}
        << QVector<double>{25.3, -5.7, 300, 0, -0.5, 25} << 0 << 1;
    QTest::newRow("two broken, two not carried")
        << QVector<TemperatureReading>{Reading(0, -2048, 1, true), Reading(2, 215, 1),
                                       Reading(3, -2048, 1, true), Reading(5, 225, 1)}
        << QVector<double>{NaN, NaN, 21.5, NaN, NaN, 22.5} << 0b001001 << 1;
    QTest::newRow("the module's own temperature is no channel")
        << QVector<TemperatureReading>{{Target::DeviceTemp, 250, 1, false}, Reading(1, 251, 1)}
        << QVector<double>{NaN, 25.1, NaN, NaN, NaN, NaN} << 0 << 1;
}

void TestTrendHistory::sampleFromReadings() {
    QFETCH(QVector<TemperatureReading>, readings);
    QFETCH(QVector<double>, values);
    QFETCH(int, brokenMask);
    QFETCH(int, decimals);
    const TrendSample s = SampleFromReadings(1234, readings);
    QCOMPARE(s.msecsSinceEpoch, qint64(1234));
    QCOMPARE(s.outcome, ReplyOutcome::Decoded);
    QCOMPARE(int(s.brokenMask), brokenMask);
    QCOMPARE(int(s.decimals), decimals);
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        QCOMPARE(s.isValue(ch), !std::isnan(values[ch]));
        if (s.isValue(ch))
            QCOMPARE(s.values[size_t(ch)], values[ch]);
    }
    const TrendSample failed = FailedSample(99, ReplyOutcome::BadCrc);
    for (int ch = 0; ch < kTrendChannels; ++ch)
        QVERIFY(!failed.isValue(ch) && !failed.isBroken(ch));
}

void TestTrendHistory::csvRows() {
    TrendHistory h;
    // 2026-12-31 10:00:00.250 UTC is 18:00:00.250 in Shanghai (UTC+8).
    const qint64 t0 = 1798711200250LL;
    h.append(SampleFromReadings(t0, {Reading(0, 2534, 2), Reading(1, -570, 2), Reading(2, 30000, 2),
                                     Reading(3, -20480, 2, true), Reading(4, -150, 2),
                                     Reading(5, 123450, 2)}));
    h.append(FailedSample(t0 + 500, ReplyOutcome::NoReply));
    h.append(SampleFromReadings(t0 + 1000,
                                {Reading(0, 253, 1), Reading(1, -57, 1), Reading(2, 3000, 1),
                                 Reading(3, -2048, 1, true), Reading(4, 0, 1), Reading(5, -5, 1)}));
    h.append(FailedSample(t0 + 1500, ReplyOutcome::Exception));
    h.append(BreakSample(t0 + 1700, TrendBreak::Paused));
    h.append(BreakSample(t0 + 1800, TrendBreak::PortClosed));
    h.append(BreakSample(t0 + 1900, TrendBreak::WindowClosed));

    QByteArray written;
    QCOMPARE(WriteTrendCsv(h,
                           [&](const QByteArray& chunk) {
                               written += chunk;
                               return true;
                           }),
             7);
    const QByteArray expected = "\xEF\xBB\xBF"
                                "时间,CH1,CH2,CH3,CH4,CH5,CH6,应答\r\n"
                                "2026-12-31T18:00:00.250+08:00,25.34,-5.70,300.00,错误,-1.50,"
                                "1234.50,\r\n"
                                "2026-12-31T18:00:00.750+08:00,,,,,,,无应答\r\n"
                                "2026-12-31T18:00:01.250+08:00,25.3,-5.7,300.0,错误,0.0,-0.5,\r\n"
                                "2026-12-31T18:00:01.750+08:00,,,,,,,异常应答\r\n"
                                "2026-12-31T18:00:01.950+08:00,,,,,,,已暂停\r\n"
                                "2026-12-31T18:00:02.050+08:00,,,,,,,串口已关闭\r\n"
                                "2026-12-31T18:00:02.150+08:00,,,,,,,趋势窗口已关闭\r\n";
    QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(expected));
    // A refused write ends it.
    QCOMPARE(WriteTrendCsv(h, [](const QByteArray&) { return false; }), -1);
}

QTEST_GUILESS_MAIN(TestTrendHistory)
#include "tst_trendhistory.moc"
