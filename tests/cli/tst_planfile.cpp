// The test plans of `check`: what a plan file is read as and what it refuses
// (with the line), and each check's verdict from the values read.

#include "CheckComparison.h"
#include "DeviceValues.h"
#include "PlanFile.h"

#include <QtTest>

using namespace DeviceValues;

namespace {

// What a plan should be read as, cut down to the fields the rows vary. The defaults mean that the
// plan does not mention the item. At most one channel has a limit, with both ends in hundredths of
// a degree: 20.0 is 2000.
struct Expected {
    std::optional<uint16_t> id;
    int limitChannel = 0; // 1..6, 0: none
    int32_t low = 0;
    int32_t high = 0;
    std::optional<uint8_t> inputTypeCh3;
    // The rate itself, while the plan holds the module's code for it; acceptedPlans() converts
    // before comparing.
    std::optional<int32_t> baud;
};

} // namespace

// Needed for QFETCH to take the struct out of a QVariant.
Q_DECLARE_METATYPE(Expected)

class TestPlanFile : public QObject {
    Q_OBJECT
private slots:
    void acceptedPlans_data();
    void acceptedPlans();
    void refusedPlans_data();
    void refusedPlans();
    void checksOfAReading_data();
    void checksOfAReading();
    void settingsNotReadAreNamed();
};

// The values of Expected stand in the order id, limit channel, low, high, CH3 input type, baud.
void TestPlanFile::acceptedPlans_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Expected>("expected");
    QTest::newRow("limits alone") << QByteArray("[limits]\nCH1 = 20.0..30.0\n")
                                  << Expected{{}, 1, 2000, 3000, {}, {}};
    // Up to two decimals may be given or left out: -5.25 becomes -525 and -1 becomes -100.
    QTest::newRow("negative ends, blanks, lower-case key")
        << QByteArray("[limits]\nch2 = -5.25 .. -1\n") << Expected{{}, 2, -525, -100, {}, {}};
    // Equal ends are accepted; a range is refused when the low end is above the high one.
    QTest::newRow("one value is a range of one")
        << QByteArray("[limits]\nCH6 = 25.34..25.34\n") << Expected{{}, 6, 2534, 2534, {}, {}};
    QTest::newRow("id in decimal")
        << QByteArray("[limits]\nid = 4660\n") << Expected{4660, 0, 0, 0, {}, {}};
    // 0x1234 is the 4660 of the row above. The section name and the key are read in either case.
    QTest::newRow("id in hex") << QByteArray("[LIMITS]\nID = 0x1234\n")
                               << Expected{0x1234, 0, 0, 0, {}, {}};
    // Profile sections may stand before and after [limits] in one file, and CH3 may have both a
    // setting and a limit.
    QTest::newRow("a profile around the limits")
        << QByteArray("# golden\n[CH3]\ninput-type = K\n[limits]\nCH3 = 0..100\n[module]\n"
                      "baud = 19200\n")
        << Expected{{}, 3, 0, 10000, InputTypeCodeOfName(QStringLiteral("K")), 19200};
    // A plan needs no [limits] section: settings alone are something to check.
    QTest::newRow("a profile alone, as dump writes it")
        << QByteArray("# TQM6C250 module profile\n[module]\nbaud = 9600\n\n[CH3]\n"
                      "input-type = PT100\noffset = 0\n")
        << Expected{{}, 0, 0, 0, InputTypeCodeOfName(QStringLiteral("PT100")), 9600};
    // The three BOM bytes stand right before the first section, and each line ends in CR LF.
    // Neither may become part of a name or a value. A plus sign is accepted too.
    QTest::newRow("Windows editor: BOM and CRLF")
        << QByteArray("\xEF\xBB\xBF[limits]\r\nCH4 = +1.5..2.25\r\n")
        << Expected{{}, 4, 150, 225, {}, {}};
}

