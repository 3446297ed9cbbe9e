// Fault shaping of the simulated module's replies, and the program's options.

#include "FaultInjector.h"
#include "FrameCodec.h"
#include "SimOptions.h"
#include "SpeedMismatchGarbler.h"

#include <QtTest>

namespace {

// A whole reply of seven bytes: address 01, function 03, data length 02, the value 0001, then the
// two CRC bytes 79 84. Several tests depend on this length and on the CRC coming last.
const QByteArray kReply = QByteArray::fromHex("01030200017984");

// Joins the writes in order and drops their delays, so a test can compare what went on the line
// however it was cut up. No writes give an empty array.
QByteArray joined(const QVector<LineWrite>& writes) {
    QByteArray all;
    for (const LineWrite& w : writes) {
        all += w.bytes;
    }
    return all;
}

} // namespace

// QtTest runs the private slots one by one; a slot ending in _data is no test but fills the rows
// for the test it is named after. Each test builds its own injector, garbler or options, so none
// depends on what another left behind.
class TestSimFaults : public QObject {
    Q_OBJECT
private slots:
    void cleanLineSendsReplyAsIs();
    void delayAndChunksKeepTheBytes();
    void corruptedReplyFailsItsCrcOnly();
    void droppedReplySendsNothing();
    void noiseSurroundsTheReply();
    void ratesFollowTheSeed();
    void garbledReplyNeverPassesItsCrc();
    void garblingChangesEveryByteAndKeepsTheWrites();
    void garblingFollowsTheSeed();
    void optionsAreParsed_data();
    void optionsAreParsed();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
};

// With default options the injector adds nothing: one write, no delay, the same bytes. The other
// tests switch on single faults from this starting point.
void TestSimFaults::cleanLineSendsReplyAsIs() {
    FaultInjector faults;
    const QVector<LineWrite> writes = faults.shape(kReply);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes[0].delayMs, 0);
    QCOMPARE(writes[0].bytes, kReply);
}

void TestSimFaults::delayAndChunksKeepTheBytes() {
    FaultOptions options;
    options.replyDelayMs = 50;
    options.chunkSize = 3;
    options.chunkGapMs = 120;
    FaultInjector faults(options);
    const QVector<LineWrite> writes = faults.shape(kReply);
    // Seven bytes in chunks of three make writes of 3, 3 and 1 bytes.
    QCOMPARE(writes.size(), 3);
    QCOMPARE(writes[0].delayMs, 50);
    // Each delay counts from the write before, not from the request: the first write carries the
    // reply delay, the later ones only the gap (120 and 120, not 170 and 290).
    QCOMPARE(writes[1].delayMs, 120);
    QCOMPARE(writes[2].delayMs, 120);
    QCOMPARE(writes[0].bytes.size(), 3);
    QCOMPARE(writes[2].bytes.size(), 1);
    QCOMPARE(joined(writes), kReply);
}

void TestSimFaults::corruptedReplyFailsItsCrcOnly() {
    FaultOptions options;
    // A rate of 1.0 hits every reply, so the count after 50 rounds must be exactly 50.
    options.crcErrorRate = 1.0;
    FaultInjector faults(options);
    for (int i = 0; i < 50; ++i) {
        const QByteArray line = joined(faults.shape(kReply));
        QCOMPARE(line.size(), kReply.size());
        // The first six bytes include the first CRC byte, 79. With the length unchanged and the
        // CRC failing, the damage can only be in the last byte, so the address, the function and
        // the value still read correctly.
        QCOMPARE(line.left(6), kReply.left(6));
        QVERIFY(!CheckCRC(line, static_cast<int32_t>(line.size())));
    }
    QCOMPARE(faults.counts().corrupted, 50);
}

