/*
 * Holds the frame functions to fixed bytes: hex text to bytes and back, and computing and checking
 * the CRC. A slot with a table runs once per row, filled beforehand by the slot of the same name
 * plus _data. Request rows travel from command text through the CRC to printed text, while reply
 * rows go straight to the check, intact, altered, padded or cut short. Wherever a frame is
 * accepted, its CRC stands low byte first. The class keeps no state, so no slot depends on
 * another.
 */
#include "FrameCodec.h"
#include "HexBytes.h"

#include <QtTest>

#include <optional>

// Expected frames and CRCs are the published Modbus examples, cross-checked
// with an independent CRC-16/MODBUS implementation (python crcmod "modbus").
class TestFrameCodec : public QObject {
    Q_OBJECT
private slots:
    void requestFrames_data();
    void requestFrames();
    void withCrc_data();
    void withCrc();
    void replyAccepted();
    void replyWithOneByteChanged_data();
    void replyWithOneByteChanged();
    void crcCheckValue();
    void crcOfNoBytes();
    void crcCoversOnlyNums_data();
    void crcCoversOnlyNums();
    void checkCrc_data();
    void checkCrc();
    void checkCrcStaysInsideTheData();
    void hexString_data();
    void hexString();
    void everyByteRoundTrips();
    void textToBytes_data();
    void textToBytes();
    void textNeverProducedIsRejected_data();
    void textNeverProducedIsRejected();
    void otherDelimiter();
};

// Each row pairs a six-byte command with the eight bytes to send. Register and value go high byte
// first, the CRC low byte first: the first row's CRC is 0x0CE4 and so ends the frame as E4 0C.
void TestFrameCodec::requestFrames_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("frame");
    QTest::newRow("station 1 read address") << "01 03 00 1E 00 01"
                                            << "01 03 00 1E 00 01 E4 0C";
    QTest::newRow("station 0 read address") << "00 03 00 1E 00 01"
                                            << "00 03 00 1E 00 01 E5 DD";
    QTest::newRow("six temperatures 0.1") << "01 03 00 28 00 06"
                                          << "01 03 00 28 00 06 45 C0";
    QTest::newRow("six temperatures 0.01") << "01 03 02 A8 00 0C"
                                           << "01 03 02 A8 00 0C C5 97";
    QTest::newRow("write baud 9600") << "01 06 00 1F 00 05"
                                     << "01 06 00 1F 00 05 78 0F";
    QTest::newRow("offset +1.0") << "00 06 02 F8 00 0A"
                                 << "00 06 02 F8 00 0A 88 55";
    // Offsets travel in tenths as 16-bit two's complement: -1.0 is -10, and 65536 - 10 = 65526 =
    // 0xFFF6, sent as FF F6.
    QTest::newRow("offset -1.0") << "00 06 02 F8 FF F6"
                                 << "00 06 02 F8 FF F6 C9 E4";
    QTest::newRow("lower-case template") << "01 03 02 a8 00 0c"
                                         << "01 03 02 A8 00 0C C5 97";
}

// The request path: text to bytes, CRC written into the two bytes after the
// covered ones of the same buffer, back to text.
void TestFrameCodec::requestFrames() {
    QFETCH(QString, command);
    QFETCH(QString, frame);

    const std::optional<QByteArray> composed = GetByteArrForHexString(command, " ");
    QVERIFY(composed.has_value());
    QCOMPARE(composed->size(), 6);

    QByteArray bytes = *composed;
    // The room for the CRC must exist before raw is taken, because append may move the buffer and
    // leave an earlier pointer dangling. The two zeros do not affect the result, since only the
    // first 6 bytes are covered.
    bytes.append(2, '\0');
    auto* raw = reinterpret_cast<uint8_t*>(bytes.data());
    GetCRC(raw, 6, raw[6], raw[7]);
    QCOMPARE(GetHEXString(bytes), frame);
    QVERIFY(CheckCRC(bytes, 8));

    uint8_t crcL = 0, crcH = 0;
    GetCRC(*composed, 6, crcL, crcH);
    QCOMPARE(crcL, raw[6]);
    QCOMPARE(crcH, raw[7]);
}

// Qt Test finds a table by its slot's name, so forwarding here holds both ways of framing to the
// same expected bytes.
void TestFrameCodec::withCrc_data() {
    requestFrames_data();
}

// The same frames from a body (WithCrc) and from command text (FrameWithCrc).
void TestFrameCodec::withCrc() {
    QFETCH(QString, command);
    QFETCH(QString, frame);
    const std::optional<QByteArray> body = GetByteArrForHexString(command, " ");
    QVERIFY(body.has_value());
    QCOMPARE(GetHEXString(WithCrc(*body)), frame);
    const std::optional<QByteArray> framed = FrameWithCrc(command);
    QVERIFY(framed.has_value());
    QCOMPARE(GetHEXString(*framed), frame);
    // A reply body: low byte first.
    QCOMPARE(WithCrc(HexBytes("0103020001")), HexBytes("01030200017984"));
}

