// Several simulated modules on one line: who answers which frame, what a
// collision of replies looks like to the master, per-station faults and line
// speeds, and how the command line sets a line up.

#include "FrameCodec.h"
#include "InProcessModule.h"
#include "ManualTickSource.h"
#include "Mbpoll.h"
#include "Registers.h"
#include "SimOptions.h"
#include "SimulatedLine.h"

#include <QtTest>

namespace {

// Frames with their CRC from the protocol layer's codec, checked against
// libmodbus elsewhere.
QByteArray Frame(const QByteArray& hexBody) {
    return WithCrc(QByteArray::fromHex(hexBody));
}

// Function 03 for one register at 0x001E. Station 9 gives 0903001E0001 before the CRC; padding
// keeps the address at two digits.
QByteArray ReadStationAddress(int station) {
    return Frame(QByteArray::number(station, 16).rightJustified(2, '0') + "03001E0001");
}

// Joins the writes in their order and leaves out their delays, so the result is what a master
// would have in its buffer afterwards.
QByteArray OnTheLine(const SimulatedLine::Outcome& outcome) {
    QByteArray bytes;
    for (const LineWrite& w : outcome.writes) {
        bytes += w.bytes;
    }
    return bytes;
}

bool CrcPasses(const QByteArray& bytes) {
    return CheckCRC(bytes, static_cast<int32_t>(bytes.size()));
}

// The stations 1-4 and 9 at 9600, each with its own faults.
struct Line {
    // Stations get indexes in list order, so with the defaults station 9 is index 4. A station
    // missing from the fault map gets default FaultOptions.
    explicit Line(const QList<int>& stations = {1, 2, 3, 4, 9},
                  const QMap<int, FaultOptions>& faults = {}) {
        for (int station : stations) {
            ModuleSettings settings;
            settings.stationAddress = static_cast<uint8_t>(station);
            line.addStation(ticks, settings, faults.value(station), 9600);
        }
    }
    int indexOf(int station) const { return line.indexOf(station); }
    // Declared before line, so it is destroyed after the modules that were given it.
    ManualTickSource ticks{1000};
    SimulatedLine line;
};

} // namespace

// Most tests call hear() on a SimulatedLine with a frame and a line speed, then check the returned
// outcome and the state of the modules; no port is involved. The option tests go from an argument
// list through ParseSimOptions to SetupOfStation, and the bias test applies that setup to a
// module. The last test serves a line on a device path and lets mbpoll ask the stations.
class TestSimLine : public QObject {
    Q_OBJECT
private slots:
    void eachStationAnswersItsOwnAddress_data();
    void eachStationAnswersItsOwnAddress();
    void collidedRepliesNeverPassTheCrc_data();
    void collidedRepliesNeverPassTheCrc();
    void writeToAddressZeroReachesEveryModule();
    void stationFaultsStayWithTheirStation();
    void stationAtAnotherSpeedIsSilentAndUnchanged_data();
    void stationAtAnotherSpeedIsSilentAndUnchanged();
    void stationListIsParsed_data();
    void stationListIsParsed();
    void stationOptionsGoToTheirStation_data();
    void stationOptionsGoToTheirStation();
    void badLineOptionsAreRefused_data();
    void badLineOptionsAreRefused();
    void biasIsAddedToWhatTheChannelReads_data();
    void biasIsAddedToWhatTheChannelReads();
    void pulledOutStationFallsSilentWhileOthersAnswer_data();
    void pulledOutStationFallsSilentWhileOthersAnswer();
};

// The reply repeats the address as data: station 3 answers 03 03 02 00 03. Station 9 sits at index
// 4, which shows that the address decides and not the position.
void TestSimLine::eachStationAnswersItsOwnAddress_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("expected"); // empty: silence

    // Replies of the form the protocol's read example gives: 01 03 02 00 01 79 84.
    QTest::newRow("station 1") << 1 << QByteArray::fromHex("01030200017984");
    QTest::newRow("station 3") << 3 << Frame("0303020003");
    QTest::newRow("station 9, after a gap in the list") << 9 << Frame("0903020009");
    QTest::newRow("station 5, in the gap") << 5 << QByteArray();
    QTest::newRow("station 10, past the end") << 10 << QByteArray();
    QTest::newRow("station 254") << 254 << QByteArray();
}

