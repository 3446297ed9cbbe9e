/*
 * Checks a register request from its frame to the end of its exchange on the line. The first slots
 * cover building the eight bytes and reading them back. The next ones feed in partly gathered
 * replies and ask how long the reply will be, whether the bytes can still become a fitting one and
 * whether enough have arrived. The last ones turn lengths into microseconds for given line
 * settings. Expected bytes and times are written out as constants, so an error in the request code
 * cannot cancel itself out.
 */
#include "HexBytes.h"
#include "RegisterRequest.h"

#include <QtTest>

// Needed to keep whole requests as table cells; it must come before the first addColumn or QFETCH
// of this type.
Q_DECLARE_METATYPE(RegisterRequest)

// The request model: its frame, its fitting replies, how long a reply that has
// begun will be, whether gathered bytes can still become one, and its line
// time. Frames and CRCs are worked examples (CRC-16/MODBUS computed bitwise,
// independently of the code under test).
class TestRegisterRequest : public QObject {
    Q_OBJECT
private slots:
    void frame_data();
    void frame();
    void ofFrameReadsBackTheRequest();
    void replyLength_data();
    void replyLength();
    void possiblePrefix_data();
    void possiblePrefix();
    void composedReplies();
    void lineTimes_data();
    void lineTimes();
    void quietTimeIsThreeAndAHalfCharacters_data();
    void quietTimeIsThreeAndAHalfCharacters();
};

void TestRegisterRequest::frame_data() {
    QTest::addColumn<RegisterRequest>("request");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("read the 0.01 temperatures")
        << RegisterRequest::read(1, 0x02A8, 12) << HexBytes("01 03 02 A8 00 0C C5 97");
    QTest::newRow("write baud code 11")
        << RegisterRequest::write(1, 0x001F, 0x000B) << HexBytes("01 06 00 1F 00 0B F9 CB");
    QTest::newRow("read station 2")
        << RegisterRequest::read(2, 0x001E, 1) << HexBytes("02 03 00 1E 00 01 E4 3F");
    QTest::newRow("restart station 3")
        << RegisterRequest::write(3, 0x0025, 0x55AA) << HexBytes("03 06 00 25 55 AA 26 CC");
    QTest::newRow("station 255") << RegisterRequest::read(255, 0x001E, 1)
                                 << HexBytes("FF 03 00 1E 00 01 F1 D2");
}

// pdu() is held to the first six bytes of the same frame, so it includes the station byte and
// leaves out just the CRC.
void TestRegisterRequest::frame() {
    QFETCH(RegisterRequest, request);
    QFETCH(QByteArray, frame);
    QCOMPARE(request.frame(), frame);
    QCOMPARE(request.pdu(), frame.left(6));
}

void TestRegisterRequest::ofFrameReadsBackTheRequest() {
    QCOMPARE(RegisterRequest::ofFrame(HexBytes("03 06 00 25 55 AA 26 CC")),
             std::optional<RegisterRequest>(RegisterRequest::write(3, 0x0025, 0x55AA)));
    // Five bytes are too few for a request, and the answer is an empty optional instead of a
    // partly filled request.
    QCOMPARE(RegisterRequest::ofFrame(HexBytes("01 03 00 1E 00")), std::nullopt);
}