void TestFrameCodec::replyAccepted() {
    QVERIFY(CheckCRC(HexBytes("01030200017984"), 7));
}

// Seven positions times three masks give 21 rows. No mask is zero, so every row really alters the
// reply, the CRC bytes at index 5 and 6 included.
void TestFrameCodec::replyWithOneByteChanged_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("mask");
    for (int index = 0; index < 7; ++index) {
        for (int mask : {0x01, 0x80, 0xFF}) {
            QTest::addRow("byte %d xor %02X", index, mask) << index << mask;
        }
    }
}

void TestFrameCodec::replyWithOneByteChanged() {
    QFETCH(int, index);
    QFETCH(int, mask);
    QByteArray reply = HexBytes("01030200017984");
    // char may be signed, so the byte is widened as uint8_t before the XOR: 0x84 ^ 0xFF gives
    // 0x7B. A CRC-16 detects any change confined to one byte, so no row may pass.
    reply[index] = static_cast<char>(static_cast<uint8_t>(reply[index]) ^ mask);
    QVERIFY(!CheckCRC(reply, 7));
}

void TestFrameCodec::crcCheckValue() {
    uint8_t crcL = 0, crcH = 0;
    GetCRC(QByteArray("123456789"), 9, crcL, crcH);
    QCOMPARE(crcL, uint8_t(0x37));
    QCOMPARE(crcH, uint8_t(0x4B));
}

// With a count of 0 nothing is summed although the data holds two bytes, and the start value FF FF
// comes out. The outputs begin as 12 34 to show that they are written even then.
void TestFrameCodec::crcOfNoBytes() {
    uint8_t crcL = 0x12, crcH = 0x34;
    GetCRC(HexBytes("0103"), 0, crcL, crcH);
    QCOMPARE(crcL, uint8_t(0xFF));
    QCOMPARE(crcH, uint8_t(0xFF));
}

// Every row has bytes behind the covered ones, so nums and not the array's size must set the end.
// The crc column is a number, not wire order: 0x0CE4 means E4 in crcL and 0C in crcH.
void TestFrameCodec::crcCoversOnlyNums_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("nums");
    QTest::addColumn<int>("crc");
    QTest::newRow("request then junk") << HexBytes("0103001E0001FFFFFF") << 6 << 0x0CE4;
    QTest::newRow("first five digits") << QByteArray("123456789") << 5 << 0xA471;
    QTest::newRow("one byte of three") << HexBytes("AE0102") << 1 << 0xFC3E;
}

void TestFrameCodec::crcCoversOnlyNums() {
    QFETCH(QByteArray, data);
    QFETCH(int, nums);
    QFETCH(int, crc);
    uint8_t crcL = 0, crcH = 0;
    GetCRC(data, static_cast<int16_t>(nums), crcL, crcH);
    QCOMPARE(int(crcL), crc & 0xFF);
    QCOMPARE(int(crcH), crc >> 8);
}

void TestFrameCodec::checkCrc_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("nums");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << QByteArray() << 0 << false;
    QTest::newRow("one byte") << HexBytes("01") << 1 << false;
    // These two bytes do match the CRC of nothing, yet a frame needs at least one covered byte, so
    // 3 is the smallest count accepted.
    QTest::newRow("FF FF, the CRC of no bytes") << HexBytes("FFFF") << 2 << false;
    QTest::newRow("3 bytes, CRC of the first") << HexBytes("017E80") << 3 << true;
    QTest::newRow("3 bytes, CRC of 00") << HexBytes("00BF40") << 3 << true;
    QTest::newRow("3 bytes, CRC bytes swapped") << HexBytes("01807E") << 3 << false;
    QTest::newRow("request") << HexBytes("0103001E0001E40C") << 8 << true;
    QTest::newRow("request, CRC high first") << HexBytes("0103001E00010CE4") << 8 << false;
    QTest::newRow("reply then junk, Nums 7") << HexBytes("01030200017984AABB") << 7 << true;
    QTest::newRow("reply then junk, Nums 9") << HexBytes("01030200017984AABB") << 9 << false;
    // The array's own last bytes, 79 84, play no part: with a count of 3 the CRC is taken from
    // index 1 and 2, and 7E 80 belongs to 01.
    QTest::newRow("CRC read at Nums-2, Nums-1") << HexBytes("017E80017984") << 3 << true;
}

// A Nums beyond the data must not read past it, even where the memory after
// the data would hold a matching CRC byte.
void TestFrameCodec::checkCrcStaysInsideTheData() {
    const QByteArray backing = HexBytes("017E80");
    // fromRawData makes no copy, so the 80 really lies right behind the two visible bytes and
    // would complete a valid frame if read. For the same reason backing must outlive firstTwo.
    const QByteArray firstTwo = QByteArray::fromRawData(backing.constData(), 2);
    QVERIFY(!CheckCRC(firstTwo, 3));
    QVERIFY(CheckCRC(backing, 3));
}

