// Recorded runs read back (the trend's own CSV and the command line's watch
// output), ISO times, and the round steps of the trend's axes.

#include "TrendCsv.h"
#include "TrendRecordFile.h"
#include "TrendSampler.h"
#include "TrendTicks.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Stands in a sample's values where a channel has no reading; NaN compares unequal even to itself,
// so the tests ask isValue() first and never compare such values directly.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// 2027-01-15 08:00:00 UTC.
constexpr qint64 kT = 1'800'000'000'000LL;
constexpr qint64 kHour = 3'600'000;

// Collects the chunks WriteTrendCsv hands to its callback into one byte array, so a test can pass
// the whole file to ParseTrendRecord without touching the disk. The callback returns true for each
// chunk, as it has nothing that can fail.
QByteArray WholeCsv(const TrendHistory& h) {
    QByteArray all;
    WriteTrendCsv(h, [&](const QByteArray& chunk) {
        all += chunk;
        return true;
    });
    return all;
}

} // namespace

// Each slot builds its own text or history, so the tests share no state and can run in any order
// or alone. A slot ending in _data fills the table that the slot of the same name without the
// suffix fetches, once per row.
class TestTrendRecord : public QObject {
    Q_OBJECT

private slots:
    void isoTimes_data();
    void isoTimes();
    void ownRecordReadsBackAsWritten();
    void watchOutputOfOneStation();
    void watchOutputOfSeveralStationsGivesAHistoryEach();
    void aLongGapBreaksTheLine();
    void anEnglishRecordReadsInTheChineseWindow();
    void notARecord_data();
    void notARecord();
    void unreadableRowsAreCountedNotLost();
    void timeTicks_data();
    void timeTicks();
    void valueSteps_data();
    void valueSteps();
};

// The rows vary the zone suffix and the fraction. 01:30 at -05:30, for one, is 07:00 UTC the same
// day: a negative offset is added to reach UTC, its minutes with the same sign as its hours. The
// last row has no suffix and is read in the machine's own zone, so no fixed number of milliseconds
// could be expected for it.
void TestTrendRecord::isoTimes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("offset") << QByteArray("2026-12-31T10:15:02.250+01:00");
    QTest::newRow("UTC") << QByteArray("2026-12-31T23:59:59.999Z");
    QTest::newRow("negative half hour") << QByteArray("2027-03-28T01:30:00.000-05:30");
    QTest::newRow("no milliseconds") << QByteArray("2026-02-28T00:00:00Z");
    QTest::newRow("leap day") << QByteArray("2028-02-29T12:34:56.007+08:00");
    QTest::newRow("local time") << QByteArray("2026-06-01T12:00:00.100");
}

void TestTrendRecord::isoTimes() {
    QFETCH(QByteArray, text);
    qint64 msecs = 0;
    QVERIFY(ParseIsoTime(text, msecs));
    // Qt's own reading of the same text.
    const QDateTime qt = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    // Without this, a text that Qt itself could not read would leave the comparison below without
    // a meaningful expected value.
    QVERIFY(qt.isValid());
    QCOMPARE(msecs, qt.toMSecsSinceEpoch());
}

