/*
 * Checks the lookup from a register number to its quantity, and that quantity's rule for written
 * values. The rows sit on either side of range ends and gaps, so a range one register or one value
 * too long or too short fails a row. At gives a null pointer for a register that belongs to
 * nothing, which the first test takes as an answer and the second rules out before use.
 */
#include "ModuleQuantities.h"

#include <QtTest>

// The table of the module's quantities: which quantity a register belongs to
// and which written values each takes, at the edges of the register map.
class TestModuleQuantities : public QObject {
    Q_OBJECT
private slots:
    void registerBelongsTo_data();
    void registerBelongsTo();
    void writtenValues_data();
    void writtenValues();
};

using namespace ModuleQuantities;

void TestModuleQuantities::registerBelongsTo_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("name"); // empty: no quantity
    QTest::addColumn<bool>("writable");
    QTest::newRow("stop bits") << 0x0008 << "stop bits" << true;
    QTest::newRow("below the map") << 0x0007 << "" << false;
    QTest::newRow("between parity and address") << 0x000A << "" << false;
    QTest::newRow("device ID is read-only") << 0x0021 << "id" << false;
    QTest::newRow("restart") << 0x0025 << "restart" << true;
    QTest::newRow("CH6 in tenths") << 0x002D << "temperature" << false;
    QTest::newRow("after CH6 in tenths") << 0x002E << "" << false;
    QTest::newRow("CH6 input type") << 0x00E1 << "input type" << true;
    // Each channel takes two registers here, high half first: CH1 has 0x02A8 and 0x02A9, and CH6
    // ends at 0x02A8 + 2 * 5 + 1 = 0x02B3.
    QTest::newRow("low half of CH1 in hundredths") << 0x02A9 << "temperature" << false;
    QTest::newRow("low half of CH6 in hundredths") << 0x02B3 << "temperature" << false;
    QTest::newRow("after the hundredths") << 0x02B4 << "" << false;
    QTest::newRow("CH6 offset") << 0x02FD << "offset" << true;
    QTest::newRow("after the offsets") << 0x02FE << "" << false;
}

void TestModuleQuantities::registerBelongsTo() {
    QFETCH(int, reg);
    QFETCH(QString, name);
    QFETCH(bool, writable);
    const Quantity* q = At(static_cast<uint16_t>(reg));
    // A null result becomes an empty string, which equals the empty name in the table. The next
    // line tests the pointer again before it reads access.
    QCOMPARE(q ? QString::fromLatin1(q->name) : QString(), name);
    QCOMPARE(q != nullptr && q->access != Access::Read, writable);
}

void TestModuleQuantities::writtenValues_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("station 1") << 0x001E << 1 << true;
    QTest::newRow("station 254") << 0x001E << 254 << true;
    QTest::newRow("station 0") << 0x001E << 0 << false;
    QTest::newRow("station 255") << 0x001E << 255 << false;
    QTest::newRow("baud 115200") << 0x001F << 11 << true;
    QTest::newRow("baud code 12") << 0x001F << 12 << false;
    QTest::newRow("parity even") << 0x0009 << 2 << true;
    // The whole 16-bit value counts: looking at the low byte alone would see 0 here.
    QTest::newRow("parity code in the high byte") << 0x0009 << 0x0100 << false;
    QTest::newRow("input type G53") << 0x00DC << 0x0A << true;
    QTest::newRow("input type 0B") << 0x00DC << 0x0B << false;
    QTest::newRow("input type 0F") << 0x00DD << 0x0F << false;
    QTest::newRow("input type K") << 0x00DC << 0x10 << true;
    QTest::newRow("input type N") << 0x00E1 << 0x17 << true;
    QTest::newRow("input type 18") << 0x00DC << 0x18 << false;
    // Offsets are judged as signed tenths: 0xFF80 is -128 and passes, 0xFF7F is -129 and does not.
    // On the positive side 0x007F is 127, the last one taken.
    QTest::newRow("offset -12.8") << 0x02F8 << 0xFF80 << true;
    QTest::newRow("offset -12.9") << 0x02F8 << 0xFF7F << false;
    QTest::newRow("offset 12.7") << 0x02FD << 0x007F << true;
    QTest::newRow("offset 12.8") << 0x02FD << 0x0080 << false;
    QTest::newRow("restart code") << 0x0025 << 0x55AA << true;
    QTest::newRow("another restart value") << 0x0025 << 0x1234 << false;
}

void TestModuleQuantities::writtenValues() {
    QFETCH(int, reg);
    QFETCH(int, value);
    QFETCH(bool, accepted);
    const Quantity* q = At(static_cast<uint16_t>(reg));
    QVERIFY(q != nullptr);
    QCOMPARE(q->accepts(static_cast<uint16_t>(value)), accepted);
}

QTEST_APPLESS_MAIN(TestModuleQuantities)
#include "tst_modulequantities.moc"
