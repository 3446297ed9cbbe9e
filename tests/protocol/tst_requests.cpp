/*
 * Checks how protocol requests are composed, without opening a port. A request carries its frame
 * as hex text plus a description of the reply it expects; the tables pair built requests with
 * fixed frames, and FrameWithCrc must turn the text into exactly those bytes. From the expectation
 * the tests go on to the longest reply and the time to wait for it. The rest pins the lists whose
 * positions are turned into device codes, so a reordered entry fails here. A slot with a matching
 * _data slot runs once per row, and the tests share no state.
 */
#include "FrameCodec.h"
#include "HexBytes.h"
#include "NumberReading.h"
#include "PcPortEntries.h"
#include "Registers.h"
#include "Requests.h"

#include <QtTest>

// Qt Test stores table values by meta type, so both structs are declared here, ahead of the first
// addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(ReplyExpectation)

namespace {

// The forms the window turns its texts into; the readings themselves are
// tested on their own, here they only feed the composition.
uint8_t addrFrom(const char* text) {
    // The station address is one byte, so a larger number keeps its low eight bits: "257" gives 1
    // and "300" (0x12C) gives 0x2C.
    return StationAddressByte(QString::fromUtf8(text)).value;
}
uint16_t newAddrFrom(const char* text) {
    // The new address goes out as a 16-bit register value, so "300" stays whole here, whereas
    // addrFrom would cut it to one byte.
    return NewStationAddressValue(QString::fromUtf8(text)).value;
}
int16_t offsetFrom(const char* text) {
    // The value is in tenths: "1" becomes 10 and "-12.8" becomes -128.
    return OffsetValue(QString::fromUtf8(text)).value;
}

} // namespace

class TestRequests : public QObject {
    Q_OBJECT

private slots:
    void catalogue_data();
    void catalogue();
    void echoTexts();
    void expectations_data();
    void expectations();
    void expectationOfTypedFrame();
    void replyTimeout_data();
    void replyTimeout();
    void frameWithCrcRefusesMalformedText_data();
    void frameWithCrcRefusesMalformedText();
    void inputTypeTable_data();
    void inputTypeTable();
    void inputTypeOutsideTableLeavesOutput();
    void listEntries();
};

