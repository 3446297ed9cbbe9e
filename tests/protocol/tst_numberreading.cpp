/*
 * Checks how typed text becomes a register value for three input fields: the station address byte,
 * a new station address and an offset. Each table gives the text, the expected error and the
 * expected value, and the matching slot hands its reading to checkReading, which compares both
 * outcomes in one place. The shared refusal rows are added to all three tables, so the fields
 * agree on what counts as a number. Rounding comes before the range check, which decides the rows
 * next to the limits.
 */
#include "NumberReading.h"

#include <QtTest>

// Lets the enum be stored in a test table. It has to stand at global scope, ahead of the first
// addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(NumberError)

namespace {

const NumberError kOk = NumberError::None;
const NumberError kNaN = NumberError::NotANumber;
const NumberError kRange = NumberError::OutOfRange;

// Rows shared by every field: texts that are no decimal number at all.
void addNotANumberRows() {
    // The caller must already have added the columns text, error and value in that order, since
    // the rows are streamed into them by position. fromUtf8 is needed for the last text, which is
    // not ASCII.
    for (const char* text : {"", "   ", "abc", "1e3", "1E3", "1,5", "--1", "+-1", "1.", ".5",
                             "0x10", "1 2", "12abc", "1..2", "-", "+", "1.5.", "\xef\xbc\x91"}) {
        QTest::newRow(qPrintable(QStringLiteral("refuse '%1'").arg(QString::fromUtf8(text))))
            << QString::fromUtf8(text) << kNaN << 0;
    }
}

// A failing QCOMPARE or QVERIFY returns from this helper only, not from the slot that called it,
// so the slots make it their last statement. For a refused text the value is not compared; the 0
// in those rows is just a filler.
template <typename T>
void checkReading(const NumberReading<T>& r, NumberError error, int value, const QString& field,
                  const QString& range) {
    QCOMPARE(r.error, error);
    QCOMPARE(r.ok(), error == kOk);
    if (error == kOk) {
        QCOMPARE(int(r.value), value);
        QVERIFY(r.message.isEmpty());
    } else {
        // the message names the field and what it accepts
        QVERIFY2(r.message.startsWith(field), qPrintable(r.message));
        QVERIFY2(r.message.contains(range), qPrintable(r.message));
    }
}

} // namespace

class TestNumberReading : public QObject {
    Q_OBJECT

private slots:
    void stationAddressByte_data();
    void stationAddressByte();
    void newStationAddressValue_data();
    void newStationAddressValue();
    void offsetValue_data();
    void offsetValue();
    void refusalsSayWhy();
};

// The text is rounded to a 32-bit integer, and then its low byte is kept. 300 is 0x012C and gives
// 2C; -2.5 rounds to -2 and gives FE.
void TestNumberReading::stationAddressByte_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<NumberError>("error");
    QTest::addColumn<int>("value");

    QTest::newRow("1") << "1" << kOk << 0x01;
    QTest::newRow("0") << "0" << kOk << 0x00;
    QTest::newRow("300 -> low byte") << "300" << kOk << 0x2C;
    QTest::newRow("256 wraps") << "256" << kOk << 0x00;
    QTest::newRow("257 wraps") << "257" << kOk << 0x01;
    QTest::newRow("-1 two's complement") << "-1" << kOk << 0xFF;
    QTest::newRow("blanks around") << " 12 " << kOk << 12;
    QTest::newRow("tab around") << "\t7\t" << kOk << 7;
    QTest::newRow("plus sign") << "+3" << kOk << 3;
    QTest::newRow("leading zeros") << "007" << kOk << 7;
    QTest::newRow("2.5 half to even") << "2.5" << kOk << 2;
    QTest::newRow("3.5 half to even") << "3.5" << kOk << 4;
    QTest::newRow("0.5 half to even") << "0.5" << kOk << 0;
    QTest::newRow("-2.5 half to even") << "-2.5" << kOk << 0xFE;
    QTest::newRow("2.51 up") << "2.51" << kOk << 3;
    QTest::newRow("-0.4 is zero") << "-0.4" << kOk << 0;
    QTest::newRow("int32 max") << "2147483647" << kOk << 0xFF;
    QTest::newRow("int32 min") << "-2147483648" << kOk << 0x00;
    // Half goes to the even neighbour, 2147483646, which still fits and ends in FE. With
    // 2147483647.5 the even neighbour is 2147483648, one too many.
    QTest::newRow("rounds down into range") << "2147483646.5" << kOk << 0xFE;
    QTest::newRow("beyond int32") << "2147483648" << kRange << 0;
    QTest::newRow("below int32") << "-2147483649" << kRange << 0;
    QTest::newRow("rounds out of range") << "2147483647.5" << kRange << 0;
    QTest::newRow("huge") << "99999999999999999999999" << kRange << 0;
    // 400 nines exceed the largest double, about 1.8e308, yet the text is still a number and must
    // be reported as out of range, not as garbage.
    QTest::newRow("beyond double") << QString(400, QLatin1Char('9')) << kRange << 0;
    addNotANumberRows();
}