void TestSimLine::eachStationAnswersItsOwnAddress() {
    QFETCH(int, address);
    QFETCH(QByteArray, expected);
    Line l;
    const auto outcome = l.line.hear(ReadStationAddress(address), 9600);
    QCOMPARE(OnTheLine(outcome).toHex(' '), expected.toHex(' '));
    QVERIFY(!outcome.collided);
    // composed counts the replies the modules made, apart from what went onto the line.
    QCOMPARE(outcome.composed.size(), expected.isEmpty() ? 0 : 1);
}

// Each request goes to 00, so every listed module answers. Equal replies are the hard case:
// merging identical bytes would leave one intact frame, which a master would accept.
void TestSimLine::collidedRepliesNeverPassTheCrc_data() {
    QTest::addColumn<QList<int>>("stations");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("answering");

    QTest::newRow("read of the address from 00, five modules")
        << QList<int>{1, 2, 3, 4, 9} << ReadStationAddress(0) << 5;
    QTest::newRow("read of the address from 00, two modules")
        << QList<int>{1, 2} << ReadStationAddress(0) << 2;
    // Equal modules give equal replies: the ID and the offsets are the same in each.
    QTest::newRow("read of the ID from 00: equal replies")
        << QList<int>{5, 6} << Frame("000300210001") << 2;
    QTest::newRow("offset write to 00: equal echoes")
        << QList<int>{1, 2, 3} << Frame("000602F9FFF6") << 3;
    QTest::newRow("exception replies from 00: equal")
        << QList<int>{7, 8} << Frame("0003FFF00001") << 2;
}

void TestSimLine::collidedRepliesNeverPassTheCrc() {
    QFETCH(QList<int>, stations);
    QFETCH(QByteArray, request);
    QFETCH(int, answering);
    Line l(stations);
    const auto outcome = l.line.hear(request, 9600);
    QCOMPARE(outcome.composed.size(), answering);
    QVERIFY(outcome.collided);
    const QByteArray line = OnTheLine(outcome);
    // Garbled bytes have to appear: silence would hide the collision from the master and leave the
    // CRC check below without a frame to test.
    QVERIFY(!line.isEmpty());
    QVERIFY2(!CrcPasses(line), line.toHex(' ').constData());
    // Nothing in it that a master could take for one module's reply.
    for (const QByteArray& reply : outcome.composed) {
        QVERIFY(line != reply);
    }
}

// Shows that a collision spoils the echoes but not the write, which takes effect in every module.
// The second half leaves one listener, so the same address 00 gives a clean echo.
void TestSimLine::writeToAddressZeroReachesEveryModule() {
    Line l;
    const auto outcome = l.line.hear(Frame("000602F9FFF6"), 9600); // CH2 offset -1.0
    QVERIFY(outcome.collided);
    for (int i = 0; i < l.line.size(); ++i) {
        QCOMPARE(l.line.module(i).offsetTenths(1), int16_t(-10));
    }
    // With one module at the line's speed only, its echo comes through whole.
    for (int i = 1; i < l.line.size(); ++i) {
        l.line.setBaud(i, 19200);
    }
    const QByteArray write = Frame("000602F9FFEC"); // -2.0
    const auto alone = l.line.hear(write, 9600);
    QVERIFY(!alone.collided);
    QCOMPARE(OnTheLine(alone), write);
    QCOMPARE(l.line.module(0).offsetTenths(1), int16_t(-20));
    // Still -1.0 from the first write, so the frame at 9600 did not reach a module set to 19200.
    QCOMPARE(l.line.module(1).offsetTenths(1), int16_t(-10));
}