// A length of 0 means that too little has arrived to tell, -1 that these bytes fit no reply to the
// request. Otherwise it is the full length with CRC: a read reply has 3 bytes in front, 2 per
// register and 2 of CRC, so six registers give 3 + 12 + 2 = 17.
void TestRegisterRequest::replyLength_data() {
    QTest::addColumn<RegisterRequest>("request");
    QTest::addColumn<QByteArray>("gathered");
    QTest::addColumn<int>("length");
    const RegisterRequest readOne = RegisterRequest::read(1, 0x0020, 1);
    const RegisterRequest readSix = RegisterRequest::read(1, 0x0028, 6);
    const RegisterRequest write = RegisterRequest::write(1, 0x001F, 5);
    QTest::newRow("nothing yet") << readOne << QByteArray() << 0;
    QTest::newRow("station only") << readOne << HexBytes("01") << 0;
    QTest::newRow("read, no count yet") << readOne << HexBytes("01 03") << 0;
    QTest::newRow("read of one") << readOne << HexBytes("01 03 02") << 7;
    QTest::newRow("read of six") << readSix << HexBytes("01 03 0C 00") << 17;
    // The count byte must be twice the number of registers asked for: 0C announces 12 bytes, but
    // one register brings 2.
    QTest::newRow("count for another read") << readOne << HexBytes("01 03 0C") << -1;
    // An exception carries the request's function with the top bit set, 03 becoming 83. Its length
    // is fixed at 5, so it is known from the second byte on, without a count.
    QTest::newRow("exception to the read") << readOne << HexBytes("01 83") << 5;
    QTest::newRow("other function") << readOne << HexBytes("01 04") << -1;
    QTest::newRow("exception to another function") << readOne << HexBytes("01 86") << -1;
    QTest::newRow("write echo") << write << HexBytes("01 06") << 8;
    QTest::newRow("exception to the write") << write << HexBytes("01 86 03") << 5;
    QTest::newRow("read reply to a write") << write << HexBytes("01 03 02") << -1;
    // The station does not change the length: another station's reply is gathered whole.
    QTest::newRow("another station") << readOne << HexBytes("04 03 02") << 7;
}

void TestRegisterRequest::replyLength() {
    QFETCH(RegisterRequest, request);
    QFETCH(QByteArray, gathered);
    QFETCH(int, length);
    QCOMPARE(request.replyLength(gathered), length);
}

// The two flags answer different questions. possible covers station, function, length and CRC;
// complete says only that the expected length has been reached, so a reply with a wrong CRC or a
// surplus byte is complete and yet no longer possible.
void TestRegisterRequest::possiblePrefix_data() {
    QTest::addColumn<RegisterRequest>("request");
    QTest::addColumn<QByteArray>("gathered");
    QTest::addColumn<bool>("possible");
    QTest::addColumn<bool>("complete");
    const RegisterRequest readOne = RegisterRequest::read(1, 0x001E, 1);
    QTest::newRow("nothing") << readOne << QByteArray() << true << false;
    QTest::newRow("its station") << readOne << HexBytes("01") << true << false;
    QTest::newRow("another station") << readOne << HexBytes("02") << false << false;
    QTest::newRow("under way") << readOne << HexBytes("01 03 02 00") << true << false;
    QTest::newRow("whole and sound") << readOne << HexBytes("01 03 02 00 05 78 47") << true << true;
    QTest::newRow("whole, CRC wrong")
        << readOne << HexBytes("01 03 02 00 05 78 48") << false << true;
    QTest::newRow("a byte beyond")
        << readOne << HexBytes("01 03 02 00 05 78 47 00") << false << true;
    QTest::newRow("other function") << readOne << HexBytes("01 04") << false << false;
    QTest::newRow("exception under way") << readOne << HexBytes("01 83 02") << true << false;
    // A request to station 0 does not fix who answers, so a reply from station 7 is accepted
    // whole.
    QTest::newRow("station 0 takes any")
        << RegisterRequest::read(0, 0x001E, 1) << HexBytes("07 03 02 00 03 70 45") << true << true;
    // Writing register 0x001E changes the station's address, so the echo may already come from the
    // new one, 9. The two rows below keep this exception narrow: neither address 8 nor the same
    // value written to 0x001F qualifies.
    QTest::newRow("new address answers its write")
        << RegisterRequest::write(1, 0x001E, 9) << HexBytes("09 06 00 1E") << true << false;
    QTest::newRow("a third address does not")
        << RegisterRequest::write(1, 0x001E, 9) << HexBytes("08 06") << false << false;
    QTest::newRow("new address for another register")
        << RegisterRequest::write(1, 0x001F, 9) << HexBytes("09 06") << false << false;
}

void TestRegisterRequest::possiblePrefix() {
    QFETCH(RegisterRequest, request);
    QFETCH(QByteArray, gathered);
    QFETCH(bool, possible);
    QFETCH(bool, complete);
    QCOMPARE(request.isPossiblePrefix(gathered), possible);
    QCOMPARE(request.isCompleteReply(gathered), complete);
}

