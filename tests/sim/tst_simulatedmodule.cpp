// The simulated module's slave logic, frame in and frame out. Expected frames
// are the tool's worked examples or carry CRCs computed outside this code base.

#include "HexBytes.h"
#include "ManualTickSource.h"
#include "Registers.h"
#include "SimulatedModule.h"
#include "TickSource.h"

#include <QtTest>

namespace {

// Checks the simulated module without any line or server: a request goes into handleFrame() as
// bytes, and the optional reply is compared as hex text, with "(none)" for silence. Time comes
// from a ManualTickSource, so restart silence and drift are stepped by the test and take no real
// time. Sensors can be pinned or marked broken to make readings predictable, and the same value is
// then read through the tenths and the hundredths registers. Each test builds its own tick source
// first and hands it to the module, so register writes do not carry over between tests or data
// rows.
QString hex(const std::optional<QByteArray>& frame) {
    return frame ? QString::fromLatin1(frame->toHex(' ').toUpper()) : QStringLiteral("(none)");
}

// Register values of a read reply: byte count at 2, then high byte first.
QVector<uint16_t> words(const QByteArray& reply) {
    // Stops before the two CRC bytes. For 01 03 04 00 00 09 E6 7D E9 it takes the pairs at 3 and
    // 5, giving 0x0000 and 0x09E6. An exception reply of 5 bytes yields an empty list, so callers
    // using at() need a normal reply. The uint8_t casts keep bytes above 0x7F from being
    // sign-extended.
    QVector<uint16_t> out;
    for (int at = 3; at + 1 < reply.size() - 2; at += 2) {
        out.append(static_cast<uint16_t>((uint8_t(reply[at]) << 8) | uint8_t(reply[at + 1])));
    }
    return out;
}

} // namespace

// Functions ending in _data fill the table for the test of the same name, which then runs once per
// row.
class TestSimulatedModule : public QObject {
    Q_OBJECT
private slots:
    void answersFrames_data();
    void answersFrames();
    void writesChangeRegisters_data();
    void writesChangeRegisters();
    void newStationAddressTakesEffectAfterEcho();
    void restartEchoesThenStaysSilent();
    void readingsInBothResolutionsAgree_data();
    void readingsInBothResolutionsAgree();
    void readsAllChannelsAsTheToolExpects();
    void brokenSensorReadsErrorValues();
    void readingsDriftSlowly();
};