void TestTrendRecord::ownRecordReadsBackAsWritten() {
    TrendHistory h;
    // Appends one sample with two decimals. It sets followsPrevious on each one, even after the
    // failure and the pause, so the joins checked at the end of the test are not simply this flag
    // carried through.
    auto tick = [&](qint64 t, std::array<double, kTrendChannels> v, uint8_t broken = 0,
                    ReplyOutcome outcome = ReplyOutcome::Decoded) {
        TrendSample s;
        s.msecsSinceEpoch = t;
        s.values = v;
        s.brokenMask = broken;
        s.outcome = outcome;
        s.decimals = 2;
        s.followsPrevious = true;
        h.append(s);
    };
    // Bit 2 of the mask is the channel at index 2, CH3, so its value is NaN while the sensor is
    // broken. The 0 at index 3 is a real reading and must come back as one, not as an empty cell.
    tick(kT, {25.34, -5.70, NaN, 0, 1.25, 99.99}, 1u << 2);
    tick(kT + 1000, {25.35, -5.71, NaN, 0, 1.25, 99.98}, 1u << 2);
    tick(kT + 2000, {NaN, NaN, NaN, NaN, NaN, NaN}, 0, ReplyOutcome::NoReply);
    h.append(BreakSample(kT + 2500, TrendBreak::Paused));
    tick(kT + 9000, {25.40, -5.60, NaN, 0, 1.30, 99.90}, 1u << 2);
    h.append(BreakSample(kT + 9500, TrendBreak::PortLost));

    const TrendRecord record = ParseTrendRecord(WholeCsv(h));
    QVERIFY2(record.ok(), qPrintable(record.error));
    QVERIFY(record.stations.isEmpty());
    QCOMPARE(int(record.histories.size()), 1);
    // Breaks count as rows too: four ticks and two breaks make six.
    QCOMPARE(record.rows, h.size());
    QCOMPARE(record.skippedRows, 0);
    const TrendHistory& read = record.histories[0];
    QCOMPARE(read.size(), h.size());
    for (int i = 0; i < h.size(); ++i) {
        const TrendSample& want = h.at(i);
        const TrendSample& got = read.at(i);
        QCOMPARE(got.msecsSinceEpoch, want.msecsSinceEpoch);
        QCOMPARE(got.interruption, want.interruption);
        QCOMPARE(got.outcome, want.outcome);
        QCOMPARE(got.brokenMask, want.brokenMask);
        // The readings are compared as text, since the file holds them only to the decimals
        // written. Whether there is a reading at all is compared first, which keeps the NaN
        // channels out of the text comparison.
        for (int ch = 0; ch < kTrendChannels; ++ch) {
            QCOMPARE(got.isValue(ch), want.isValue(ch));
            if (want.isValue(ch))
                QCOMPARE(ReadingText(got, ch), ReadingText(want, ch));
        }
    }
    // Joined as read: the second follows the first, nothing follows a failure or a break.
    QVERIFY(read.at(1).followsPrevious);
    QVERIFY(!read.at(4).followsPrevious);
}

void TestTrendRecord::watchOutputOfOneStation() {
    // As tqm6c250-cli watch --output writes it: UTC, LF, no byte-order mark.
    const QByteArray text = "time,CH1,CH2,CH3,CH4,CH5,CH6\n"
                            "2027-01-15T08:00:00.000Z,253.4,-57.0,3000.0,错误,0.0,1234.5\n"
                            "2027-01-15T08:00:01.000Z,no reply,no reply,no reply,no reply,"
                            "no reply,no reply\n"
                            "2027-01-15T08:00:02.000Z,25.34,-5.70,300.00,错误,0.00,123.45\n"
                            "2027-01-15T08:00:03.000Z,port lost,port lost,port lost,port lost,"
                            "port lost,port lost\n";
    // A row with the same failure text in all six channels becomes one sample with an outcome or
    // an interruption, while 错误 in a single channel only marks that channel broken.
    const TrendRecord record = ParseTrendRecord(text);
    QVERIFY2(record.ok(), qPrintable(record.error));
    QCOMPARE(record.rows, 4);
    const TrendHistory& h = record.histories[0];
    QCOMPARE(h.size(), 4);
    QCOMPARE(h.at(0).msecsSinceEpoch, kT);
    QCOMPARE(h.at(0).values[0], 253.4);
    QCOMPARE(ReadingText(h.at(0), 5), QStringLiteral("1234.5"));
    QVERIFY(h.at(0).isBroken(3));
    QCOMPARE(h.at(1).outcome, ReplyOutcome::NoReply);
    QVERIFY(!h.at(1).isValue(0));
    QCOMPARE(ReadingText(h.at(2), 1), QStringLiteral("-5.70"));
    // The decimals belong to the sample, not to the file: the first row has one and this one two,
    // so -5.70 keeps its final zero.
    QCOMPARE(h.at(2).decimals, uint8_t(2));
    QCOMPARE(h.at(3).interruption, TrendBreak::PortLost);
}

void TestTrendRecord::watchOutputOfSeveralStationsGivesAHistoryEach() {
    QByteArray text = "time,station,CH1,CH2,CH3,CH4,CH5,CH6\n";
    // The stations take turns in the file, station 3 always 40 ms after station 5. Round 2 writes
    // 52.0 for station 5 and then 32.0 for station 3, so a row put in the wrong history shows up
    // in both its value and its time.
    for (int round = 0; round < 3; ++round) {
        for (int station : {5, 3}) {
            text += QDateTime::fromMSecsSinceEpoch(kT + round * 1000 + (station == 3 ? 40 : 0),
                                                   QTimeZone::utc())
                        .toString(Qt::ISODateWithMs)
                        .toLatin1();
            text += "," + QByteArray::number(station) + "," +
                    QByteArray::number(station * 10 + round) + ".0,1.0,1.0,1.0,1.0,1.0\n";
        }
    }
    const TrendRecord record = ParseTrendRecord(text);
    QVERIFY2(record.ok(), qPrintable(record.error));
    QCOMPARE(record.stations, (QList<int>{5, 3})); // in the file's order
    QCOMPARE(int(record.histories.size()), 2);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(record.histories[0].at(i).values[0], 50.0 + i);
        QCOMPARE(record.histories[1].at(i).values[0], 30.0 + i);
        QCOMPARE(record.histories[1].at(i).msecsSinceEpoch, kT + i * 1000 + 40);
    }
    // In the file a row of station 5 lies between the two samples; joining goes by the station's
    // own previous sample, not by the line before.
    QVERIFY(record.histories[1].at(2).followsPrevious);
}