void TestPlanFile::acceptedPlans() {
    QFETCH(QByteArray, text);
    QFETCH(Expected, expected);
    const PlanFile::Parsed parsed = PlanFile::Parse(text);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    const PlanFile::TestPlan& plan = parsed.plan;
    QCOMPARE(plan.id, expected.id);
    for (int ch = 1; ch <= 6; ++ch) {
        const auto& limit = plan.limits[ch - 1];
        // Also proves that the other channels stay without a limit; with limitChannel 0 no channel
        // may have one.
        QCOMPARE(limit.has_value(), ch == expected.limitChannel);
        if (!limit)
            continue;
        QCOMPARE(limit->lowHundredths, expected.low);
        QCOMPARE(limit->highHundredths, expected.high);
    }
    // Index 2 is CH3, as the arrays count from 0.
    QCOMPARE(plan.settings.inputType[2], expected.inputTypeCh3);
    QCOMPARE(plan.settings.baudCode ? BaudRateOfCode(*plan.settings.baudCode) : std::nullopt,
             expected.baud);
}

// error is the start of the expected message. Line numbers count from 1.
void TestPlanFile::refusedPlans_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("low above high") << QByteArray("[limits]\nCH1 = 30..20\n")
                                    << "line 2: CH1 = 30..20: the low end is above the high end";
    QTest::newRow("no range") << QByteArray("[limits]\n\nCH1 = 20\n") << "line 3: CH1 = '20'";
    // Limits are kept in hundredths, so a third decimal is refused rather than rounded away.
    QTest::newRow("three decimals")
        << QByteArray("[limits]\nCH1 = 1.234..2\n") << "line 2: CH1 = '1.234..2' is not LOW..HIGH";
    // This could be split as '1.' and '2' or as '1' and '.2', so it is refused.
    QTest::newRow("three dots") << QByteArray("[limits]\nCH1 = 1...2\n") << "line 2: CH1 = '1...2'";
    QTest::newRow("channel 7") << QByteArray("[limits]\nCH7 = 1..2\n")
                               << "line 2: unknown key 'CH7' in [limits]";
    // A register holds 16 bits: 65535 is the highest ID, and this is one more.
    QTest::newRow("id beyond a register")
        << QByteArray("[limits]\nid = 65536\n") << "line 2: id = '65536' is not a module ID";
    QTest::newRow("id as a name") << QByteArray("[limits]\nid = abc\n") << "line 2: id = 'abc'";
    // ch1 and CH1 are the same key, and the message names it in upper case.
    QTest::newRow("a limit twice")
        << QByteArray("[limits]\nCH1 = 1..2\nch1 = 3..4\n") << "line 3: 'CH1' given twice";
    QTest::newRow("the section twice")
        << QByteArray("[limits]\nid = 1\n[module]\nbaud = 9600\n[limits]\n")
        << "line 5: section [limits] given twice";
    QTest::newRow("no key") << QByteArray("[limits]\nCH1 20..30\n")
                            << "line 2: expected 'key = value'";
    // This fault belongs to the whole file, so the message has no line number.
    QTest::newRow("nothing to check")
        << QByteArray("# empty\n[limits]\n") << "names no check; not a plan";
    // The profile's own rules, at the plan's line numbers.
    QTest::newRow("a baud the module lacks")
        << QByteArray("[limits]\nCH1 = 1..2\n[module]\nbaud = 12345\n") << "line 4: baud rate";
    QTest::newRow("an unknown section after the limits")
        << QByteArray("[limits]\nCH1 = 1..2\n[modul]\n") << "line 3: unknown section [modul]";
    // Outside [limits] the message shows the key in lower case, whatever the file has.
    QTest::newRow("a key before any section")
        << QByteArray("CH1 = 1..2\n[limits]\n") << "line 1: 'ch1' before any section";
    // The length is given because the constructor would otherwise stop at the first NUL. The two
    // lines are 20 bytes; the written NUL and the literal's own terminator make 22.
    QTest::newRow("NUL bytes") << QByteArray("[limits]\nCH1 = 1..2\n\0", 22)
                               << "holds NUL bytes; not a plan";
    // The long tail is a comment and the plan before it is valid, so the size of 70016 bytes is
    // the sole reason to refuse it.
    QTest::newRow("too long") << QByteArray("[limits]\nid = 1\n") + QByteArray(70000, '#')
                              << "longer than 65536 bytes; not a plan";
}

void TestPlanFile::refusedPlans() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const PlanFile::Parsed parsed = PlanFile::Parse(text);
    QVERIFY(!parsed.ok());
    QVERIFY2(parsed.error.startsWith(error), qPrintable(parsed.error));
    // A refused plan keeps nothing, not even lines accepted before the error, such as the first
    // CH1 in "a limit twice".
    QVERIFY(parsed.plan.isEmpty());
}