void TestSimLine::stationFaultsStayWithTheirStation() {
    FaultOptions dropAll;
    // A rate of 1.0 hits every reply, so the outcome does not depend on chance.
    dropAll.dropRate = 1.0;
    FaultOptions badCrc;
    badCrc.crcErrorRate = 1.0;
    FaultOptions late;
    late.replyDelayMs = 40;
    Line l({1, 2, 3, 4}, {{2, dropAll}, {3, badCrc}, {4, late}});

    const auto one = l.line.hear(ReadStationAddress(1), 9600);
    QCOMPARE(OnTheLine(one), QByteArray::fromHex("01030200017984"));
    QCOMPARE(one.writes.front().delayMs, 0);

    const auto two = l.line.hear(ReadStationAddress(2), 9600);
    QVERIFY(two.writes.isEmpty());
    // A dropped reply is kept apart from the writes, so it can be told from a module that made no
    // reply.
    QCOMPARE(two.dropped.size(), 1);

    const QByteArray three = OnTheLine(l.line.hear(ReadStationAddress(3), 9600));
    // Seven bytes is the normal length: address, function, byte count, two data bytes and two CRC
    // bytes. The fault spoils the CRC check, not the length.
    QCOMPARE(three.size(), 7);
    QVERIFY(!CrcPasses(three));

    const auto four = l.line.hear(ReadStationAddress(4), 9600);
    QCOMPARE(OnTheLine(four), Frame("0403020004"));
    QCOMPARE(four.writes.front().delayMs, 40);

    // Indexes, not addresses: 0 is station 1 and 1 is station 2. Station 1 counts one reply after
    // four requests, since the other three were for its neighbours.
    QCOMPARE(l.line.faults(0).counts().replies, 1);
    QCOMPARE(l.line.faults(1).counts().dropped, 1);
}

void TestSimLine::stationAtAnotherSpeedIsSilentAndUnchanged_data() {
    QTest::addColumn<int>("lineBaud");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("answers");

    // Station 2 was set to 19200 (and restarted); the others are at 9600.
    QTest::newRow("station 2 at 9600") << 9600 << 2 << false;
    QTest::newRow("station 2 at 19200") << 19200 << 2 << true;
    QTest::newRow("station 1 at 9600") << 9600 << 1 << true;
    QTest::newRow("station 1 at 19200") << 19200 << 1 << false;
    QTest::newRow("station 3 at 300") << 300 << 3 << false;
}

// A write is used because it tests two things at once: an answer is the echo of the frame, and a
// module that misheard must keep its offset at 0.
void TestSimLine::stationAtAnotherSpeedIsSilentAndUnchanged() {
    QFETCH(int, lineBaud);
    QFETCH(int, address);
    QFETCH(bool, answers);
    Line l({1, 2, 3});
    l.line.setBaud(l.indexOf(2), 19200);
    const QByteArray write =
        Frame(QByteArray::number(address, 16).rightJustified(2, '0') + "0602F8000A"); // CH1 +1.0
    const auto outcome = l.line.hear(write, lineBaud);
    QCOMPARE(OnTheLine(outcome), answers ? write : QByteArray());
    QCOMPARE(l.line.module(l.indexOf(address)).offsetTenths(0), int16_t(answers ? 10 : 0));
    // misheard lists module indexes, not addresses, and the addressed module has to be in it
    // exactly when it stays silent.
    const auto& misheard = outcome.misheard;
    QCOMPARE(std::find(misheard.begin(), misheard.end(), l.indexOf(address)) != misheard.end(),
             !answers);
}