void TestSimFaults::droppedReplySendsNothing() {
    FaultOptions options;
    options.dropRate = 1.0;
    // Both faults are certain here, and the drop must win: a dropped reply is not counted as
    // corrupted too. The rate test relies on this when it works out how many replies were sent.
    options.crcErrorRate = 1.0;
    FaultInjector faults(options);
    QVERIFY(faults.shape(kReply).isEmpty());
    QCOMPARE(faults.counts().dropped, 1);
    QCOMPARE(faults.counts().corrupted, 0);
}

void TestSimFaults::noiseSurroundsTheReply() {
    FaultOptions options;
    options.noiseBeforeBytes = 3;
    options.noiseAfterBytes = 4;
    FaultInjector faults(options);
    const QByteArray line = joined(faults.shape(kReply));
    // 3 + 7 + 4 = 14 bytes, with the untouched reply starting at offset 3.
    QCOMPARE(line.size(), 3 + kReply.size() + 4);
    QCOMPARE(line.mid(3, kReply.size()), kReply);

    options.noiseBurstBytes = 1500;
    // New options apply to an injector already in use. The burst is asked for separately from any
    // reply, and its length comes from the options alone.
    faults.setOptions(options);
    QCOMPARE(faults.noiseBurst().size(), 1500);
}

void TestSimFaults::ratesFollowTheSeed() {
    FaultOptions options;
    options.dropRate = 0.3;
    options.crcErrorRate = 0.5;
    options.seed = 42;
    // Takes the options by reference, so the seed changed further down reaches the last run. Each
    // call builds a new injector, which starts the random sequence again from the seed.
    const auto run = [&options] {
        FaultInjector faults(options);
        QByteArray trace;
        for (int i = 0; i < 1000; ++i) {
            // The separator marks the end of each turn. Without it, a drop between two clean
            // replies would leave the same trace whichever turn it fell on.
            trace += joined(faults.shape(kReply)) + '|';
        }
        return std::make_pair(trace, faults.counts());
    };
    const auto [trace, counts] = run();
    QCOMPARE(run().first, trace); // the same seed replays the same faults
    // About 300 drops are expected, with a standard deviation near 14.5, so the bounds lie almost
    // five deviations out.
    QVERIFY2(counts.dropped > 230 && counts.dropped < 370,
             qPrintable(QString::number(counts.dropped)));
    // Half of the replies that were not dropped.
    const int sent = 1000 - counts.dropped;
    // Multiplying before dividing keeps the integer arithmetic from turning 4 / 10 into 0. With
    // 700 sent, the count must lie between 280 and 420.
    QVERIFY(counts.corrupted > sent * 4 / 10 && counts.corrupted < sent * 6 / 10);
    options.seed = 43;
    QVERIFY(run().first != trace);
}

void TestSimFaults::garbledReplyNeverPassesItsCrc() {
    // By chance about one garbling in 65536 would carry a good CRC: a million
    // of them meet that case about fifteen times.
    SpeedMismatchGarbler garbler(3);
    // One garbler serves all the rounds, so its random sequence moves on and each round sees a new
    // garbling. The fixed seed makes a failure repeatable.
    for (int i = 0; i < 1000000; ++i) {
        const QByteArray garbled = garbler.garble(kReply);
        QVERIFY2(!CheckCRC(garbled, static_cast<int32_t>(garbled.size())),
                 qPrintable(garbled.toHex(' ')));
    }
}

void TestSimFaults::garblingChangesEveryByteAndKeepsTheWrites() {
    FaultOptions options;
    options.replyDelayMs = 20;
    options.chunkSize = 3;
    options.chunkGapMs = 40;
    FaultInjector faults(options);
    const QVector<LineWrite> clean = faults.shape(kReply);
    SpeedMismatchGarbler garbler;
    // Garbling a list of writes may alter only the bytes: the 3, 3, 1 split and the delays must
    // come through, so the garbler can be applied after the fault shaping.
    const QVector<LineWrite> garbled = garbler.garble(clean);
    QCOMPARE(garbled.size(), clean.size());
    for (int i = 0; i < clean.size(); ++i) {
        QCOMPARE(garbled[i].delayMs, clean[i].delayMs);
        QCOMPARE(garbled[i].bytes.size(), clean[i].bytes.size());
    }
    const QByteArray line = joined(garbled);
    for (int i = 0; i < kReply.size(); ++i) {
        // Every single byte must differ, which is stricter than a failing CRC; the message gives
        // the index of a byte that came through unchanged.
        QVERIFY2(line[i] != kReply[i], qPrintable(QString::number(i)));
    }
}

