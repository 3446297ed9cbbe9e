/*
 * Checks the process-wide speed table in Global, which pairs twenty baud rates, kept as text, with
 * their row numbers as codes. The first cComm built, or a direct call of InitTables, fills the
 * table, and BaudToCode and CodeToBaud then search it in either direction. Since the table
 * outlives each test, the tests that need it filled call InitTables themselves, and the one that
 * alters a row puts it back.
 */
#include "FakePortLayer.h"
#include "Global.h"
#include "ManualTickSource.h"
#include "TickSource.h"
#include "cComm.h"

#include <QtTest>

// The speed table is process-wide state, so the order of these tests matters:
// the first one sees the table as the program starts.
class TestLineTables : public QObject {
    Q_OBJECT
private slots:
    void emptyUntilTheFirstChannelIsCreated();
    void holdsTheTwentySpeedsInOrder();
    void lookup_data();
    void lookup();
    void secondChannelLeavesTheTableAlone();
    void codeToBaud_data();
    void codeToBaud();
};

void TestLineTables::emptyUntilTheFirstChannelIsCreated() {
    QVERIFY(!Global::TablesReady);
    // An unfilled row must not match a speed of 0 (its text converts to 0).
    QCOMPARE(Global::BaudToCode(0), -1);

    FakePortLayer port;
    ManualTickSource clock;
    cComm channel(port, clock);
    QVERIFY(Global::TablesReady);
    // Row 12 counted from 0: 50 is row 0, 7200 is row 11, 9600 is row 12.
    QCOMPARE(Global::BaudToCode(9600), 12);
}

void TestLineTables::holdsTheTwentySpeedsInOrder() {
    Global::InitTables();
    const QStringList expected = {"50",    "75",    "110",    "134",    "150",    "300",   "600",
                                  "1200",  "1800",  "2400",   "4800",   "7200",   "9600",  "19200",
                                  "38400", "57600", "115200", "230400", "460800", "921600"};
    QCOMPARE(static_cast<int>(Global::BaudNames.size()), 20);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(Global::BaudNames[i], expected[i]);
        QCOMPARE(Global::BaudCodes[i], static_cast<int16_t>(i));
    }
}

void TestLineTables::lookup_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("code");
    QTest::newRow("9600") << 9600 << 12;
    QTest::newRow("50, first row") << 50 << 0;
    QTest::newRow("134") << 134 << 3;
    QTest::newRow("921600, last row") << 921600 << 19;
    // A speed without a row gives -1 and is not rounded to a neighbour such as 38400 or 57600.
    QTest::newRow("43000, offered by the window") << 43000 << -1;
    QTest::newRow("56000, offered by the window") << 56000 << -1;
    QTest::newRow("0") << 0 << -1;
    QTest::newRow("negative") << -5 << -1;
    QTest::newRow("-9600") << -9600 << -1;
    QTest::newRow("14400, between rows") << 14400 << -1;
}

void TestLineTables::lookup() {
    QFETCH(int, baud);
    QFETCH(int, code);
    Global::InitTables();
    QCOMPARE(Global::BaudToCode(baud), code);
}

void TestLineTables::secondChannelLeavesTheTableAlone() {
    Global::InitTables();
    // Copies, not references, so they still hold the original rows after the mark is set.
    const auto names = Global::BaudNames;
    const auto codes = Global::BaudCodes;

    // A filled table is never filled again: a mark left in it survives.
    Global::BaudNames[5] = QStringLiteral("301");
    {
        FakePortLayer port;
        ManualTickSource clock;
        cComm second(port, clock);
    }
    Global::InitTables();
    QCOMPARE(Global::BaudNames[5], QStringLiteral("301"));
    // The lookup goes by the text in the row, so the mark 301 is found at code 5 and 300 no longer
    // has a row.
    QCOMPARE(Global::BaudToCode(301), 5);
    QCOMPARE(Global::BaudToCode(300), -1);

    // The table is shared by the whole process, so the tests that follow would otherwise see 301.
    Global::BaudNames[5] = names[5];
    QCOMPARE(Global::BaudNames, names);
    QCOMPARE(Global::BaudCodes, codes);
    QVERIFY(Global::TablesReady);
}

void TestLineTables::codeToBaud_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("baud");
    QTest::newRow("0") << 0 << 50;
    QTest::newRow("12") << 12 << 9600;
    QTest::newRow("19") << 19 << 921600;
    // Codes outside 0 to 19 give a speed of 0, whereas the opposite lookup reports a miss as -1.
    QTest::newRow("-1") << -1 << 0;
    QTest::newRow("20") << 20 << 0;
}

void TestLineTables::codeToBaud() {
    QFETCH(int, code);
    QFETCH(int, baud);
    Global::InitTables();
    QCOMPARE(Global::CodeToBaud(code), baud);
}

QTEST_GUILESS_MAIN(TestLineTables)
#include "tst_linetables.moc"