void TestNumberReading::stationAddressByte() {
    QFETCH(QString, text);
    QFETCH(NumberError, error);
    QFETCH(int, value);
    checkReading(StationAddressByte(text), error, value, QStringLiteral("地址"),
                 QStringLiteral("-2147483648~2147483647"));
}

// High and low byte are the quotient and remainder of a division by 256, each cut to 8 bits. 70000
// / 256 is 273 = 0x111, cut to 11, with remainder 112 = 0x70, hence 1170.
void TestNumberReading::newStationAddressValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<NumberError>("error");
    QTest::addColumn<int>("value");

    QTest::newRow("300") << "300" << kOk << 0x012C;
    QTest::newRow("1") << "1" << kOk << 0x0001;
    QTest::newRow("254") << "254" << kOk << 0x00FE;
    QTest::newRow("70000") << "70000" << kOk << 0x1170;
    QTest::newRow("65536") << "65536" << kOk << 0x0000;
    // Not FFFF as in plain two's complement: the quotient of -1 / 256 is 0 and only the remainder
    // -1 becomes FF.
    QTest::newRow("-1") << "-1" << kOk << 0x00FF;
    // quotient truncates toward zero (-1 -> FF), remainder keeps the sign (-44 -> D4)
    QTest::newRow("-300") << "-300" << kOk << 0xFFD4;
    QTest::newRow("-256") << "-256" << kOk << 0xFF00;
    QTest::newRow("254.5 half to even") << "254.5" << kOk << 0x00FE;
    QTest::newRow("beyond int32") << "2147483648" << kRange << 0;
    addNotANumberRows();
}

void TestNumberReading::newStationAddressValue() {
    QFETCH(QString, text);
    QFETCH(NumberError, error);
    QFETCH(int, value);
    checkReading(NewStationAddressValue(text), error, value, QStringLiteral("站地址"),
                 QStringLiteral("-2147483648~2147483647"));
}

// Expected tenths from python's round(float(text) * 10), which rounds the
// double product half to even.
void TestNumberReading::offsetValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<NumberError>("error");
    QTest::addColumn<int>("value");

    QTest::newRow("1") << "1" << kOk << 10;
    QTest::newRow("-1") << "-1" << kOk << -10;
    QTest::newRow("-12.8") << "-12.8" << kOk << -128;
    QTest::newRow("12.7") << "12.7" << kOk << 127;
    QTest::newRow("0.25 half to even") << "0.25" << kOk << 2;
    QTest::newRow("0.75 half to even") << "0.75" << kOk << 8;
    QTest::newRow("-0.25 half to even") << "-0.25" << kOk << -2;
    QTest::newRow("0.05 half to even") << "0.05" << kOk << 0;
    QTest::newRow("0.15 half to even") << "0.15" << kOk << 2;
    QTest::newRow("1.45 half to even") << "1.45" << kOk << 14;
    QTest::newRow("blanks and sign") << " +1.5 " << kOk << 15;
    QTest::newRow("0") << "0" << kOk << 0;
    QTest::newRow("top of range") << "3276.7" << kOk << 32767;
    QTest::newRow("bottom of range") << "-3276.8" << kOk << -32768;
    // The product -32768.5 rounds to the even -32768 and just fits, whereas 3276.75 gives 32767.5,
    // which rounds up to 32768 and is refused.
    QTest::newRow("rounds to bottom") << "-3276.85" << kOk << -32768;
    QTest::newRow("above range") << "3276.8" << kRange << 0;
    QTest::newRow("rounds above range") << "3276.75" << kRange << 0;
    QTest::newRow("below range") << "-3276.9" << kRange << 0;
    QTest::newRow("huge") << "1000000000000" << kRange << 0;
    addNotANumberRows();
}

// Unlike the address fields, nothing wraps here: the value stays signed, so -1 reads as -10.
void TestNumberReading::offsetValue() {
    QFETCH(QString, text);
    QFETCH(NumberError, error);
    QFETCH(int, value);
    checkReading(OffsetValue(text), error, value, QStringLiteral("偏移值"),
                 QStringLiteral("-3276.8~3276.7"));
}

void TestNumberReading::refusalsSayWhy() {
    // garbage and a number too big are told apart
    QVERIFY(OffsetValue(QStringLiteral("abc")).message.contains(QStringLiteral("不是有效的数字")));
    // 5000 is a well-formed number but makes 50000 tenths, above the limit of 32767, so the
    // message must speak of the range.
    QVERIFY(OffsetValue(QStringLiteral("5000")).message.contains(QStringLiteral("超出范围")));
    QCOMPARE(OffsetValue(QStringLiteral("5000")).message,
             QStringLiteral("偏移值超出范围，允许范围: -3276.8~3276.7"));
}

QTEST_APPLESS_MAIN(TestNumberReading)
#include "tst_numberreading.moc"