// raw is in the unit that hundredths selects: 300 in tenths and 3000 in hundredths are both 30
// degrees, the high end.
void TestPlanFile::checksOfAReading_data() {
    QTest::addColumn<bool>("hundredths");
    QTest::addColumn<int>("raw");
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QString>("measured");
    QTest::addColumn<bool>("ok");
    // The limit is 20.0..30.0: both ends belong to it, in either resolution.
    QTest::newRow("0.1: the high end") << false << 300 << false << "30.0" << true;
    QTest::newRow("0.1: just above") << false << 301 << false << "30.1" << false;
    QTest::newRow("0.1: the low end") << false << 200 << false << "20.0" << true;
    QTest::newRow("0.1: just below") << false << 199 << false << "19.9" << false;
    QTest::newRow("0.01: the high end") << true << 3000 << false << "30.00" << true;
    QTest::newRow("0.01: just above") << true << 3001 << false << "30.01" << false;
    QTest::newRow("0.01: just below") << true << 1999 << false << "19.99" << false;
    // The broken flag decides, not the number: the row must show 错误 instead of 0.00.
    QTest::newRow("broken sensor") << true << 0 << true << "错误" << false;
}

void TestPlanFile::checksOfAReading() {
    QFETCH(bool, hundredths);
    QFETCH(int, raw);
    QFETCH(bool, broken);
    QFETCH(QString, measured);
    QFETCH(bool, ok);
    const PlanFile::Parsed parsed = PlanFile::Parse("[limits]\nCH2 = 20.0..30.0\n");
    QVERIFY(parsed.ok());
    ModuleReadings readings;
    // 2500 is 25.00 in hundredths but 250.0 in tenths. That does no harm, as the plan limits CH2
    // alone and channels without a limit give no row.
    readings.temperatures = QVector<Temperature>(6, Temperature{hundredths, 2500, false});
    (*readings.temperatures)[1] = Temperature{hundredths, raw, broken};
    const QList<CertificateRow> rows = CompareWithPlan(parsed.plan, readings);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).item, QStringLiteral("CH2 temp"));
    QCOMPARE(rows.at(0).expected, QStringLiteral("20.0..30.0"));
    QCOMPARE(rows.at(0).measured, measured);
    QCOMPARE(rows.at(0).ok, ok);
}

void TestPlanFile::settingsNotReadAreNamed() {
    // The ID was read, the settings were not (their request failed).
    const PlanFile::Parsed parsed =
        PlanFile::Parse("[module]\nparity = even\n[CH1]\noffset = -1.5\n[limits]\nid = 7\n");
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    ModuleReadings readings;
    readings.id = 7;
    const QList<CertificateRow> rows = CompareWithPlan(parsed.plan, readings);
    // The rows have an order of their own: id comes first, though the plan names it last.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).item, QStringLiteral("id"));
    QVERIFY(rows.at(0).ok);
    QCOMPARE(rows.at(1).item, QStringLiteral("parity"));
    QCOMPARE(rows.at(1).expected, QStringLiteral("even"));
    // A setting that was not read fails its check instead of being left out.
    QCOMPARE(rows.at(1).measured, QStringLiteral("not read"));
    QVERIFY(!rows.at(1).ok);
    QCOMPARE(rows.at(2).item, QStringLiteral("CH1 offset"));
    QCOMPARE(rows.at(2).expected, QStringLiteral("-1.5"));
    QVERIFY(!rows.at(2).ok);

    // Read and differing: the module's value is shown.
    ModuleSettingsRecord held;
    // Code 0 is shown as "none" and differs from the plan's even; -15 tenths is the -1.5 the plan
    // asks for.
    held.parity = 0;
    held.offset[0] = -15;
    readings.settings = held;
    const QList<CertificateRow> read = CompareWithPlan(parsed.plan, readings);
    QCOMPARE(read.at(1).measured, QStringLiteral("none"));
    QVERIFY(!read.at(1).ok);
    QCOMPARE(read.at(2).measured, QStringLiteral("-1.5"));
    QVERIFY(read.at(2).ok);
}

QTEST_GUILESS_MAIN(TestPlanFile)
#include "tst_planfile.moc"