void TestSimFaults::garblingFollowsTheSeed() {
    const auto run = [](uint32_t seed) {
        SpeedMismatchGarbler garbler(seed);
        // Two garblings from one garbler, so the comparison also covers how its state carries over
        // from the first to the second.
        QByteArray both = garbler.garble(kReply);
        both += garbler.garble(kReply);
        return both;
    };
    QCOMPARE(run(7), run(7));
    QVERIFY(run(7) != run(8));
    SpeedMismatchGarbler reseeded(8);
    // Moves the random state on before reseeding. Afterwards the garbler must act like a new one
    // with seed 7, whose first garbling is the first seven bytes of run(7).
    reseeded.garble(kReply);
    reseeded.reseed(7);
    QCOMPARE(reseeded.garble(kReply), run(7).left(kReply.size()));
}

// Each row gives the arguments, the name of the field to look at and its expected value as text.
// The test turns the field name into a member of the options, so a row for a new field needs a
// branch there too.
void TestSimFaults::optionsAreParsed_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");

    QTest::newRow("defaults: address") << QStringList() << "address"
                                       << "1";
    QTest::newRow("defaults: baud code") << QStringList() << "baudCode"
                                         << "5";
    QTest::newRow("defaults: link") << QStringList() << "link"
                                    << "1";
    // 4660 is 0x1234.
    QTest::newRow("defaults: id") << QStringList() << "id"
                                  << "4660";
    QTest::newRow("defaults: speed checked") << QStringList() << "speedCheck"
                                             << "1";
    QTest::newRow("any speed") << QStringList{"--any-speed"} << "speedCheck"
                               << "0";
    QTest::newRow("address") << QStringList{"--address", "17"} << "address"
                             << "17";
    QTest::newRow("baud 19200 is code 6") << QStringList{"--baud", "19200"} << "baudCode"
                                          << "6";
    QTest::newRow("baud 115200 is code 11") << QStringList{"--baud", "115200"} << "baudCode"
                                            << "11";
    QTest::newRow("parity even") << QStringList{"--parity", "even"} << "parityCode"
                                 << "2";
    QTest::newRow("stop 2 is code 2") << QStringList{"--stop", "2"} << "stopCode"
                                      << "2";
    QTest::newRow("id in hex") << QStringList{"--id", "0xBEEF"} << "id"
                               << "48879";
    QTest::newRow("com") << QStringList{"--com", "91"} << "com"
                         << "91";
    QTest::newRow("no link") << QStringList{"--no-link"} << "link"
                             << "0";
    // Naming a device turns the link off without --no-link being given.
    QTest::newRow("device means no link") << QStringList{"--device", "/dev/ttyUSB1"} << "link"
                                          << "0";
    // Channels count from 1 on the command line and from 0 in the options, so 2 and 6 become 1 and
    // 5. Repeating the option adds to the list.
    QTest::newRow("broken channels") << QStringList{"--broken", "2", "--broken", "6"} << "broken"
                                     << "1,5";
    // Channel 3 is stored as index 2, and -18.3 as -1830, in whole hundredths.
    QTest::newRow("pinned temperature") << QStringList{"--temp", "3=-18.3"} << "temp"
                                        << "2:-1830";
    // All eleven values differ, so two options stored in each other's place would show.
    QTest::newRow("faults") << QStringList{"--delay",       "30",  "--chunk",          "2",
                                           "--chunk-gap",   "150", "--crc-error-rate", "0.25",
                                           "--drop-rate",   "0.5", "--noise-before",   "4",
                                           "--noise-after", "5",   "--noise-interval", "10",
                                           "--noise-bytes", "600", "--noise-for",      "3000",
                                           "--seed",        "7"}
                            << "faults"
                            << "30 2 150 0.25 0.5 4 5 10 600 3000 7";
}

