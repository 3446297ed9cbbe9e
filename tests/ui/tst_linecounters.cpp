#include "HexBytes.h"
#include "LineCounters.h"
#include "Registers.h"
#include "ReplyDecoder.h"
#include "Requests.h"

#include <QSignalSpy>
#include <QtTest>

// The line's counters fed as the window feeds them: the station of the
// request written, then the decoder's outcome of the reply bytes. The
// replies are the register examples of the module's documentation and the
// standard Modbus exception frame 01 83 02 C0 F1.

namespace {

ReplyExpectation ReadOne(int32_t kind) {
    return {kind, 0x03, 1, false};
}

} // namespace

class TestLineCounters : public QObject {
    Q_OBJECT

private slots:
    void outcomeLandsInItsClass_data();
    void outcomeLandsInItsClass();
    void anotherStationsReplyIsAMismatch();
    void perStationAndTotal();
    void responseTimeFromWriteToLastByte();
    void quantiles_data();
    void quantiles();
    void noReplyAndPortLost();
    void resetStartsAnew();
    void clipboardText();
};

void TestLineCounters::outcomeLandsInItsClass_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("counter");
    // The judge gives an exception reply's code with its outcome.
    QTest::addColumn<int>("exceptionCode");
    QTest::newRow("device temperature 25.0")
        << HexBytes("01 03 02 00 FA 38 07") << int(rkDeviceTemp) << "decoded" << 0;
    QTest::newRow("ID 4660") << HexBytes("01 03 02 12 34 B5 33") << int(rkDeviceId) << "decoded"
                             << 0;
    QTest::newRow("write echo") << HexBytes("01 06 00 1F 00 05 78 0F") << int(rkNone) << "decoded"
                                << 0;
    QTest::newRow("exception 02") << HexBytes("01 83 02 C0 F1") << int(rkDeviceTemp)
                                  << "exception 02" << 2;
    QTest::newRow("one byte changed")
        << HexBytes("01 03 02 00 02 79 84") << int(rkStationAddr) << "crc" << 0;
    QTest::newRow("single byte") << HexBytes("01") << int(rkDeviceId) << "fragment" << 0;
    // Four registers with a right CRC where one was asked for.
    QTest::newRow("too many registers")
        << HexBytes("01 03 04 00 00 09 E6 7D E9") << int(rkDeviceTemp) << "mismatch" << 0;
}

void TestLineCounters::outcomeLandsInItsClass() {
    QFETCH(QByteArray, reply);
    QFETCH(int, kind);
    QFETCH(QString, counter);
    QFETCH(int, exceptionCode);
    ReplyDecoder decoder;
    const ReplyExpectation expects =
        kind == rkNone ? ReplyExpectation{rkNone, 0x06, 0, false} : ReadOne(kind);
    const DecodeResult result = decoder.process(reply, expects);

    LineCounters counters;
    counters.requestWritten(1, 1000);
    counters.replyProcessed(result.outcome, uint8_t(exceptionCode), 1040);
    const StationCounts& c = counters.total();
    QCOMPARE(c.requests, 1u);
    QCOMPARE(c.decoded, counter == "decoded" ? 1u : 0u);
    QCOMPARE(c.exceptions.value(0x02), counter == "exception 02" ? 1u : 0u);
    QCOMPARE(c.exceptionTotal(), counter == "exception 02" ? 1u : 0u);
    QCOMPARE(c.badCrc, counter == "crc" ? 1u : 0u);
    QCOMPARE(c.fragments, counter == "fragment" ? 1u : 0u);
    QCOMPARE(c.mismatches, counter == "mismatch" ? 1u : 0u);
    QCOMPARE(c.failures(), counter == "decoded" ? 0u : 1u);
    // Every gathering that answered a request has its response time.
    QCOMPARE(c.lastResponseMs, std::optional<int>(40));
}

// Station 4's reading to a request for station 3 is a reply that does not fit.
void TestLineCounters::anotherStationsReplyIsAMismatch() {
    const QByteArray reply = HexBytes("04 03 02 00 FA F4 07");
    const Request asked = Requests::readDeviceTemp(3);
    ReplyDecoder decoder;
    const DecodeResult result = decoder.process(reply, asked.expects, asked.asked);
    QCOMPARE(result.outcome, ReplyOutcome::OtherStation);

    LineCounters counters;
    counters.requestWritten(3, 1000);
    counters.replyProcessed(result.outcome, 0, 1040);
    QCOMPARE(counters.total().mismatches, 1u);
    QCOMPARE(counters.total().decoded, 0u);
    QCOMPARE(counters.total().failures(), 1u);
}