// Frames with CRC: worked examples where given, the rest computed with an
// independent CRC-16/MODBUS implementation (python, check value 0x4B37).
void TestRequests::catalogue_data() {
    // A frame is the station, the function, two bytes of register, two bytes of count or value,
    // and the CRC with its low byte first. The reply kind is held as a plain int, so it needs no
    // meta type of its own.
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("replyKind");

    using namespace Requests;
    // station address
    QTest::newRow("read addr, station 1")
        << readStationAddr(1) << HexBytes("0103001E0001E40C") << int(rkStationAddr);
    QTest::newRow("read addr, station 0")
        << readStationAddr(0) << HexBytes("0003001E0001E5DD") << int(rkStationAddr);
    // 256 is 0x100, whose low byte is 0, so the frame is the one for station 0.
    QTest::newRow("read addr, text 256")
        << readStationAddr(addrFrom("256")) << HexBytes("0003001E0001E5DD") << int(rkStationAddr);
    QTest::newRow("read addr, text 257")
        << readStationAddr(addrFrom("257")) << HexBytes("0103001E0001E40C") << int(rkStationAddr);
    QTest::newRow("read addr, text 300")
        << readStationAddr(addrFrom("300")) << HexBytes("2C03001E0001E271") << int(rkStationAddr);
    // -1 keeps its low byte as well and addresses station 0xFF.
    QTest::newRow("read addr, text -1")
        << readStationAddr(addrFrom("-1")) << HexBytes("FF03001E0001F1D2") << int(rkStationAddr);
    QTest::newRow("write addr 300")
        << writeStationAddr(1, newAddrFrom("300")) << HexBytes("0106001E012CE981") << int(rkNone);
    QTest::newRow("write addr 1") << writeStationAddr(1, newAddrFrom("1"))
                                  << HexBytes("0106001E0001280C") << int(rkNone);
    // 70000 is 0x11170; the low 16 bits, 0x1170, are what goes out.
    QTest::newRow("write addr 70000")
        << writeStationAddr(1, newAddrFrom("70000")) << HexBytes("0106001E1170E478") << int(rkNone);
    // A negative new address is cut to one byte, not two: -1 goes out as 0x00FF rather than
    // 0xFFFF.
    QTest::newRow("write addr -1")
        << writeStationAddr(1, newAddrFrom("-1")) << HexBytes("0106001E00FFA98C") << int(rkNone);
    // device line settings
    QTest::newRow("read baud") << readBaud(1) << HexBytes("0103001F0001B5CC") << int(rkDeviceBaud);
    // The argument is the position in the list of speeds, which is also the code written: 5 is
    // 9600, and 11 (0x0B) below is 115200.
    QTest::newRow("write baud 9600")
        << writeBaud(1, 5) << HexBytes("0106001F0005780F") << int(rkNone);
    QTest::newRow("write baud 115200")
        << writeBaud(1, 11) << HexBytes("0106001F000BF9CB") << int(rkNone);
    QTest::newRow("read stop bits")
        << readStopBits(1) << HexBytes("01030008000105C8") << int(rkStopBits);
    QTest::newRow("write stop bits 2.0")
        << writeStopBits(1, 2) << HexBytes("01060008000289C9") << int(rkNone);
    // Station 0 is accepted and passed through as the first byte; nothing replaces it with a
    // default.
    QTest::newRow("write stop bits, station 0")
        << writeStopBits(0, 1) << HexBytes("000600080001C819") << int(rkNone);
    QTest::newRow("read parity") << readParity(1) << HexBytes("0103000900015408") << int(rkParity);
    QTest::newRow("write parity ODD")
        << writeParity(1, 1) << HexBytes("0106000900019808") << int(rkNone);
    // per channel: input type
    QTest::newRow("read type CH1")
        << readInputType(1, 0) << HexBytes("010300DC000145F0") << int(rkInputType);
    // Input types lie one register per channel from 0x00DC, so CH6 is 0x00DC + 5 = 0x00E1.
    QTest::newRow("read type CH6")
        << readInputType(1, 5) << HexBytes("010300E10001D43C") << int(rkInputType);
    // With no channel chosen the index is -1 and still goes into the sum, giving 0x00DB, one below
    // CH1. The offset read further down behaves alike with 0x02F7.
    QTest::newRow("read type, no channel")
        << readInputType(1, -1) << HexBytes("010300DB0001F431") << int(rkInputType);
    // The type is given as a list position and sent as a device code: position 11 is K, which goes
    // out as 0x10, to register 0x00DC + 2.
    QTest::newRow("write type CH3 K")
        << writeInputType(1, 2, 11) << HexBytes("010600DE0010E83C") << int(rkNone);
    QTest::newRow("write type CH1 N")
        << writeInputType(1, 0, 18) << HexBytes("010600DC0017083E") << int(rkNone);
    // per channel: offset
    QTest::newRow("read offset CH1")
        << readOffset(1, 0) << HexBytes("010302F800010443") << int(rkOffset);
    QTest::newRow("read offset, no channel")
        << readOffset(1, -1) << HexBytes("010302F700013440") << int(rkOffset);
    QTest::newRow("write offset 1")
        << writeOffset(0, 0, offsetFrom("1")) << HexBytes("000602F8000A8855") << int(rkNone);
    // -1 degree is -10 tenths, sent as two's complement 0xFFF6.
    QTest::newRow("write offset -1")
        << writeOffset(0, 0, offsetFrom("-1")) << HexBytes("000602F8FFF6C9E4") << int(rkNone);
    QTest::newRow("write offset -12.8")
        << writeOffset(0, 0, offsetFrom("-12.8")) << HexBytes("000602F8FF804802") << int(rkNone);
    QTest::newRow("write offset 12.7")
        << writeOffset(0, 0, offsetFrom("12.7")) << HexBytes("000602F8007F49B2") << int(rkNone);
    // 0.25 is 2.5 tenths and goes to 2, while 0.75 below is 7.5 tenths and goes to 8: halves round
    // to the even neighbour.
    QTest::newRow("write offset 0.25")
        << writeOffset(0, 0, offsetFrom("0.25")) << HexBytes("000602F800028993") << int(rkNone);
    QTest::newRow("write offset 0.75")
        << writeOffset(0, 0, offsetFrom("0.75")) << HexBytes("000602F800080994") << int(rkNone);
    QTest::newRow("write offset CH6")
        << writeOffset(0, 5, offsetFrom("1")) << HexBytes("000602FD000A9854") << int(rkNone);
    // identity and module temperature
    QTest::newRow("read ID") << readDeviceId(1) << HexBytes("010300210001D400") << int(rkDeviceId);
    QTest::newRow("read device temp")
        << readDeviceTemp(1) << HexBytes("01030020000185C0") << int(rkDeviceTemp);
    // channel temperatures
    QTest::newRow("CH1 0.1") << readChannel(1, 0, false) << HexBytes("0103002800010402")
                             << int(rkCh1);
    // At 0.1 resolution a channel takes one register, counted from 0x0028, so CH2 is 0x0029.
    QTest::newRow("CH2 0.1") << readChannel(1, 1, false) << HexBytes("01030029000155C2")
                             << int(rkCh2);
    // At 0.01 a channel takes two registers from 0x02A8, so the step is doubled: CH2 starts at
    // 0x02AA and CH6 at 0x02A8 + 10 = 0x02B2.
    QTest::newRow("CH2 0.01") << readChannel(1, 1, true) << HexBytes("010302AA0002E593")
                              << int(rkCh2);
    QTest::newRow("CH3 0.01") << readChannel(1, 2, true) << HexBytes("010302AC00020592")
                              << int(rkCh3);
    QTest::newRow("CH3 0.1") << readChannel(1, 2, false) << HexBytes("0103002A0001A5C2")
                             << int(rkCh3);
    QTest::newRow("CH4 0.01") << readChannel(1, 3, true) << HexBytes("010302AE0002A452")
                              << int(rkCh4);
    QTest::newRow("CH5 0.1") << readChannel(1, 4, false) << HexBytes("0103002C000145C3")
                             << int(rkCh5);
    QTest::newRow("CH6 0.01") << readChannel(1, 5, true) << HexBytes("010302B200026594")
                              << int(rkCh6);
    QTest::newRow("all 0.1") << readAllChannels(1, false) << HexBytes("01030028000645C0")
                             << int(rkAllChannels);
    // Six channels of two registers each make a count of 12, or 0x000C.
    QTest::newRow("all 0.01") << readAllChannels(1, true) << HexBytes("010302A8000CC597")
                              << int(rkAllChannels);
    // restart
    QTest::newRow("restart") << restart(1) << HexBytes("0106002555AA272E") << int(rkNone);
}