// Valid addresses run from 1 to 254, so both ends are tested just inside and just outside. One bad
// part refuses the whole list: "1-4,3" gives nothing, not 1 to 4.
void TestSimLine::stationListIsParsed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("stations"); // empty: refused

    QTest::newRow("range and single") << "1-4,9" << QList<int>{1, 2, 3, 4, 9};
    QTest::newRow("single") << "7" << QList<int>{7};
    QTest::newRow("whole range") << "250-254" << QList<int>{250, 251, 252, 253, 254};
    QTest::newRow("spaces") << " 3 , 5-6" << QList<int>{3, 5, 6};
    QTest::newRow("range of one") << "5-5" << QList<int>{5};
    QTest::newRow("leading zeros are decimal") << "08-010" << QList<int>{8, 9, 10};
    QTest::newRow("station 0") << "0-3" << QList<int>();
    QTest::newRow("station 255") << "250-255" << QList<int>();
    QTest::newRow("backwards") << "4-1" << QList<int>();
    QTest::newRow("twice") << "1-4,3" << QList<int>();
    QTest::newRow("empty part") << "1,,2" << QList<int>();
    QTest::newRow("not a number") << "a-b" << QList<int>();
    QTest::newRow("open range") << "3-" << QList<int>();
    QTest::newRow("three ends") << "1-2-3" << QList<int>();
    QTest::newRow("empty") << "" << QList<int>();
}

void TestSimLine::stationListIsParsed() {
    QFETCH(QString, text);
    QFETCH(QList<int>, stations);
    QList<int> got;
    QString error;
    const bool ok = ParseStationList(text, got, error);
    // An empty expected list stands for a refusal. Comparing got as well demands that no stations
    // from the good parts are left behind after a failure.
    QCOMPARE(ok, !stations.isEmpty());
    QCOMPARE(got, stations);
    if (!ok) {
        QVERIFY2(error.contains(QLatin1String("--stations")) && error.contains(text),
                 qPrintable(error));
    }
}

void TestSimLine::stationOptionsGoToTheirStation_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("station");
    // Text form of the setup: channels count from 0 here, so --broken 2 shows as 1, and "-" means
    // none broken.
    QTest::addColumn<QString>("expected");

    const QStringList line{"--stations", "1-4,9"};
    QTest::newRow("broken on station 3")
        << line + QStringList{"--broken", "2@3"} << 3 << "broken 1 drop 0 delay 0";
    QTest::newRow("broken on station 3, not on 2")
        << line + QStringList{"--broken", "2@3"} << 2 << "broken - drop 0 delay 0";
    // --broken adds up: the line-wide channel 1 and station 9's own channel 6 give 0,5. The drop
    // rates below replace each other instead of adding.
    QTest::newRow("broken everywhere and one more on 9")
        << line + QStringList{"--broken", "1", "--broken", "6@9"} << 9
        << "broken 0,5 drop 0 delay 0";
    QTest::newRow("drop rate on station 4")
        << line + QStringList{"--drop-rate", "0.3@4"} << 4 << "broken - drop 0.3 delay 0";
    QTest::newRow("drop rate on station 4, not on 1")
        << line + QStringList{"--drop-rate", "0.3@4"} << 1 << "broken - drop 0 delay 0";
    QTest::newRow("the station's own value wins, either order")
        << line + QStringList{"--drop-rate", "0.5@2", "--drop-rate", "0.1"} << 2
        << "broken - drop 0.5 delay 0";
    QTest::newRow("line-wide value for the others")
        << line + QStringList{"--drop-rate", "0.5@2", "--drop-rate", "0.1"} << 3
        << "broken - drop 0.1 delay 0";
    QTest::newRow("two stations, two delays")
        << line + QStringList{"--delay", "20@1", "--delay", "70@9"} << 9
        << "broken - drop 0 delay 70";
    // Without --stations the line has one module, and @ may name just the address given to it.
    QTest::newRow("one module: @ its own address")
        << QStringList{"--address", "7", "--drop-rate", "1@7"} << 7 << "broken - drop 1 delay 0";
}

void TestSimLine::stationOptionsGoToTheirStation() {
    QFETCH(QStringList, args);
    QFETCH(int, station);
    QFETCH(QString, expected);
    SimOptions o;
    QString error;
    QVERIFY2(ParseSimOptions(QStringList{"tqm6c250-sim"} + args, o, error), qPrintable(error));
    const StationSetup setup = SetupOfStation(o, station);
    QCOMPARE(int(setup.module.stationAddress), station);
    QStringList broken;
    for (int ch : setup.brokenChannels) {
        broken << QString::number(ch);
    }
    const QString got = QStringLiteral("broken %1 drop %2 delay %3")
                            .arg(broken.isEmpty() ? QStringLiteral("-") : broken.join(','))
                            .arg(setup.faults.dropRate)
                            .arg(setup.faults.replyDelayMs);
    QCOMPARE(got, expected);
}