void TestLineCounters::perStationAndTotal() {
    ReplyDecoder decoder;
    LineCounters counters;
    QSignalSpy changed(&counters, &LineCounters::changed);
    const QByteArray good = HexBytes("01 03 02 12 34 B5 33");
    const QByteArray bad = HexBytes("01 03 02 12 35 B5 33");
    // Station 1 answers twice, station 2 once with a broken CRC, station 3 not at all.
    counters.requestWritten(1, 0);
    counters.replyProcessed(decoder.process(good, ReadOne(rkDeviceId)).outcome, 0, 30);
    counters.requestWritten(2, 100);
    counters.replyProcessed(decoder.process(bad, ReadOne(rkDeviceId)).outcome, 0, 150);
    counters.requestWritten(3, 200);
    counters.noReply();
    counters.requestWritten(1, 900);
    counters.replyProcessed(decoder.process(good, ReadOne(rkDeviceId)).outcome, 0, 920);
    QCOMPARE(changed.count(), 8); // each write, reply and time-out

    QCOMPARE(counters.total().requests, 4u);
    QCOMPARE(counters.total().decoded, 2u);
    QCOMPARE(counters.total().badCrc, 1u);
    QCOMPARE(counters.total().noReply, 1u);
    QCOMPARE(counters.stations().keys(), (QList<uint8_t>{1, 2, 3}));
    QCOMPARE(counters.station(1)->requests, 2u);
    QCOMPARE(counters.station(1)->decoded, 2u);
    QCOMPARE(counters.station(1)->failures(), 0u);
    QCOMPARE(counters.station(2)->badCrc, 1u);
    QCOMPARE(counters.station(3)->noReply, 1u);
    QVERIFY(!counters.station(3)->lastResponseMs);
    QVERIFY(!counters.station(4));
}

void TestLineCounters::responseTimeFromWriteToLastByte() {
    LineCounters counters;
    counters.requestWritten(1, 0xFFFFFFF0u); // the tick wraps during the reply
    counters.replyProcessed(ReplyOutcome::Decoded, 0, 0x00000010u); // 01 03 02 00 FA 38 07
    QCOMPARE(counters.total().lastResponseMs, std::optional<int>(32));
    // A second gathering for the same request (late noise) counts, but has no time.
    counters.replyProcessed(ReplyOutcome::BadCrc, 0, 0x00000100u);
    QCOMPARE(counters.total().responseTimes.count(), 1u);
    QCOMPARE(counters.total().badCrc, 1u);
}

void TestLineCounters::quantiles_data() {
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("median");
    QTest::addColumn<int>("p95");
    QTest::addColumn<int>("max");
    // Nearest rank: the ceil(p * n)-th smallest.
    QTest::newRow("one") << QList<int>{42} << 42 << 42 << 42 << 42;
    QTest::newRow("two") << QList<int>{10, 20} << 10 << 10 << 20 << 20;
    QTest::newRow("odd, unsorted") << QList<int>{50, 10, 40, 20, 30} << 10 << 30 << 50 << 50;
    QList<int> hundred;
    for (int i = 1; i <= 100; ++i)
        hundred << i;
    QTest::newRow("1..100") << hundred << 1 << 50 << 95 << 100;
    QList<int> twenty(19, 5);
    twenty << 900;
    QTest::newRow("one slow in twenty") << twenty << 5 << 5 << 5 << 900;
    QTest::newRow("beyond the range") << QList<int>{70000, 0} << 0 << 0 << 60000 << 60000;
}

void TestLineCounters::quantiles() {
    QFETCH(QList<int>, times);
    QFETCH(int, min);
    QFETCH(int, median);
    QFETCH(int, p95);
    QFETCH(int, max);
    ResponseTimes t;
    QVERIFY(!t.min() && !t.quantile(0.5) && !t.max());
    for (int ms : times)
        t.add(ms);
    QCOMPARE(t.min(), std::optional<int>(min));
    QCOMPARE(t.quantile(0.5), std::optional<int>(median));
    QCOMPARE(t.quantile(0.95), std::optional<int>(p95));
    QCOMPARE(t.max(), std::optional<int>(max));
}

void TestLineCounters::noReplyAndPortLost() {
    LineCounters counters;
    counters.requestWritten(7, 0);
    counters.portLost(); // while station 7's request waited
    counters.portLost(); // with nothing waiting: the line's, no station's
    QCOMPARE(counters.total().portLost, 2u);
    QCOMPARE(counters.station(7)->portLost, 1u);
}

void TestLineCounters::resetStartsAnew() {
    LineCounters counters;
    counters.requestWritten(1, 0);
    counters.noReply();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    counters.reset();
    QVERIFY(counters.sinceMsecsSinceEpoch() >= before);
    QCOMPARE(counters.total().requests, 0u);
    QCOMPARE(counters.total().noReply, 0u);
    QVERIFY(counters.stations().isEmpty());
    // A reply after the reset answers no request of the new record: no time.
    counters.replyProcessed(ReplyOutcome::Decoded, 0, 50);
    QVERIFY(!counters.total().lastResponseMs);
}

void TestLineCounters::clipboardText() {
    LineCounters counters;
    counters.requestWritten(2, 0);
    counters.replyProcessed(ReplyOutcome::Exception, 0x02, 25); // 01 83 02 C0 F1
    counters.requestWritten(2, 100);
    counters.replyProcessed(ReplyOutcome::Exception, 0x03, 145); // 01 83 03 01 31
    const QStringList lines = CountersText(counters).split(QLatin1Char('\n'));
    QVERIFY(lines[0].startsWith(QStringLiteral("通信统计 自 ")));
    QCOMPARE(lines[1], CountsColumnTitles().join(QLatin1Char('\t')));
    QCOMPARE(lines[2],
             QStringLiteral("全部\t2\t0\t2 (02:1, 03:1)\t0\t0\t0\t0\t0\t0\t25\t25\t45\t45"));
    QCOMPARE(lines[3], QStringLiteral("2\t2\t0\t2 (02:1, 03:1)\t0\t0\t0\t0\t0\t0\t25\t25\t45\t45"));
    QCOMPARE(lines[4], QString()); // ends with a line break
}

QTEST_GUILESS_MAIN(TestLineCounters)
#include "tst_linecounters.moc"