void TestRequests::catalogue() {
    QFETCH(Request, request);
    QFETCH(QByteArray, frame);
    QFETCH(int, replyKind);

    // Every request in the table is a fixed eight bytes, six of content and two of CRC. The
    // left(6) below relies on that.
    QCOMPARE(frame.size(), 8);
    // The text holds the frame without its CRC, in upper case with single blanks, such as "01 03
    // 00 1E 00 01".
    QCOMPARE(request.text, QString::fromLatin1(frame.left(6).toHex(' ').toUpper()));
    QCOMPARE(request.replyKind(), replyKind);
    const std::optional<QByteArray> sent = FrameWithCrc(request.text);
    // QVERIFY leaves the function on failure, so the optional is not dereferenced below when the
    // text was refused.
    QVERIFY(sent.has_value());
    QCOMPARE(*sent, frame);
}

void TestRequests::echoTexts() {
    const QByteArray frame = HexBytes("0103001E0001E40C");
    // The echo shows the whole frame with its CRC, after a label, a blank and a CR LF.
    QCOMPARE(SentEcho(frame), QStringLiteral("发送: \r\n01 03 00 1E 00 01 E4 0C"));
    QCOMPARE(ReceivedEcho(HexBytes("01030200017984")),
             QStringLiteral("接收: \r\n01 03 02 00 01 79 84"));
}

// What each request expects back: function, registers asked for, resolution.
void TestRequests::expectations_data() {
    QTest::addColumn<Request>("request");
    QTest::addColumn<ReplyExpectation>("expected");

    using namespace Requests;
    // The fields are the reply kind, the function code, the number of registers and whether the
    // values have 0.01 resolution.
    QTest::newRow("station address")
        << readStationAddr(1) << ReplyExpectation{rkStationAddr, 0x03, 1, false};
    // A missing channel changes the register address but not the shape of the reply expected.
    QTest::newRow("input type, no channel")
        << readInputType(1, -1) << ReplyExpectation{rkInputType, 0x03, 1, false};
    QTest::newRow("offset CH6") << readOffset(1, 5) << ReplyExpectation{rkOffset, 0x03, 1, false};
    QTest::newRow("CH3 0.1") << readChannel(1, 2, false) << ReplyExpectation{rkCh3, 0x03, 1, false};
    QTest::newRow("CH3 0.01") << readChannel(1, 2, true) << ReplyExpectation{rkCh3, 0x03, 2, true};
    QTest::newRow("all 0.1") << readAllChannels(1, false)
                             << ReplyExpectation{rkAllChannels, 0x03, 6, false};
    QTest::newRow("all 0.01") << readAllChannels(1, true)
                              << ReplyExpectation{rkAllChannels, 0x03, 12, true};
    // A write is expected back with function 0x06 and no registers to decode, hence a count of 0
    // and rkNone.
    QTest::newRow("write baud") << writeBaud(1, 5) << ReplyExpectation{rkNone, 0x06, 0, false};
    QTest::newRow("write offset") << writeOffset(0, 0, -10)
                                  << ReplyExpectation{rkNone, 0x06, 0, false};
    QTest::newRow("restart") << restart(1) << ReplyExpectation{rkNone, 0x06, 0, false};
}