void TestTrendRecord::aLongGapBreaksTheLine() {
    TrendHistory h;
    // One second between samples except from 3 to 9. The six-second gap must break the line at
    // index 4, and the samples after it join again; index 0 has nothing before it.
    for (int second : {0, 1, 2, 3, 9, 10, 11}) {
        TrendSample s;
        s.msecsSinceEpoch = kT + second * 1000LL;
        s.values.fill(20);
        h.append(s);
    }
    // Taken as a copy, because the record that holds the histories is a temporary and is gone
    // after this statement. A reference here would dangle.
    const TrendHistory read = ParseTrendRecord(WholeCsv(h)).histories.at(0);
    const bool follows[] = {false, true, true, true, false, true, true};
    for (int i = 0; i < read.size(); ++i)
        QCOMPARE(read.at(i).followsPrevious, follows[i]);
}

// As the English window writes it; read here with no translation installed.
void TestTrendRecord::anEnglishRecordReadsInTheChineseWindow() {
    // The byte-order mark must not become part of the first column's name. Failures and breaks
    // stand in the Reply column here, with the channels left empty, unlike the watch output, which
    // repeats them in each channel. 09:00 at +01:00 is 08:00 UTC, which is kT.
    const QByteArray text = "\xEF\xBB\xBFTime,CH1,CH2,CH3,CH4,CH5,CH6,Reply\r\n"
                            "2027-01-15T09:00:00.000+01:00,25.3,,,,,,\r\n"
                            "2027-01-15T09:00:01.000+01:00,,,,,,,no reply\r\n"
                            "2027-01-15T09:00:01.500+01:00,,,,,,,Paused\r\n"
                            "2027-01-15T09:00:05.000+01:00,25.4,,,,,,\r\n"
                            "2027-01-15T09:00:06.000+01:00,,,,,,,Port lost\r\n";
    const TrendRecord record = ParseTrendRecord(text);
    QVERIFY2(record.ok(), qPrintable(record.error));
    const TrendHistory& h = record.histories.at(0);
    QCOMPARE(h.size(), 5);
    QCOMPARE(h.at(0).msecsSinceEpoch, kT);
    QCOMPARE(h.at(1).outcome, ReplyOutcome::NoReply);
    QCOMPARE(h.at(2).interruption, TrendBreak::Paused);
    QCOMPARE(h.at(4).interruption, TrendBreak::PortLost);
}

void TestTrendRecord::notARecord_data() {
    // The last two rows have a proper time column and fail on the channels alone: all six are
    // needed, in ascending order.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a profile") << QByteArray("[Module]\nstation=7\n");
    QTest::newRow("five channels") << QByteArray("time,CH1,CH2,CH3,CH4,CH5\n");
    QTest::newRow("channels out of order") << QByteArray("time,CH2,CH1,CH3,CH4,CH5,CH6\n");
}

void TestTrendRecord::notARecord() {
    QFETCH(QByteArray, text);
    const TrendRecord record = ParseTrendRecord(text);
    QVERIFY(!record.ok());
    QVERIFY(record.error.contains(QStringLiteral("CH1")));
}

void TestTrendRecord::unreadableRowsAreCountedNotLost() {
    const QByteArray text = "time,CH1,CH2,CH3,CH4,CH5,CH6\r\n"
                            "2027-01-15T08:00:00.000Z,1.0,1.0,1.0,1.0,1.0,1.0\r\n"
                            "yesterday,1.0,1.0,1.0,1.0,1.0,1.0\r\n"
                            "2027-01-15T08:00:01.000Z,1.0,1.0\r\n"
                            "\r\n"
                            "2027-01-15T08:00:02.000Z,2.0,1.0,1.0,1.0,1.0,1.0\r\n";
    const TrendRecord record = ParseTrendRecord(text);
    QVERIFY(record.ok());
    QCOMPARE(record.rows, 2);
    QCOMPARE(record.skippedRows, 2);
    QCOMPARE(record.firstSkippedLine, 3);
    // Reading goes on after the bad lines: the newest sample is from the last line.
    QCOMPARE(record.histories[0].latest().values[0], 2.0);
}