void TestSimLine::badLineOptionsAreRefused_data() {
    QTest::addColumn<QStringList>("args");
    // Part of the message, so a refusal for some other reason fails the row.
    QTest::addColumn<QString>("named"); // what the message must name

    QTest::newRow("station not on the line")
        << QStringList{"--stations", "1-4", "--drop-rate", "0.3@5"}
        << "--drop-rate names station 5";
    QTest::newRow("one module, another station") << QStringList{"--broken", "2@3"} << "station 3";
    QTest::newRow("station 0 after @")
        << QStringList{"--stations", "1-4", "--broken", "2@0"} << "2@0";
    QTest::newRow("station 255 after @")
        << QStringList{"--stations", "1-4", "--temp", "1=20@255"} << "1=20@255";
    QTest::newRow("nothing after @") << QStringList{"--stations", "1-4", "--delay", "20@"} << "20@";
    QTest::newRow("rate above 1 for a station")
        << QStringList{"--stations", "1-4", "--drop-rate", "1.5@2"} << "--drop-rate";
    QTest::newRow("address and stations")
        << QStringList{"--address", "3", "--stations", "1-4"} << "--stations";
    QTest::newRow("bad list") << QStringList{"--stations", "1-300"} << "1-300";
    QTest::newRow("bias without channel") << QStringList{"--bias", "1.25"} << "--bias";
    QTest::newRow("bias channel 7") << QStringList{"--bias", "7=1.25"} << "--bias";
    QTest::newRow("bias beyond a thousand degrees")
        << QStringList{"--bias", "1=1000.5"} << "--bias";
}

void TestSimLine::badLineOptionsAreRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    SimOptions o;
    QString error;
    QVERIFY(!ParseSimOptions(QStringList{"tqm6c250-sim"} + args, o, error));
    QVERIFY2(error.contains(named), qPrintable(error));
}

void TestSimLine::biasIsAddedToWhatTheChannelReads_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("channel"); // 0-based
    // Hundredths of a degree: 3=1.25 is channel index 2 and 125. In the last row the station's own
    // 0.5 replaces the line-wide 0.2, giving 50 and not 70.
    QTest::addColumn<int>("biasHundredths");

    QTest::newRow("one module") << QStringList{"--bias", "3=1.25"} << 1 << 2 << 125;
    QTest::newRow("negative") << QStringList{"--bias", "1=-0.37"} << 1 << 0 << -37;
    // -20.00 is more than an offset can undo, which leads to the else branch at the end of the
    // test.
    QTest::newRow("beyond the offset's range") << QStringList{"--bias", "6=-20"} << 1 << 5 << -2000;
    QTest::newRow("station 2 of a line")
        << QStringList{"--stations", "1-3", "--bias", "3=1.25@2"} << 2 << 2 << 125;
    QTest::newRow("not on station 1 of that line")
        << QStringList{"--stations", "1-3", "--bias", "3=1.25@2"} << 1 << 2 << 0;
    QTest::newRow("the station's own wins")
        << QStringList{"--stations", "1-3", "--bias", "3=0.5@2", "--bias", "3=0.2"} << 2 << 2 << 50;
}