void TestRequests::expectations() {
    QFETCH(Request, request);
    QFETCH(ReplyExpectation, expected);
    QCOMPARE(request.expects, expected);
    // The kind can be asked for in two ways; both must give the same answer.
    QCOMPARE(request.expects.replyKind, request.replyKind());
}

void TestRequests::expectationOfTypedFrame() {
    // For a frame given as bytes, function and count are taken from the frame (0x000C is 12). The
    // bytes do not tell the kind and resolution, so the caller supplies them.
    const ReplyExpectation read =
        ExpectationOfFrame(HexBytes("010302A8000CC597"), rkAllChannels, true);
    // The outer parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    QCOMPARE(read, (ReplyExpectation{rkAllChannels, 0x03, 12, true}));
    // In a write the same two bytes are a value, here 0x000B, so the register count must come out
    // as 0 and not 11.
    const ReplyExpectation write = ExpectationOfFrame(HexBytes("0106001F000BF9CB"), rkNone, false);
    QCOMPARE(write, (ReplyExpectation{rkNone, 0x06, 0, false}));
}

// Line time of request and longest reply, worked by hand: bits = bytes x bits
// per byte, ms = bits x 1000 / baud rounded up, plus 500.
void TestRequests::replyTimeout_data() {
    QTest::addColumn<Request>("request");
    QTest::addColumn<int>("baud");
    // Start bit, eight data bits, optional parity and stop bits: 10 for 8N1, 11 for 8E1, 12 for
    // 8O2.
    QTest::addColumn<int>("bitsPerByte");
    // A read reply has five bytes around its data and two per register: 7 for one register, 9 for
    // two, 17 for six, 29 for twelve. A write is answered with eight bytes.
    QTest::addColumn<int>("longestReply");
    QTest::addColumn<int>("timeoutMs");

    using namespace Requests;
    // (8 + 7) x 10 = 150 bits at 9600: 15.6 ms
    QTest::newRow("one register, 9600 8N1") << readDeviceTemp(1) << 9600 << 10 << 7 << 516;
    // (8 + 29) x 10 = 370 bits: 38.5 ms
    QTest::newRow("all 0.01, 9600 8N1") << readAllChannels(1, true) << 9600 << 10 << 29 << 539;
    // (8 + 8) x 11 = 176 bits at 300: 586.7 ms
    QTest::newRow("write, 300 8E1") << writeBaud(1, 5) << 300 << 11 << 8 << 1087;
    // (8 + 17) x 12 = 300 bits at 115200: 2.6 ms
    QTest::newRow("all 0.1, 115200 8O2") << readAllChannels(1, false) << 115200 << 12 << 17 << 503;
    // (8 + 9) x 10 = 170 bits at 1200: 141.7 ms
    QTest::newRow("CH1 0.01, 1200 8N1") << readChannel(1, 0, true) << 1200 << 10 << 9 << 642;
    // An unknown speed leaves only the grace.
    QTest::newRow("speed 0") << readDeviceTemp(1) << 0 << 10 << 7 << 500;
}

void TestRequests::replyTimeout() {
    QFETCH(Request, request);
    QFETCH(int, baud);
    QFETCH(int, bitsPerByte);
    QFETCH(int, longestReply);
    QFETCH(int, timeoutMs);
    // The length is checked before the time that depends on it, so a failure tells which of the
    // two went wrong.
    QCOMPARE(LongestReplyBytes(request.expects), longestReply);
    QCOMPARE(ReplyTimeoutMs(8, request.expects, baud, bitsPerByte), timeoutMs);
}