void TestSimulatedModule::answersFrames_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("reply");

    QTest::newRow("read station address")
        << HexBytes("01 03 00 1E 00 01 E4 0C") << "01 03 02 00 01 79 84";
    // Address 00 is answered whatever the module's own address is, and the reply carries 00 as
    // well.
    QTest::newRow("read at address 00")
        << HexBytes("00 03 00 1E 00 01 E5 DD") << "00 03 02 00 01 44 44";
    QTest::newRow("write baud echoed")
        << HexBytes("01 06 00 1F 00 05 78 0F") << "01 06 00 1F 00 05 78 0F";
    QTest::newRow("offset write at 00")
        << HexBytes("00 06 02 F8 00 0A 88 55") << "00 06 02 F8 00 0A 88 55";
    // Offsets are signed tenths in two's complement: FF F6 is -10, or -1.0 degree.
    QTest::newRow("negative offset at 00")
        << HexBytes("00 06 02 F8 FF F6 C9 E4") << "00 06 02 F8 FF F6 C9 E4";
    QTest::newRow("ID") << HexBytes("01 03 00 21 00 01 D4 00") << "01 03 02 12 34 B5 33";

    // Exceptions set the top bit of the function code, so 03 becomes 83 and 06 becomes 86. The
    // byte after it is 01 for an unsupported function, 02 for a register that cannot be used this
    // way and 03 for a bad value, count or length.
    QTest::newRow("unknown register") << HexBytes("01 03 00 22 00 01 24 00") << "01 83 02 C0 F1";
    // Registers 0x20 to 0x25 include the unknown 0x22, and one bad register refuses the whole
    // read, with no partial data.
    QTest::newRow("range runs into unknown")
        << HexBytes("01 03 00 20 00 06 C4 02") << "01 83 02 C0 F1";
    // The second register would be 0x10000. An address that wrapped to 16 bits would read register
    // 0 instead.
    QTest::newRow("range beyond FFFF") << HexBytes("01 03 FF FF 00 02 C4 2F") << "01 83 02 C0 F1";
    QTest::newRow("restart register is write-only")
        << HexBytes("01 03 00 25 00 01 95 C1") << "01 83 02 C0 F1";
    QTest::newRow("count 0") << HexBytes("01 03 00 1E 00 00 25 CC") << "01 83 03 01 31";
    // 7E is 126 registers; their 252 data bytes plus 5 others would make a reply of 257 bytes,
    // over the 256 a frame may have.
    QTest::newRow("count 126") << HexBytes("01 03 00 1E 00 7E A5 EC") << "01 83 03 01 31";
    // A read-only register gives 02, unlike the rows below, where the register accepts writes and
    // the value is refused with 03.
    QTest::newRow("write read-only ID") << HexBytes("01 06 00 21 00 01 18 00") << "01 86 02 C3 A1";
    QTest::newRow("station address 0") << HexBytes("01 06 00 1E 00 00 E9 CC") << "01 86 03 02 61";
    QTest::newRow("station address 255") << HexBytes("01 06 00 1E 00 FF A9 8C") << "01 86 03 02 61";
    QTest::newRow("baud code 12") << HexBytes("01 06 00 1F 00 0C B8 09") << "01 86 03 02 61";
    QTest::newRow("stop code 3") << HexBytes("01 06 00 08 00 03 48 09") << "01 86 03 02 61";
    QTest::newRow("input type 0B") << HexBytes("01 06 00 DC 00 0B 09 F7") << "01 86 03 02 61";
    // 00 80 is 128 tenths. The range is lopsided, as in a signed byte: +12.8 is refused here,
    // while -12.8 is accepted in the resolution test further down.
    QTest::newRow("offset 12.8") << HexBytes("00 06 02 F8 00 80 09 F2") << "00 86 03 53 A1";
    QTest::newRow("wrong restart code") << HexBytes("01 06 00 25 12 34 95 76") << "01 86 03 02 61";
    QTest::newRow("function 10") << HexBytes("01 10 00 1E 00 01 61 CF") << "01 90 01 8D C0";
    // The CRC is right, so the frame counts as heard and gets an exception, where a damaged one
    // would get silence.
    QTest::newRow("9 bytes, right CRC")
        << HexBytes("01 03 00 1E 00 01 00 0C 4B") << "01 83 03 01 31";

    // From here on the module must not reply at all: it cannot trust a damaged frame's address,
    // and an answer meant for another station would collide with that station's own.
    QTest::newRow("bad CRC") << HexBytes("01 03 00 1E 00 01 E4 0D") << "(none)";
    QTest::newRow("another station") << HexBytes("02 03 00 1E 00 01 E4 3F") << "(none)";
    QTest::newRow("fragment") << HexBytes("01 03 00") << "(none)";
    QTest::newRow("nothing") << QByteArray() << "(none)";
}

void TestSimulatedModule::answersFrames() {
    QFETCH(QByteArray, request);
    QFETCH(QString, reply);
    ManualTickSource ticks(5000);
    SimulatedModule module(ticks);
    QCOMPARE(hex(module.handleFrame(request)), reply);
}

void TestSimulatedModule::writesChangeRegisters_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");

    QTest::newRow("baud 38400") << HexBytes("01 06 00 1F 00 07 F9 CE") << int(REG_BAUD) << 7;
    QTest::newRow("parity even") << HexBytes("01 06 00 09 00 02 D8 09") << int(REG_PARITY) << 2;
    QTest::newRow("input type K") << HexBytes("01 06 00 DC 00 10 49 FC") << int(REG_INPUT_TYPE)
                                  << 0x10;
    QTest::newRow("offset +1.0 via 00")
        << HexBytes("00 06 02 F8 00 0A 88 55") << int(REG_OFFSET) << 10;
    // The register is compared as its raw 16 bits, so -10 is expected as 0xFFF6.
    QTest::newRow("offset -1.0 via 00")
        << HexBytes("00 06 02 F8 FF F6 C9 E4") << int(REG_OFFSET) << 0xFFF6;
    QTest::newRow("station address via 00")
        << HexBytes("00 06 00 1E 00 07 A9 DF") << int(REG_STATION_ADDR) << 7;
}

void TestSimulatedModule::writesChangeRegisters() {
    QFETCH(QByteArray, request);
    QFETCH(int, reg);
    QFETCH(int, value);
    ManualTickSource ticks;
    SimulatedModule module(ticks);
    QCOMPARE(hex(module.handleFrame(request)), hex(request));
    // The register is read directly, not through a second frame, so the stored value is checked
    // apart from the reply code. An empty optional would fail the comparison too.
    QCOMPARE(module.readRegister(static_cast<uint16_t>(reg)), std::optional<uint16_t>(value));
}