// The replies are composed from the request itself: 0x00FA goes out high byte first behind a count
// of 2, an exception adds 0x80 to the function and carries only its code, and the echo repeats the
// write frame byte for byte.
void TestRegisterRequest::composedReplies() {
    QCOMPARE(RegisterRequest::read(1, 0x0020, 1).readReply({0x00FA}),
             HexBytes("01 03 02 00 FA 38 07"));
    QCOMPARE(RegisterRequest::read(1, 0x02F7, 1).exceptionReply(0x02), HexBytes("01 83 02 C0 F1"));
    QCOMPARE(RegisterRequest::write(1, 0x02F8, 200).exceptionReply(0x03),
             HexBytes("01 86 03 02 61"));
    QCOMPARE(RegisterRequest::write(1, 0x001F, 5).echoReply(), HexBytes("01 06 00 1F 00 05 78 0F"));
}

// A character is one start bit, 8 data bits, the parity bit if used and the stop bits, so 8N1 has
// 10 bits and both 8E1 and 8N2 have 11. Values go in as qint64 because a cell's type must match
// its column's.
void TestRegisterRequest::lineTimes_data() {
    QTest::addColumn<RegisterRequest>("request");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<qint64>("lineUs");
    // (8 request bytes + the longest reply) x bits per character / baud, truncated.
    QTest::newRow("six at 9600 8N1")
        << RegisterRequest::read(1, 0x28, 6) << 9600 << false << 1 << qint64(26041); // 25 x 10 bits
    QTest::newRow("one at 9600 8E1")
        << RegisterRequest::read(1, 0x1E, 1) << 9600 << true << 1 << qint64(17187); // 15 x 11 bits
    QTest::newRow("write at 19200 8N2") << RegisterRequest::write(1, 0x1F, 5) << 19200 << false << 2
                                        << qint64(9166); // 16 x 11 bits
    // The division has to come last: 37 * 11 = 407 bits at 115200 baud take 3532.9 us. Cutting one
    // character to 95 us first would give 37 * 95 = 3515.
    QTest::newRow("twelve at 115200 8O1") << RegisterRequest::read(1, 0x2A8, 12) << 115200 << true
                                          << 1 << qint64(3532); // 37 x 11 bits
}

void TestRegisterRequest::lineTimes() {
    QFETCH(RegisterRequest, request);
    QFETCH(int, baud);
    QFETCH(bool, parity);
    QFETCH(int, stopBits);
    QFETCH(qint64, lineUs);
    const LineTiming line = LineTiming::of(baud, parity, stopBits);
    QCOMPARE(request.lineTimeUs(line), lineUs);
    // The line counts as busy until the silence after the reply has passed too, so the two times
    // add up exactly.
    QCOMPARE(request.busyTimeUs(line), lineUs + line.quietUs());
}

void TestRegisterRequest::quietTimeIsThreeAndAHalfCharacters_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<qint64>("quietUs");
    // The RTU rule: 3.5 characters of 11 bits, 1.75 ms fixed above 19200.
    QTest::newRow("9600") << 9600 << qint64(4010);   // 3.5 x 1145.8
    QTest::newRow("19200") << 19200 << qint64(2005); // 3.5 x 572.9
    QTest::newRow("38400") << 38400 << qint64(1750);
    QTest::newRow("115200") << 115200 << qint64(1750);
}

void TestRegisterRequest::quietTimeIsThreeAndAHalfCharacters() {
    QFETCH(int, baud);
    QFETCH(qint64, quietUs);
    // Parity with one stop bit gives the 11-bit character that the expected values assume. The
    // small tolerance is for rounding in steps: at 19200 baud, 572.9 us cut to 572 gives 2002
    // instead of 2005.
    const qint64 got = LineTiming::of(baud, true, 1).quietUs();
    // Whole microseconds of the character, then of the 3.5.
    QVERIFY2(qAbs(got - quietUs) <= 5, qPrintable(QString::number(got)));
}

QTEST_APPLESS_MAIN(TestRegisterRequest)
#include "tst_registerrequest.moc"