void TestFrameCodec::checkCrc() {
    QFETCH(QByteArray, data);
    QFETCH(int, nums);
    QFETCH(bool, accepted);
    QCOMPARE(CheckCRC(data, nums), accepted);
}

void TestFrameCodec::hexString_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("0A keeps its leading zero") << HexBytes("0A") << "0A";
    QTest::newRow("00") << HexBytes("00") << "00";
    QTest::newRow("00 FF") << HexBytes("00FF") << "00 FF";
    QTest::newRow("upper case") << HexBytes("abcdef") << "AB CD EF";
    QTest::newRow("reply") << HexBytes("01030200017984") << "01 03 02 00 01 79 84";
}

void TestFrameCodec::hexString() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(GetHEXString(bytes), text);
}

void TestFrameCodec::everyByteRoundTrips() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = GetHEXString(all);
    // Two digits per byte and one blank between neighbours make 767 characters; a blank after the
    // last byte would make 768.
    QCOMPARE(text.size(), 256 * 3 - 1);
    QCOMPARE(text.left(12), QStringLiteral("00 01 02 03 "));
    QCOMPARE(text.right(12), QStringLiteral(" FC FD FE FF"));
    const std::optional<QByteArray> back = GetByteArrForHexString(text, " ");
    QVERIFY(back.has_value());
    QCOMPARE(*back, all);
    const std::optional<QByteArray> lower = GetByteArrForHexString(text.toLower(), " ");
    QVERIFY(lower.has_value());
    QCOMPARE(*lower, all);
}

void TestFrameCodec::textToBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ae") << "ae" << HexBytes("AE");
    QTest::newRow("AE") << "AE" << HexBytes("AE");
    QTest::newRow("aE") << "aE" << HexBytes("AE");
    QTest::newRow("request, mixed case") << "01 03 02 a8 00 0C" << HexBytes("010302A8000C");
    QTest::newRow("leading blank") << " 01 03" << HexBytes("0103");
    QTest::newRow("trailing blank") << "01 03 " << HexBytes("0103");
    QTest::newRow("several blanks around") << "   01 03   " << HexBytes("0103");
    // A piece is judged by its value, not its length: 00FF is 255 and fits a byte, while 100 in
    // the next table is 256 and does not.
    QTest::newRow("leading zeros") << "00FF 0001" << HexBytes("FF01");
    QTest::newRow("one digit") << "A 5" << HexBytes("0A05");
}

void TestFrameCodec::textToBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const std::optional<QByteArray> result = GetByteArrForHexString(text, " ");
    QVERIFY(result.has_value());
    QCOMPARE(*result, bytes);
}

// Blanks around the text are ignored, but a doubled one inside leaves an empty piece and refuses
// the whole text. One bad piece also discards the good ones before it, so a caller gets the full
// command or nothing.
void TestFrameCodec::textNeverProducedIsRejected_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("only blanks") << "   ";
    QTest::newRow("empty piece") << "01  03";
    QTest::newRow("not hex") << "0G";
    QTest::newRow("not hex after good pieces") << "01 03 0G";
    QTest::newRow("above FF") << "100";
    QTest::newRow("above FF after good pieces") << "01 03 100";
    QTest::newRow("0x prefix") << "0x1F";
    QTest::newRow("sign") << "+1";
    QTest::newRow("minus") << "-1";
    QTest::newRow("tab is not a blank") << "01\t03";
    QTest::newRow("leading tab") << "\t01 03";
    QTest::newRow("trailing tab") << "01 03\t";
}

void TestFrameCodec::textNeverProducedIsRejected() {
    QFETCH(QString, text);
    // The expected value is an optional without content, which differs from one holding an empty
    // array: refused text must not look like a command of no bytes.
    QCOMPARE(GetByteArrForHexString(text, " "), std::optional<QByteArray>());
}

void TestFrameCodec::otherDelimiter() {
    const std::optional<QByteArray> comma = GetByteArrForHexString("01,03,FF", ",");
    QVERIFY(comma.has_value());
    QCOMPARE(*comma, HexBytes("0103FF"));
    // The delimiter is compared exactly: a blank inside a piece is no delimiter.
    QCOMPARE(GetByteArrForHexString("01, 03", ","), std::optional<QByteArray>());
    const std::optional<QByteArray> two = GetByteArrForHexString("01, 03", ", ");
    QVERIFY(two.has_value());
    QCOMPARE(*two, HexBytes("0103"));
}

QTEST_GUILESS_MAIN(TestFrameCodec)
#include "tst_framecodec.moc"