void TestTrendRecord::timeTicks_data() {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("maxTicks");
    // Seconds east of UTC. It only shifts the grid the ticks fall on; from, to and first stay UTC
    // milliseconds.
    QTest::addColumn<int>("offset");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<QString>("format");
    // A minute: 10 s gives 7 ticks, 5 s would give 13.
    QTest::newRow("a minute") << kT + 7300 << kT + 67'300 << 7 << 0 << 10'000LL << kT + 10'000
                              << "HH:mm:ss";
    // A day: 3 h steps on whole hours of three: 09:00 UTC first.
    QTest::newRow("a day, UTC") << kT << kT + 24 * kHour << 9 << 0 << 3 * kHour << kT + kHour
                                << "HH:mm";
    // The same at UTC+8: 16:00 local, so 18:00 local first.
    QTest::newRow("a day, UTC+8") << kT << kT + 24 * kHour << 9 << 8 * 3600 << 3 * kHour
                                  << kT + 2 * kHour << "HH:mm";
    // UTC+5:30: 13:30 local is a whole two minutes.
    QTest::newRow("ten minutes, UTC+5:30")
        << kT << kT + 600'000 << 6 << 19'800 << 120'000LL << kT << "HH:mm";
    // Three days: 12 h steps, the date in every label.
    QTest::newRow("three days") << kT << kT + 72 * kHour << 8 << 0 << 12 * kHour << kT + 4 * kHour
                                << "MM-dd HH:mm";
    // There is room for ten ticks, yet the step stays at a whole second, the finest the label
    // format can tell apart. The ticks fall at 1000 and 2000 ms after kT.
    QTest::newRow("two seconds") << kT + 400 << kT + 2400 << 10 << 0 << 1000LL << kT + 1000
                                 << "HH:mm:ss";
}

void TestTrendRecord::timeTicks() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, maxTicks);
    QFETCH(int, offset);
    QFETCH(qint64, step);
    QFETCH(qint64, first);
    QFETCH(QString, format);
    const TimeTicks ticks = TimeTicksFor(from, to, maxTicks, offset);
    QCOMPARE(ticks.stepMsecs, step);
    // Must come before first() and last(), which may not be called on an empty list.
    QVERIFY(!ticks.ticks.isEmpty());
    QCOMPARE(ticks.ticks.first(), first);
    QVERIFY(ticks.ticks.size() <= maxTicks);
    QVERIFY(ticks.ticks.last() <= to);
    // No further tick would have fitted. In the minute row the last tick is 08:01:00, and ten
    // seconds more passes the end at 08:01:07.3.
    QVERIFY(ticks.ticks.last() + step > to);
    QCOMPARE(ticks.format, format);
}

void TestTrendRecord::valueSteps_data() {
    // The expected steps are the smallest 1, 2 or 5 times a power of ten not below the range
    // divided by maxTicks: 6.4 / 5 = 1.28 gives 2, and 2000 / 5 = 400 gives 500. So maxTicks
    // bounds the intervals here; 0 to 1 in steps of 0.2 has five intervals but six marks.
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::newRow("24.8 to 31.2") << 24.8 << 31.2 << 5 << 2.0 << 0;
    QTest::newRow("0 to 1") << 0.0 << 1.0 << 5 << 0.2 << 1;
    QTest::newRow("a value zoom") << 20.13 << 20.91 << 4 << 0.2 << 1;
    QTest::newRow("0.3 in three") << 0.0 << 0.3 << 3 << 0.1 << 1;
    QTest::newRow("the module's range") << -200.0 << 1800.0 << 5 << 500.0 << 0;
    // In doubles 25.05 - 25.0 comes out a hair above 0.05, and a fifth of it a hair above 0.01.
    // The step must still be 0.01 and not jump to 0.02.
    QTest::newRow("hundredths") << 25.0 << 25.05 << 5 << 0.01 << 2;
}

void TestTrendRecord::valueSteps() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, maxTicks);
    QFETCH(double, step);
    QFETCH(int, decimals);
    const ValueStep got = ValueStepFor(low, high, maxTicks);
    // The tolerance scales with the step, as the steps run from 0.01 to 500 and one built from
    // powers of ten may differ in its last bits.
    QVERIFY2(std::abs(got.step - step) < step * 1e-9, qPrintable(QString::number(got.step)));
    QCOMPARE(got.decimals, decimals);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TestTrendRecord)
#include "tst_trendrecord.moc"