void TestSimLine::biasIsAddedToWhatTheChannelReads() {
    QFETCH(QStringList, args);
    QFETCH(int, station);
    QFETCH(int, channel);
    QFETCH(int, biasHundredths);
    SimOptions o;
    QString error;
    QVERIFY2(ParseSimOptions(QStringList{"tqm6c250-sim"} + args, o, error), qPrintable(error));
    const StationSetup setup = SetupOfStation(o, station);
    // One clock feeds both modules, so their drift is the same at each instant and the difference
    // of the readings is the bias alone.
    ManualTickSource ticks(5000);
    SimulatedModule plain(ticks);
    SimulatedModule biased(ticks, setup.module);
    for (const auto& bias : setup.biases) {
        biased.sensors().setBias(bias.first, bias.second);
    }
    // Drifting: the bias rides on the drift, at every instant.
    for (uint32_t at : {5000u, 37000u, 91000u}) {
        ticks.set(at);
        QCOMPARE(biased.readingHundredths(channel) - plain.readingHundredths(channel),
                 biasHundredths);
    }
    // Pinned at 20.00: the sensor reads 20.00 plus its bias, and an offset of
    // the opposite sign brings it back to within the offset's step.
    plain.sensors().pinChannel(channel, 2000);
    biased.sensors().pinChannel(channel, 2000);
    QCOMPARE(biased.readingHundredths(channel), 2000 + biasHundredths);
    // Tenths within the offset's range of -12.8 to 12.7. Integer division drops the remainder
    // toward zero: a bias of 125 gives -12, and -37 gives 3.
    const int offsetTenths = std::clamp(-biasHundredths / 10, -128, 127);
    // The cast keeps 16 bits, so -12 is sent as fff4; padding fills a small value such as 3 to
    // 0003. Each field needs its full width or the frame comes out at the wrong length.
    const QByteArray write =
        Frame(QByteArray::number(station, 16).rightJustified(2, '0') + "06" +
              QByteArray::number(REG_OFFSET + channel, 16).rightJustified(4, '0') +
              QByteArray::number(uint16_t(offsetTenths), 16).rightJustified(4, '0'));
    QCOMPARE(biased.handleFrame(write), std::optional<QByteArray>(write));
    const int left = biased.readingHundredths(channel) - 2000;
    // 1270 is the limit in hundredths that both signs can correct. A bias of 125 with offset -12
    // leaves 5, and -37 with 3 leaves -7, both under one step of 10.
    if (std::abs(biasHundredths) <= 1270) {
        QVERIFY2(std::abs(left) < 10, qPrintable(QString::number(left)));
    } else {
        // -2000 with the offset held at 127 leaves -730.
        QCOMPARE(left, biasHundredths + 10 * offsetTenths); // beyond what the offset corrects
    }
}

// The neighbours are asked to show that removal affects one address. Each row starts with a new
// line, so nothing carries over between rows.
void TestSimLine::pulledOutStationFallsSilentWhileOthersAnswer_data() {
    QTest::addColumn<bool>("putBack");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("answers");

    // Station 3 of 1-4 is pulled out.
    QTest::newRow("station 3 pulled out") << false << 3 << false;
    QTest::newRow("station 2 beside it") << false << 2 << true;
    QTest::newRow("station 4 beside it") << false << 4 << true;
    QTest::newRow("station 3 put back") << true << 3 << true;
}

void TestSimLine::pulledOutStationFallsSilentWhileOthersAnswer() {
    if (!HaveProgram("mbpoll")) {
        QSKIP("mbpoll is not installed");
    }
    QFETCH(bool, putBack);
    QFETCH(int, asked);
    QFETCH(bool, answers);
    InProcessLine line({1, 2, 3, 4});
    QString error;
    QVERIFY2(line.serve(&error), qPrintable(error));
    // Takes the station address: index 3 would be station 4, which has to go on answering.
    line.pullOut(3);
    if (putBack) {
        line.putBack(3);
    }
    // mbpoll counts registers from 1 unless told -0.
    const MbpollResult read =
        RunMbpoll(line.devicePath(), {"-a", QString::number(asked), "-0", "-r",
                                      QString::number(REG_STATION_ADDR), "-c", "1", "-o", "2"});
    // -o 2 ends the wait for a silent station after two seconds; mbpoll then has to exit with a
    // non-zero code.
    QCOMPARE(read.exitCode == 0, answers);
    // The register holds the station's own address, so the value also proves which module replied.
    // With -0 the key is the register number itself, and -1 means nothing was read.
    QCOMPARE(read.values.value(REG_STATION_ADDR, -1), answers ? asked : -1);
}

QTEST_GUILESS_MAIN(TestSimLine)
#include "tst_simline.moc"