void TestRequests::frameWithCrcRefusesMalformedText_data() {
    QTest::addColumn<QString>("text");
    // Empty text is refused and does not become a frame made of a CRC alone.
    QTest::newRow("empty") << QString();
    // Exactly one blank may stand between bytes.
    QTest::newRow("double blank") << QStringLiteral("01  03");
    QTest::newRow("not hex") << QStringLiteral("01 0G");
    // Three digits do not fit a byte, and the text is refused as a whole instead of being cut to
    // 0x00.
    QTest::newRow("above FF") << QStringLiteral("01 100");
}

void TestRequests::frameWithCrcRefusesMalformedText() {
    QFETCH(QString, text);
    QVERIFY(!FrameWithCrc(text).has_value());
}

void TestRequests::inputTypeTable_data() {
    // Codes follow positions up to 10 (0x0A), then jump: from position 11 on the code is position
    // + 5, so 11 is 0x10 and 18 is 0x17. The rows take both ends of each run.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("code");
    QTest::newRow("PT100") << 0 << "PT100" << 0x00;
    QTest::newRow("PT1000") << 1 << "PT1000" << 0x01;
    QTest::newRow("G53") << 10 << "G53" << 0x0A;
    QTest::newRow("K") << 11 << "K" << 0x10;
    QTest::newRow("S") << 14 << "S" << 0x13;
    QTest::newRow("N") << 18 << "N" << 0x17;
}

void TestRequests::inputTypeTable() {
    QFETCH(int, position);
    QFETCH(QString, entry);
    QFETCH(int, code);

    QCOMPARE(InputTypeEntries().at(position), entry);
    // 0xEE is neither a position nor a code in the table, so a conversion that writes nothing is
    // noticed. It is set again before the way back.
    uint8_t out = 0xEE;
    ListIndex_to_type(static_cast<uint8_t>(position), out);
    QCOMPARE(int(out), code);
    out = 0xEE;
    type_to_ListIndex(static_cast<uint8_t>(code), out);
    QCOMPARE(int(out), position);
}

void TestRequests::inputTypeOutsideTableLeavesOutput() {
    // 0x0B and 0x0F are the ends of the gap between the two runs of codes, and 0x18 is the first
    // value past the table.
    for (int code : {0x0B, 0x0F, 0x18, 0xFF}) {
        // An unknown input leaves the output as it was, so a caller has to preset it with the
        // value it wants in that case.
        uint8_t out = 0x42;
        type_to_ListIndex(static_cast<uint8_t>(code), out);
        QCOMPARE(int(out), 0x42);
    }
    // The table has 19 entries, so 19 is the first position outside it.
    for (int position : {19, 0xFF}) {
        uint8_t out = 0x42;
        ListIndex_to_type(static_cast<uint8_t>(position), out);
        QCOMPARE(int(out), 0x42);
    }
}

void TestRequests::listEntries() {
    const QStringList rates{"300",   "600",   "1200",  "2400",  "4800",  "9600",
                            "19200", "38400", "43000", "56000", "57600", "115200"};
    QCOMPARE(DeviceBaudEntries(), rates);
    // PC and device lists are the same, so one position means one speed in both.
    QCOMPARE(PcBaudEntries(), rates);
    // Stop bit positions do not match between the sides: two stop bits are position 1 here but
    // position 2 in the device list, which also has 1.5.
    QCOMPARE(PcStopBitEntries(), (QStringList{"1", "2"}));
    QCOMPARE(PcParityEntries(), (QStringList{"None", "Odd", "Even"}));
    // The speeds the PC side cannot run, and the one shown instead.
    QCOMPARE(rates.at(kBaudCode43000), QStringLiteral("43000"));
    QCOMPARE(rates.at(kBaudCode56000), QStringLiteral("56000"));
    QCOMPARE(rates.at(kBaudCode9600), QStringLiteral("9600"));
    QCOMPARE(DeviceStopBitEntries(), (QStringList{"1.0", "1.5", "2.0"}));
    QCOMPARE(DeviceParityEntries(), (QStringList{"NONE", "ODD", "EVEN"}));
    QCOMPARE(ChannelEntries(), (QStringList{"CH1", "CH2", "CH3", "CH4", "CH5", "CH6"}));
    // The order matters as much as the names, because ListIndex_to_type turns these positions into
    // codes.
    QCOMPARE(InputTypeEntries(),
             (QStringList{"PT100", "PT1000", "PT10", "PT500", "PT800", "CU10", "CU50", "CU100",
                          "BA1", "BA2", "G53", "K", "J", "R", "S", "T", "E", "B", "N"}));
}

QTEST_APPLESS_MAIN(TestRequests)
#include "tst_requests.moc"