void TestSimFaults::optionsAreParsed() {
    QFETCH(QStringList, args);
    QFETCH(QString, field);
    QFETCH(QString, value);
    SimOptions o;
    QString error;
    // The parser expects the program name first, as on a real command line.
    QVERIFY2(ParseSimOptions(QStringList{"tqm6c250-sim"} + args, o, error), qPrintable(error));
    QString got;
    if (field == "address") {
        got = QString::number(o.module.stationAddress);
    } else if (field == "baudCode") {
        got = QString::number(o.module.baudCode);
    } else if (field == "parityCode") {
        got = QString::number(o.module.parityCode);
    } else if (field == "stopCode") {
        got = QString::number(o.module.stopBitsCode);
    } else if (field == "id") {
        got = QString::number(o.module.deviceId);
    } else if (field == "link") {
        got = QString::number(o.link);
    } else if (field == "speedCheck") {
        got = QString::number(o.checkLineSpeed);
    } else if (field == "com") {
        got = o.comNumber ? QString::number(*o.comNumber) : QString();
    } else if (field == "broken") {
        QStringList list;
        for (int ch : o.brokenChannels) {
            list << QString::number(ch);
        }
        got = list.join(',');
    } else if (field == "temp") {
        // On an empty list, value(0) gives a default pair, so the row fails on the comparison and
        // not on an index out of range.
        got = QStringLiteral("%1:%2")
                  .arg(o.pinnedTemperatures.value(0).first)
                  .arg(o.pinnedTemperatures.value(0).second);
    } else if (field == "faults") {
        const FaultOptions& f = o.faults;
        // Each arg() fills the lowest marker still left, so the order of the calls must match the
        // order of the values in the row.
        got = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
                  .arg(f.replyDelayMs)
                  .arg(f.chunkSize)
                  .arg(f.chunkGapMs)
                  .arg(f.crcErrorRate)
                  .arg(f.dropRate)
                  .arg(f.noiseBeforeBytes)
                  .arg(f.noiseAfterBytes)
                  .arg(f.noiseBurstIntervalMs)
                  .arg(f.noiseBurstBytes)
                  .arg(f.noiseBurstForMs)
                  .arg(f.seed);
    }
    QCOMPARE(got, value);
}

void TestSimFaults::badOptionsAreRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("address 0") << QStringList{"--address", "0"};
    QTest::newRow("address 255") << QStringList{"--address", "255"};
    QTest::newRow("baud the module lacks") << QStringList{"--baud", "14400"};
    QTest::newRow("parity mark") << QStringList{"--parity", "mark"};
    QTest::newRow("stop 3") << QStringList{"--stop", "3"};
    // Channel 6 is accepted above, so 7 is the first number past the end.
    QTest::newRow("broken channel 7") << QStringList{"--broken", "7"};
    QTest::newRow("temp without channel") << QStringList{"--temp", "25.0"};
    QTest::newRow("rate above 1") << QStringList{"--drop-rate", "1.5"};
    QTest::newRow("negative delay") << QStringList{"--delay", "-5"};
    QTest::newRow("unknown option") << QStringList{"--frobnicate"};
    QTest::newRow("id not a number") << QStringList{"--id", "x12"};
}

void TestSimFaults::badOptionsAreRefused() {
    QFETCH(QStringList, args);
    SimOptions o;
    QString error;
    QVERIFY(!ParseSimOptions(QStringList{"tqm6c250-sim"} + args, o, error));
    // A refusal must also come with a message.
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestSimFaults)
#include "tst_simfaults.moc"