void TestSimulatedModule::newStationAddressTakesEffectAfterEcho() {
    ManualTickSource ticks;
    SimulatedModule module(ticks);
    // The echo still comes from station 1.
    QCOMPARE(hex(module.handleFrame(HexBytes("01 06 00 1E 00 07 A8 0E"))),
             "01 06 00 1E 00 07 A8 0E");
    // The old address falls silent at once, with no restart needed; address 00 still answers, now
    // reporting 7.
    QCOMPARE(hex(module.handleFrame(HexBytes("01 03 00 1E 00 01 E4 0C"))), "(none)");
    QCOMPARE(hex(module.handleFrame(HexBytes("07 03 00 1E 00 01 E4 6A"))), "07 03 02 00 07 71 86");
    QCOMPARE(hex(module.handleFrame(HexBytes("00 03 00 1E 00 01 E5 DD"))), "00 03 02 00 07 C4 46");
}

void TestSimulatedModule::restartEchoesThenStaysSilent() {
    ManualTickSource ticks(1000);
    SimulatedModule module(ticks);
    const QByteArray restart = HexBytes("01 06 00 25 55 AA 27 2E");
    QCOMPARE(RESTART_CODE, uint16_t{0x55AA}); // the frame above carries it
    QCOMPARE(hex(module.handleFrame(restart)), hex(restart));
    // The restart is counted when the command is accepted, not when the silence ends.
    QCOMPARE(module.restartCount(), 1);

    const QByteArray read = HexBytes("01 03 00 1E 00 01 E4 0C");
    QCOMPARE(hex(module.handleFrame(read)), "(none)");
    // The silence lasts 1000 ticks: at 999 the module is still deaf, and the one further tick
    // below brings the answer back.
    ticks.advance(999);
    QCOMPARE(hex(module.handleFrame(read)), "(none)");
    // Had this been heard, the count at the end would be 2 and the silence would have begun anew.
    QCOMPARE(hex(module.handleFrame(restart)), "(none)"); // not heard, no second restart
    ticks.advance(1);
    QCOMPARE(hex(module.handleFrame(read)), "01 03 02 00 01 79 84");
    QCOMPARE(module.restartCount(), 1);
}

void TestSimulatedModule::readingsInBothResolutionsAgree_data() {
    QTest::addColumn<int>("sensor"); // hundredths
    QTest::addColumn<QByteArray>("offsetWrite");
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<int>("tenths");

    QTest::newRow("25.34, no offset") << 2534 << QByteArray() << 2534 << 253;
    // Halves round away from zero: 253.5 becomes 254 and, in the next row, -52.5 becomes -53.
    QTest::newRow("25.35 rounds up") << 2535 << QByteArray() << 2535 << 254;
    QTest::newRow("-5.25 rounds away") << -525 << QByteArray() << -525 << -53;
    QTest::newRow("-5.24") << -524 << QByteArray() << -524 << -52;
    // The offset of 10 tenths is 100 hundredths, so 2534 becomes 2634, and the tenths are rounded
    // from that sum to 263.
    QTest::newRow("+1.0 offset") << 2534 << HexBytes("00 06 02 F8 00 0A 88 55") << 2634 << 263;
    QTest::newRow("-1.0 offset") << 2534 << HexBytes("00 06 02 F8 FF F6 C9 E4") << 2434 << 243;
    // FF 80 is -128 tenths: -1830 - 1280 = -3110, the lowest offset the register takes in these
    // tests.
    QTest::newRow("-12.8 offset") << -1830 << HexBytes("00 06 02 F8 FF 80 48 02") << -3110 << -311;
}

void TestSimulatedModule::readingsInBothResolutionsAgree() {
    QFETCH(int, sensor);
    QFETCH(QByteArray, offsetWrite);
    QFETCH(int, hundredths);
    QFETCH(int, tenths);
    ManualTickSource ticks;
    SimulatedModule module(ticks);
    module.sensors().pinChannel(0, sensor);
    if (!offsetWrite.isEmpty()) {
        QCOMPARE(hex(module.handleFrame(offsetWrite)), hex(offsetWrite));
    }
    // Channel 0 is one register in tenths at 0x28 and two registers in hundredths at 0x2A8.
    const auto low = module.handleFrame(HexBytes("01 03 00 28 00 01 04 02"));
    const auto high = module.handleFrame(HexBytes("01 03 02 A8 00 02 44 53"));
    QVERIFY(low && high);
    QCOMPARE(int16_t(words(*low).at(0)), int16_t(tenths));
    const QVector<uint16_t> pair = words(*high);
    // The high word comes first. The halves are joined unsigned and then read as signed: FFFF and
    // FDF3 give -525.
    QCOMPARE(int32_t((uint32_t(pair.at(0)) << 16) | pair.at(1)), hundredths);
}

void TestSimulatedModule::readsAllChannelsAsTheToolExpects() {
    // The tool's decoding examples, played back by a module pinned to the
    // same temperatures: 25.0, 25.1, -0.5, broken, 0.0, 30.0 and so on.
    ManualTickSource ticks;
    SimulatedModule module(ticks);
    // The pins are in hundredths even here; the name refers to the registers read next. 2500 is
    // returned as 250 (00 FA) and -50 as -5 (FF FB).
    const int tenthsPins[] = {2500, 2510, -50, 0, 0, 3000};
    for (int ch = 0; ch < 6; ++ch) {
        module.sensors().pinChannel(ch, tenthsPins[ch]);
    }
    // Being broken outranks the pinned 0 and outlasts the second round of pins, so channel 3 gives
    // its error value in both replies.
    module.setBroken(3, true);
    QCOMPARE(hex(module.handleFrame(HexBytes("01 03 00 28 00 06 45 C0"))),
             "01 03 0C 00 FA 00 FB FF FB F8 00 00 00 01 2C D6 A1");

    const int hundredthsPins[] = {2500, 2501, -5, 0, 0, 30000};
    for (int ch = 0; ch < 6; ++ch) {
        module.sensors().pinChannel(ch, hundredthsPins[ch]);
    }
    // Six channels of two registers are 12 registers, hence the byte count 0x18 = 24. The value
    // 30000 (75 30) fits in the low word, while -5 fills the high word with FF FF.
    QCOMPARE(hex(module.handleFrame(HexBytes("01 03 02 A8 00 0C C5 97"))),
             "01 03 18 00 00 09 C4 00 00 09 C5 FF FF FF FB FF FF B0 00 00 00 00 00 00 00 75 30 6F "
             "01");

    module.sensors().pinChannel(0, 2534);
    QCOMPARE(hex(module.handleFrame(HexBytes("01 03 02 A8 00 02 44 53"))),
             "01 03 04 00 00 09 E6 7D E9");
    // Unlike the channel pins, this number comes back unscaled: 250 is 00 FA.
    module.sensors().pinDevice(250);
    QCOMPARE(hex(module.handleFrame(HexBytes("01 03 00 20 00 01 85 C0"))), "01 03 02 00 FA 38 07");
}

void TestSimulatedModule::brokenSensorReadsErrorValues() {
    ManualTickSource ticks;
    SimulatedModule module(ticks);
    module.setBroken(0, true);
    // An offset does not move an error value.
    QVERIFY(module.handleFrame(HexBytes("00 06 02 F8 00 0A 88 55")));
    // F8 00 is -2048 and, below, FF FF B0 00 is -20480. Had the offset of 10 tenths been added,
    // the first would read F8 0A.
    QCOMPARE(hex(module.handleFrame(HexBytes("01 03 00 28 00 01 04 02"))), "01 03 02 F8 00 FB 84");
    QCOMPARE(hex(module.handleFrame(HexBytes("01 03 02 A8 00 02 44 53"))),
             "01 03 04 FF FF B0 00 8F D7");
    module.setBroken(0, false);
    const auto healed = module.handleFrame(HexBytes("01 03 00 28 00 01 04 02"));
    QVERIFY(healed);
    // The channel is not pinned, so its exact reading is not fixed here; it only has to differ
    // from the error value.
    QVERIFY(int16_t(words(*healed).at(0)) != TEMP_0_1_ERROR);
}

void TestSimulatedModule::readingsDriftSlowly() {
    ManualTickSource ticks;
    SimulatedModule module(ticks);
    for (int ch = 0; ch < 6; ++ch) {
        // The channels share one clock, so it is set back to 0 and each channel is followed over
        // the same 120 simulated seconds.
        ticks.set(0);
        const int32_t start = module.readingHundredths(ch);
        int32_t previous = start;
        bool moved = false;
        for (int second = 1; second <= 120; ++second) {
            ticks.set(static_cast<uint32_t>(second * 1000));
            const int32_t now = module.readingHundredths(ch);
            // Stays true once the reading has left its start, even if it drifts back. Without it,
            // a constant reading would pass the limit on steps.
            moved = moved || now != start;
            // Like a real sensor: never more than 0.1 degree within a second.
            QVERIFY2(qAbs(now - previous) <= 10, qPrintable(QString::number(ch)));
            // Both readings are taken at the same tick, so the tenths must be the rounded
            // hundredths, with std::lround taking halves away from zero as in the table above.
            QCOMPARE(module.readingTenths(ch), int16_t(std::lround(now / 10.0)));
            previous = now;
        }
        QVERIFY2(moved, qPrintable(QString::number(ch)));
    }
}

QTEST_GUILESS_MAIN(TestSimulatedModule)
#include "tst_simulatedmodule.moc"
