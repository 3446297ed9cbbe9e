// The command line's values without a line: the value-level reading of the
// register map (worked examples of the module's documentation), the checks of
// what a user may write, the profile file, and the commands over a fake
// register master (what is sent, and the exit status).

#include "CliOptions.h"
#include "Commands.h"
#include "DeviceValues.h"
#include "ExitCodes.h"
#include "FakeRegisterMaster.h"
#include "PortNameMap.h"
#include "Profile.h"
#include "Registers.h"
#include "ValueParsers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

using namespace DeviceValues;

namespace {

// Hands the test's fake to the commands, which own what they open.
class ForwardingMaster : public RegisterMaster {
public:
    // Keeps a reference only, so the fake must outlive this object. run() destroys the master it
    // is given, while the fake's registers and its list of sent requests stay behind for the test
    // to look at.
    explicit ForwardingMaster(FakeRegisterMaster& fake) : fake_(fake) {}
    void setStation(int station) override { fake_.setStation(station); }
    int station() const override { return fake_.station(); }
    int timeoutMs() const override { return fake_.timeoutMs(); }
    MasterResult<QVector<uint16_t>> readRegisters(uint16_t first, uint16_t count) override {
        return fake_.readRegisters(first, count);
    }
    MasterError writeRegister(uint16_t reg, uint16_t value) override {
        return fake_.writeRegister(reg, value);
    }

private:
    FakeRegisterMaster& fake_;
};

// Opens without a line: the line settings and the failure slot are ignored, and each open() makes
// a new forwarder over the same fake. A command that opens more than once therefore meets the same
// register values again.
class FakeOpener : public LineOpener {
public:
    explicit FakeOpener(FakeRegisterMaster& fake) : fake_(fake) {}
    int opens = 0;
    std::unique_ptr<RegisterMaster> open(const LineConfig&, OpenFailure*) override {
        ++opens;
        return std::make_unique<ForwardingMaster>(fake_);
    }

private:
    FakeRegisterMaster& fake_;
};

// A module as it comes out of its box, as registers.
void fillModule(FakeRegisterMaster& m) {
    // Writes over the listed registers and leaves other entries alone. It does not touch the sent
    // list, ignoredWrites, silent or silentStations, so a test that needs those in a given state
    // must set and clear them itself.
    m.registers[REG_STOP_BITS] = 0;
    m.registers[REG_PARITY] = 0;
    m.registers[REG_STATION_ADDR] = 1;
    m.registers[REG_BAUD] = 5;
    m.registers[REG_DEVICE_TEMP] = 250;
    m.registers[REG_DEVICE_ID] = 0x1234;
    m.registers[REG_RESTART] = 0;
    // Both temperature readings describe the same 25.3 degrees: 253 tenths in one register a
    // channel, and 2534 hundredths in two, high word first. For ch = 2 the pair sits at
    // REG_TEMP_0_01 + 4 (high) and + 5 (low).
    for (int ch = 0; ch < 6; ++ch) {
        m.registers[REG_TEMP_0_1 + ch] = 253;
        m.registers[REG_TEMP_0_01 + 2 * ch] = 0;
        m.registers[REG_TEMP_0_01 + 2 * ch + 1] = 2534;
        m.registers[REG_INPUT_TYPE + ch] = 0;
        m.registers[REG_OFFSET + ch] = 0;
    }
}

// Empty parts are dropped, so the newline that ends a message does not count as one more line:
// "a\n" gives one entry.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What one command line left behind. The status starts at -1 and is replaced in run(), either by
// the usage error of the parser or by what RunCli returns.
struct Ran {
    int status = -1;
    QString out;
    QString err;
};

} // namespace

// Qt Test runs the private slots in order of declaration on one object, and a slot with a _data
// partner once for each row. All of them share fake_, so what a test changes in it is still there
// for the next one; hence fillModule() and sent.clear() at the start of the tests that depend on
// them.
class TestCliValues : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void tenths_data();
    void tenths();
    void hundredths_data();
    void hundredths();
    void allChannelsFromOneReply();
    void offsetText_data();
    void offsetText();
    void codeTables();
    void spans();

    void refusedValues_data();
    void refusedValues();
    void acceptedValues_data();
    void acceptedValues();

    void profileRoundTrip();
    void badProfiles_data();
    void badProfiles();

    void refusedWriteSendsNothing_data();
    void refusedWriteSendsNothing();
    void writeIsReadBack_data();
    void writeIsReadBack();
    void writeNotKeptIsAMismatch();
    void silentModuleGivesNoReplyStatus();
    void exceptionIsNamed();
    void applyWritesLineSettingsLast();
    void applyReportsEachDifference();
    void refusedProfileSendsNothing();

    void stationLists_data();
    void stationLists();
    void listRefusedForOneStationCommands_data();
    void listRefusedForOneStationCommands();
    void dumpWarnsOfWhatApplyRefuses_data();
    void dumpWarnsOfWhatApplyRefuses();
    void applyTellsDifferencesWhenTheAddressReadBackFails();
    void applyGoesOnAtTheNextStation();
    void reportKeepsWhatALateFailureLeft();
    void restartWaitSeesAModuleThatStaysAwake();
    void trimSeesAnOffsetWithoutEffect();
    void unknownCodesAreNullInJson_data();
    void unknownCodesAreNullInJson();
    void oversizedProfileIsOneRefusal_data();
    void oversizedProfileIsOneRefusal();
    void setGivenTwiceIsRefused();
    void portsWithNoneFoundFail();

private:
    Ran run(const QStringList& args);

    // Serves as the configuration home and also takes the report files of the tests. It is removed
    // with its contents when the test object goes.
    QTemporaryDir config_;
    QTemporaryFile device_; // stands for a device that exists
    FakeRegisterMaster fake_;
};

void TestCliValues::initTestCase() {
    // Set before any command runs, so that a lookup of the configuration home during the tests
    // ends in the temporary directory and not in the user's own.
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    // A QTemporaryFile has no file on disk and no final name until it is opened, and run() passes
    // its name as the port.
    QVERIFY(device_.open());
}

// Takes a command line the whole way from option parsing to exit status, with the fake in place of
// the line. The port option is put in front, so args may begin with further global options such as
// --address or --json and go on with the command.
Ran TestCliValues::run(const QStringList& args) {
    Ran r;
    CliOptions options;
    QString error;
    // A line that does not parse ends here, before the opener exists, so such a refusal cannot
    // have sent anything. Values that are checked later, inside RunCli, are refused there instead;
    // the tests expect the same Usage status from both.
    if (!ParseCliOptions(QStringList{QStringLiteral("--port"), device_.fileName()} + args, options,
                         error)) {
        r.status = ExitCode::Usage;
        r.err = error;
        return r;
    }
    // Both callbacks append to the local result, so the two streams can be checked apart. They
    // hold r by reference, which is sound because the console is used only within this function.
    const Console console([&r](const QString& t) { r.out += t; },
                          [&r](const QString& t) { r.err += t; }, options.json, false);
    FakeOpener opener(fake_);
    const PortNameMap names(QStringLiteral("tqm6c250"));
    // The probe handed in answers false whatever it is asked; portsWithNoneFoundFail depends on
    // that.
    r.status = RunCli(
        options, opener, names, [](int) { return false; }, console);
    return r;
}

// Worked examples: the register value and what the window shows for it.
void TestCliValues::tenths_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("broken");
    QTest::newRow("25.0") << 0x00FA << "25.0" << false;
    // As a plain signed number 0xF800 would be -2048, that is -204.8 degrees. It is the value set
    // aside for an error, so it must come out as the error text with broken set.
    QTest::newRow("error value") << 0xF800 << "错误" << true;
    // 0xFFFB is -5 in two's complement. The whole part is 0, so the sign would be lost if the text
    // were put together from whole part and remainder without care.
    QTest::newRow("-0.5") << 0xFFFB << "-0.5" << false;
    QTest::newRow("top of range") << 0x7FFF << "3276.7" << false;
    // The lowest signed value, -32768, is still an ordinary reading; only the error value is
    // singled out.
    QTest::newRow("bottom of range") << 0x8000 << "-3276.8" << false;
    QTest::newRow("zero") << 0x0000 << "0.0" << false;
}

void TestCliValues::tenths() {
    QFETCH(int, reg);
    QFETCH(QString, text);
    QFETCH(bool, broken);
    const Temperature t = TemperatureFromTenths(static_cast<uint16_t>(reg));
    QCOMPARE(t.text(), text);
    QCOMPARE(t.broken, broken);
}

void TestCliValues::hundredths_data() {
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("degrees");
    // The two registers form one signed 32-bit number, high word first: 0x000009E6 is 2534, shown
    // as 25.34.
    QTest::newRow("25.34") << 0x0000 << 0x09E6 << "25.34" << 25.34;
    // Both words are needed for the sign: 0xFFFFFFFF is -1 hundredth, whereas the low word taken
    // alone and unsigned would be 655.35.
    QTest::newRow("-0.01") << 0xFFFF << 0xFFFF << "-0.01" << -0.01;
    QTest::newRow("300.00") << 0x0000 << 0x7530 << "300.00" << 300.0;
    QTest::newRow("-0.05") << 0xFFFF << 0xFFFB << "-0.05" << -0.05;
    // 0xFFFFB000 is -20480 hundredths, the same -204.80 that marks an error in the tenths reading.
    // The degrees column is only a filler here, as a broken reading is not compared by number.
    QTest::newRow("error value") << 0xFFFF << 0xB000 << "错误" << 0.0;
}

void TestCliValues::hundredths() {
    QFETCH(int, high);
    QFETCH(int, low);
    QFETCH(QString, text);
    QFETCH(double, degrees);
    const Temperature t =
        TemperatureFromHundredths(static_cast<uint16_t>(high), static_cast<uint16_t>(low));
    QCOMPARE(t.text(), text);
    // The number means nothing for a broken reading. For the others QCOMPARE compares doubles with
    // a small relative tolerance, so 2534 / 100 need not equal 25.34 to the last bit.
    if (!t.broken)
        QCOMPARE(t.degrees(), degrees);
}

void TestCliValues::allChannelsFromOneReply() {
    // The read-all reply 01 03 18 00 00 09 C4 00 00 09 C5 FF FF FF FB FF FF B0 00 ...
    const QVector<uint16_t> regs{0x0000, 0x09C4, 0x0000, 0x09C5, 0xFFFF, 0xFFFB,
                                 0xFFFF, 0xB000, 0x0000, 0x0000, 0x0000, 0x7530};
    // Six pairs give six channels in order: 0x09C4 is 2500, 0x09C5 is 2501, 0xFFFFFFFB is -5,
    // 0xFFFFB000 is the error value, then 0 and 30000. A broken channel keeps its place, so the
    // ones after it do not move up.
    QStringList shown;
    for (const Temperature& t : TemperaturesFromRegisters(regs, true))
        shown << t.text();
    QCOMPARE(shown, (QStringList{"25.00", "25.01", "-0.05", "错误", "0.00", "300.00"}));
    // Three registers are one channel and a half. A reply of the wrong length gives an empty list
    // and not the channels that happen to be complete.
    QVERIFY(TemperaturesFromRegisters(regs.mid(0, 3), true).isEmpty());
}

void TestCliValues::offsetText_data() {
    // Unlike a temperature, an offset drops a zero decimal: -10 tenths is "-1" and 0 is "0", where
    // a temperature of zero reads "0.0". The fraction stays when there is one, as in -3 giving
    // "-0.3".
    QTest::addColumn<int>("tenths");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.5") << 15 << "1.5";
    QTest::newRow("-1") << -10 << "-1";
    QTest::newRow("0") << 0 << "0";
    QTest::newRow("-0.3") << -3 << "-0.3";
    QTest::newRow("0.5") << 5 << "0.5";
    QTest::newRow("-12.8") << -128 << "-12.8";
}

void TestCliValues::offsetText() {
    QFETCH(int, tenths);
    QFETCH(QString, text);
    QCOMPARE(OffsetText(static_cast<int16_t>(tenths)), text);
    // The register carries the offset in two's complement, so a negative value must survive the
    // trip through an unsigned 16-bit word: -10 travels as 0xFFF6 and comes back as -10.
    QCOMPARE(OffsetTenthsFromRegister(static_cast<uint16_t>(tenths)), int16_t(tenths));
}

void TestCliValues::codeTables() {
    QCOMPARE(InputTypeCodeOfName(QStringLiteral("K")), std::optional<uint8_t>(0x10));
    // Names are matched in any case, as with "EVEN" below.
    QCOMPARE(InputTypeCodeOfName(QStringLiteral("pt1000")), std::optional<uint8_t>(0x01));
    QCOMPARE(InputTypeCodeOfName(QStringLiteral("N")), std::optional<uint8_t>(0x17));
    QCOMPARE(InputTypeName(0x0A), std::optional<QString>(QStringLiteral("G53")));
    // A code without a name gives an empty optional, so the caller has to decide how to show it.
    QCOMPARE(InputTypeName(0x0B), std::optional<QString>());
    QCOMPARE(BaudCodeOfRate(9600), std::optional<uint8_t>(5));
    QCOMPARE(BaudCodeOfRate(115200), std::optional<uint8_t>(11));
    // Code 8 can be read back as 43000, yet the rate is not one that may be set. Reading and
    // writing therefore go by different lists, and a module found at such a rate can still be
    // described.
    QCOMPARE(BaudRateOfCode(8), std::optional<int32_t>(43000));
    QVERIFY(!IsSettableBaudRate(43000));
    QVERIFY(!IsSettableBaudRate(56000));
    QCOMPARE(SettableBaudRates().size(), 10);
    // The register holds a code, not a count of stop bits: 2 stop bits is code 2, since code 1
    // stands for 1.5, as the dump rows further down show.
    QCOMPARE(StopBitsCodeOfText(QStringLiteral("2")), std::optional<uint8_t>(2));
    QCOMPARE(ParityCodeOfText(QStringLiteral("EVEN")), std::optional<uint8_t>(2));
}

void TestCliValues::spans() {
    // Registers of the request catalogue: CH3 is 0x002A or 0x02AC (count 2).
    QCOMPARE(ChannelTemperatureSpan(3, false).first, uint16_t(0x002A));
    // In hundredths a channel takes two registers, so CH3 lies 2 * (3 - 1) = 4 past the first
    // channel at 0x02A8. In tenths it lies only 2 past 0x0028.
    QCOMPARE(ChannelTemperatureSpan(3, true).first, uint16_t(0x02AC));
    QCOMPARE(ChannelTemperatureSpan(3, true).count, uint16_t(2));
    // Six channels of two registers each.
    QCOMPARE(AllTemperaturesSpan(true).count, uint16_t(12));
    // Channels count from 1 while registers are offsets from 0, so CH3 is the first input type
    // register plus 2.
    QCOMPARE(InputTypeRegister(3), uint16_t(0x00DE));
    QCOMPARE(OffsetRegister(1), uint16_t(0x02F8));
    QCOMPARE(OffsetRegister(6), uint16_t(0x02FD));
}

void TestCliValues::refusedValues_data() {
    // Each row is a complete command line and a piece of text its refusal must contain, mostly the
    // range or a permitted value, so that the user learns what would be taken.
    // refusedWriteSendsNothing uses the same rows.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named"); // what the one-line message must name
    QTest::newRow("station 0") << QStringList{"write", "address", "0"} << "1~254";
    QTest::newRow("station 255") << QStringList{"write", "address", "255"} << "1~254";
    QTest::newRow("station not a number") << QStringList{"write", "address", "x1"} << "1~254";
    QTest::newRow("channel 0") << QStringList{"write", "offset", "0", "1"} << "1~6";
    QTest::newRow("channel 7") << QStringList{"write", "input-type", "7", "K"} << "1~6";
    // 12.8 is 128 tenths, one more than the upper end of 127; the lower end is -128, so -12.8 is
    // accepted while 12.8 is not.
    QTest::newRow("offset 12.8") << QStringList{"write", "offset", "1", "12.8"} << "-12.8~12.7";
    QTest::newRow("offset -12.9") << QStringList{"write", "offset", "1", "-12.9"} << "-12.8~12.7";
    // 127.5 tenths rounds to 128 (halves to even), beyond the range
    QTest::newRow("offset 12.75") << QStringList{"write", "offset", "1", "12.75"} << "-12.8~12.7";
    // Ten degrees would be within the range; it is the exponent notation that is refused.
    QTest::newRow("offset 1e1") << QStringList{"write", "offset", "1", "1e1"} << "-12.8~12.7";
    // This rate has a code in the register table, so the check must go by the settable rates and
    // not by whether a code can be found.
    QTest::newRow("baud 43000") << QStringList{"write", "baud", "43000"} << "115200";
    QTest::newRow("baud 56000") << QStringList{"write", "baud", "56000"} << "57600";
    QTest::newRow("baud 14400") << QStringList{"write", "baud", "14400"} << "9600";
    QTest::newRow("stop 1.5") << QStringList{"write", "stop", "1.5"} << "1, 2";
    QTest::newRow("parity mark") << QStringList{"write", "parity", "mark"} << "none, odd, even";
    QTest::newRow("input type") << QStringList{"write", "input-type", "1", "PT99"} << "PT100";
    QTest::newRow("line baud") << QStringList{"--baud", "43000", "read", "id"} << "115200";
    // The address used for talking to a module starts at 0, while the address that can be written
    // into one starts at 1, hence the two ranges in this table.
    QTest::newRow("line address") << QStringList{"--address", "255", "read", "id"} << "0~254";
    QTest::newRow("read channel 9") << QStringList{"read", "temp", "9"} << "1~6";
}

void TestCliValues::refusedValues() {
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    fillModule(fake_);
    fake_.sent.clear();
    const Ran r = run(args);
    QCOMPARE(r.status, ExitCode::Usage);
    QVERIFY2(r.err.contains(named), qPrintable(r.err));
    // Only newlines inside the message count, since trimmed() takes off the one at its end. A
    // refusal has to be a single line.
    QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0);
    // The check comes before any traffic, also for the read commands in the table.
    QVERIFY(fake_.sent.isEmpty());
}

void TestCliValues::acceptedValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tenths");
    QTest::newRow("12.7") << "12.7" << 127;
    QTest::newRow("-12.8") << "-12.8" << -128;
    // 12.74 is 127.4 tenths and rounds down into the range, whereas 12.75 in the refused table
    // rounds up out of it. The range is thus checked after rounding.
    QTest::newRow("12.74 rounds to 12.7") << "12.74" << 127;
    // 2.5 tenths lies halfway and goes to the even 2; 7.5 in the next row goes to the even 8.
    // Rounding halves upwards would give 3 and 8, so the pair tells the two rules apart.
    QTest::newRow("0.25 halves to even") << "0.25" << 2;
    QTest::newRow("0.75 halves to even") << "0.75" << 8;
    QTest::newRow("-1") << "-1" << -10;
}

void TestCliValues::acceptedValues() {
    QFETCH(QString, text);
    QFETCH(int, tenths);
    const Checked<int16_t> c = ValueParsers::OffsetTenths(text);
    QVERIFY2(c.ok(), qPrintable(c.error));
    QCOMPARE(int(*c.value), tenths);
}

void TestCliValues::profileRoundTrip() {
    ModuleSettingsRecord s;
    s.address = 17;
    s.baudCode = 6;
    s.stopBits = 2;
    s.parity = 2;
    for (int i = 0; i < 6; ++i) {
        // Six different types and six different offsets, so that a channel swapped with another
        // would show. The offsets run -128, -78, -28, 22, 72, 122, which keeps them within -128 to
        // 127; with i at 5, a step of 52 would already pass the top.
        s.inputType[i] = static_cast<uint8_t>(0x10 + i);
        s.offset[i] = static_cast<int16_t>(-128 + 50 * i);
    }
    const QString text = Profile::Text(s);
    QVERIFY(text.contains(QStringLiteral("baud = 19200")));
    // Fixes the written form itself and not just that it can be read again: CH3 has i = 2, so type
    // code 0x12, written R, and -128 + 100 = -28 tenths, written -2.8.
    QVERIFY(text.contains(QStringLiteral("[CH3]\ninput-type = R\noffset = -2.8")));
    const Profile::Parsed back = Profile::Parse(text.toUtf8());
    QVERIFY2(back.ok(), qPrintable(back.error));
    QVERIFY(back.settings == s);

    // A hand-written profile may leave things out, spell names in any case and
    // come with CR LF and a byte-order mark.
    const Profile::Parsed partial =
        Profile::Parse("\xEF\xBB\xBF; only one channel\r\n[ch2]\r\n  Input-Type = k\r\n");
    QVERIFY2(partial.ok(), qPrintable(partial.error));
    // The settings count channels from 0, so [ch2] lands at index 1.
    QCOMPARE(partial.settings.inputType[1], std::optional<uint8_t>(0x10));
    // What the profile leaves out stays an empty optional and does not become 0, so "not given"
    // can be told from a real value.
    QVERIFY(!partial.settings.address);
}

void TestCliValues::badProfiles_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    // A file that parses but sets nothing is an error too; otherwise applying an empty file would
    // look like a success.
    QTest::newRow("empty") << QByteArray() << "names no setting";
    QTest::newRow("key before section") << QByteArray("address = 1\n") << "line 1:";
    // The line number is that of the offending line, here the third, although the lines before it
    // were good.
    QTest::newRow("unknown section") << QByteArray("[module]\naddress=1\n[CH7]\n") << "line 3:";
    QTest::newRow("unknown key") << QByteArray("[module]\nspeed = 9600\n") << "line 2:";
    // A repeated key is refused and not settled by the last one winning.
    QTest::newRow("given twice") << QByteArray("[CH1]\noffset=1\noffset=2\n") << "line 3:";
    QTest::newRow("section twice") << QByteArray("[CH1]\noffset=1\n[CH1]\n") << "line 3:";
    QTest::newRow("address out of range") << QByteArray("[module]\naddress = 300\n")
                                          << "line 2: station address 300 is outside 1~254";
    QTest::newRow("offset out of range") << QByteArray("[CH1]\noffset = 20\n") << "-12.8~12.7";
    // The code form is subject to the same table as the names: 0x0B names no input type, so
    // spelling it as a number does not get it through.
    QTest::newRow("unknown type code")
        << QByteArray("[CH1]\ninput-type = code 0x0B\n") << "line 2:";
    QTest::newRow("no equals") << QByteArray("[module]\naddress 1\n") << "line 2:";
    // The length is given because the array would otherwise end at the NUL: 9 bytes for the
    // section line, 11 for the setting, then the NUL and the last newline make 22.
    QTest::newRow("NUL byte") << QByteArray("[module]\naddress = 1\0\n", 22) << "NUL";
    // One byte past the limit, the smallest size that must be refused.
    QTest::newRow("too long") << QByteArray(Profile::kMaxBytes + 1, '#') << "longer than";
}

void TestCliValues::badProfiles() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const Profile::Parsed p = Profile::Parse(text);
    QVERIFY(!p.ok());
    QVERIFY2(p.error.contains(error), qPrintable(p.error));
}

void TestCliValues::refusedWriteSendsNothing_data() {
    refusedValues_data();
}

void TestCliValues::refusedWriteSendsNothing() {
    QFETCH(QStringList, args);
    fillModule(fake_);
    // A copy of all registers, so that the comparison at the end also catches a write to a
    // register the command never mentioned.
    const auto before = fake_.registers;
    fake_.sent.clear();
    run(args);
    QVERIFY(fake_.sent.isEmpty());
    QCOMPARE(fake_.registers, before);
}

void TestCliValues::writeIsReadBack_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    // -1 degree is -10 tenths, 0xFFF6 as a 16-bit word, and the offset of CH1 is the first of its
    // block.
    QTest::newRow("offset -1 on CH1")
        << QStringList{"write", "offset", "1", "-1"} << 0x02F8 << 0xFFF6;
    QTest::newRow("K on CH3") << QStringList{"write", "input-type", "3", "K"} << 0x00DE << 0x10;
    QTest::newRow("115200") << QStringList{"write", "baud", "115200"} << 0x001F << 0x0B;
    QTest::newRow("2 stop bits") << QStringList{"write", "stop", "2"} << 0x0008 << 2;
    QTest::newRow("odd parity") << QStringList{"write", "parity", "odd"} << 0x0009 << 1;
}

void TestCliValues::writeIsReadBack() {
    QFETCH(QStringList, args);
    QFETCH(int, reg);
    QFETCH(int, value);
    fillModule(fake_);
    fake_.sent.clear();
    const Ran r = run(args);
    QCOMPARE(r.status, ExitCode::Ok);
    // Exactly two requests: function 06 writes the one register, function 03 reads it again. The
    // order matters, since a read before the write would confirm the old value.
    QCOMPARE(fake_.sent.size(), 2);
    QCOMPARE(fake_.sent[0].function, uint8_t(0x06));
    QCOMPARE(int(fake_.sent[0].reg), reg);
    QCOMPARE(int(fake_.sent[0].countOrValue), value);
    QCOMPARE(fake_.sent[1].function, uint8_t(0x03));
    QCOMPARE(int(fake_.sent[1].reg), reg);
    // No --address is given on these command lines, so the request goes to station 1.
    QCOMPARE(fake_.sent[0].station, 1);
}

void TestCliValues::writeNotKeptIsAMismatch() {
    fillModule(fake_);
    // The write to this register is accepted but the old value stays, so only the read-back can
    // reveal it.
    fake_.ignoredWrites = {REG_OFFSET};
    const Ran r = run({"write", "offset", "1", "1.5"});
    // Cleared before the checks: a failing QCOMPARE returns from the function at once, and the
    // setting would then carry over into the tests that follow.
    fake_.ignoredWrites.clear();
    QCOMPARE(r.status, ExitCode::Mismatch);
    QVERIFY2(r.err.contains(QStringLiteral("offset CH1: wrote 1.5, the module holds 0")),
             qPrintable(r.err));
}

void TestCliValues::silentModuleGivesNoReplyStatus() {
    fillModule(fake_);
    fake_.silent = true;
    const Ran r = run({"read", "id"});
    fake_.silent = false;
    QCOMPARE(r.status, ExitCode::NoReply);
    QVERIFY2(r.err.contains(QStringLiteral("no reply within 500 ms")), qPrintable(r.err));
}

void TestCliValues::exceptionIsNamed() {
    fillModule(fake_);
    // A register missing from the map makes the fake answer with an exception instead of a value.
    // The next fillModule() puts the entry back.
    fake_.registers.remove(REG_DEVICE_ID);
    const Ran r = run({"read", "id"});
    QCOMPARE(r.status, ExitCode::Exception);
    QVERIFY2(r.err.contains(QStringLiteral("exception 02 (illegal data address) 非法数据地址")),
             qPrintable(r.err));
}

void TestCliValues::applyWritesLineSettingsLast() {
    fillModule(fake_);
    QTemporaryFile profile;
    QVERIFY(profile.open());
    profile.write("[module]\naddress = 9\nbaud = 19200\nparity = even\n[CH2]\noffset = 0.5\n");
    // The command opens the file by its name while this object still holds it open, so the
    // buffered text has to reach the disk first.
    profile.flush();
    fake_.sent.clear();
    const Ran r = run({"apply", profile.fileName()});
    QCOMPARE(r.status, ExitCode::Ok);
    // Only writes are collected, as the read-backs are in the same list. The expected numbers are
    // hexadecimal: 2f9 is the offset of CH2, 9 parity, 1f baud and 1e the address. The profile
    // names the address first, so the order comes from apply and not from the file.
    QStringList writes;
    for (const auto& s : fake_.sent) {
        if (s.function == 0x06)
            writes << QString::number(s.reg, 16);
    }
    // channel settings, then parity and baud, the address last
    QCOMPARE(writes, (QStringList{"2f9", "9", "1f", "1e"}));
    // the address is read back at the new address
    QCOMPARE(fake_.sent.last().station, 9);
    QCOMPARE(fake_.sent.last().reg, uint16_t(REG_STATION_ADDR));
}

void TestCliValues::applyReportsEachDifference() {
    fillModule(fake_);
    // Two of the three settings will not be kept, one on a channel and one of the module. apply
    // must carry on past the first difference to report both.
    fake_.ignoredWrites = {REG_INPUT_TYPE + 1, REG_PARITY};
    QTemporaryFile profile;
    QVERIFY(profile.open());
    profile.write("[module]\nparity = odd\n[CH1]\noffset = 0.5\n[CH2]\ninput-type = K\n");
    profile.flush();
    const Ran r = run({"apply", profile.fileName()});
    fake_.ignoredWrites.clear();
    QCOMPARE(r.status, ExitCode::Mismatch);
    QVERIFY2(r.err.contains(QStringLiteral("CH2 input-type: profile K, module PT100")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("parity: profile odd, module none")), qPrintable(r.err));
    // CH1 took its value, so it must not be named among the differences.
    QVERIFY(!r.err.contains(QStringLiteral("CH1 offset")));
    // The settings that were kept are kept.
    QCOMPARE(fake_.registers[REG_OFFSET], uint16_t(5));
}

void TestCliValues::refusedProfileSendsNothing() {
    fillModule(fake_);
    QTemporaryFile profile;
    QVERIFY(profile.open());
    // A sound first channel, then a value the module does not take.
    profile.write("[CH1]\noffset = 1\n[CH2]\noffset = 13\n");
    profile.flush();
    fake_.sent.clear();
    const Ran r = run({"apply", profile.fileName()});
    QCOMPARE(r.status, ExitCode::Usage);
    QVERIFY2(r.err.contains(QStringLiteral("line 4: offset 13 is outside -12.8~12.7")),
             qPrintable(r.err));
    QVERIFY(fake_.sent.isEmpty());
    // A file that cannot be read is a Failure and not a Usage error: the command line itself was
    // well formed.
    QCOMPARE(run({"apply", config_.filePath(QStringLiteral("none.ini"))}).status,
             ExitCode::Failure);
    QVERIFY(fake_.sent.isEmpty());
}

// Lists as mbpoll's -a takes them ("1,2,5:8"), with '-' for the range.
void TestCliValues::stationLists_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("stations"); // empty: refused
    QTest::newRow("one") << "7" << QList<int>{7};
    QTest::newRow("range and one") << "1-4,12" << QList<int>{1, 2, 3, 4, 12};
    // The list is worked through in the order given and is not sorted.
    QTest::newRow("order kept") << "9,3" << QList<int>{9, 3};
    QTest::newRow("spaces") << " 5 - 6 , 8" << QList<int>{5, 6, 8};
    QTest::newRow("zero alone") << "0" << QList<int>{0};
    QTest::newRow("top") << "253-254" << QList<int>{253, 254};
    // 0 is accepted by itself, as the row "zero alone" shows, but not next to other stations.
    QTest::newRow("zero in a list") << "0,1" << QList<int>{};
    QTest::newRow("backwards") << "5-3" << QList<int>{};
    // The range 1-3 already contains 2, so overlap counts as giving a station twice.
    QTest::newRow("twice") << "1-3,2" << QList<int>{};
    // One end beyond 254 refuses the whole range; it is not cut down to 250-254.
    QTest::newRow("255") << "250-255" << QList<int>{};
    QTest::newRow("mbpoll's colon") << "5:8" << QList<int>{};
    QTest::newRow("empty piece") << "1,,2" << QList<int>{};
}

void TestCliValues::stationLists() {
    QFETCH(QString, text);
    QFETCH(QList<int>, stations);
    const Checked<QList<int>> c = ValueParsers::StationList(text);
    if (stations.isEmpty()) {
        QVERIFY(!c.ok());
        QVERIFY2(c.error.startsWith(QStringLiteral("--address")), qPrintable(c.error));
    } else {
        QVERIFY2(c.ok(), qPrintable(c.error));
        QCOMPARE(*c.value, stations);
    }
}

void TestCliValues::listRefusedForOneStationCommands_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("write") << QStringList{"write", "offset", "1", "0.5"};
    QTest::newRow("restart") << QStringList{"restart"};
    QTest::newRow("trim") << QStringList{"trim", "1", "--reference", "25"};
    // With several stations, each would be given the same address 4, and they could then no longer
    // be told apart on the line. PROFILE is replaced by the file's real name in the test.
    QTest::newRow("apply --set address") << QStringList{"apply", "PROFILE", "--set", "address=4"};
}

void TestCliValues::listRefusedForOneStationCommands() {
    QFETCH(QStringList, args);
    fillModule(fake_);
    QTemporaryFile profile;
    QVERIFY(profile.open());
    profile.write("[CH1]\noffset = 1\n");
    profile.flush();
    // QFETCH gives the test its own copy of the row's value, so it may be changed in place.
    args.replaceInStrings(QStringLiteral("PROFILE"), profile.fileName());
    fake_.sent.clear();
    const Ran r = run(QStringList{"--address", "1,2"} + args);
    QCOMPARE(r.status, ExitCode::Usage);
    QVERIFY(fake_.sent.isEmpty());
}

void TestCliValues::dumpWarnsOfWhatApplyRefuses_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("profileRefused"); // the profile written is refused by apply
    // 0x8000 is -32768 tenths. The register can hold it, but the range for an offset ends at
    // -12.8, so the dumped profile contains a value that apply turns down.
    QTest::newRow("offset -3276.8")
        << int(REG_OFFSET + 1) << 0x8000 << "CH2 offset -3276.8" << true;
    QTest::newRow("offset 12.8") << int(REG_OFFSET + 5) << 128 << "CH6 offset 12.8" << true;
    QTest::newRow("input type outside the names")
        << int(REG_INPUT_TYPE + 2) << 0x3F << "CH3 input-type code 0x3F" << true;
    QTest::newRow("baud 43000") << int(REG_BAUD) << 8 << "baud 43000" << true;
    QTest::newRow("stop 1.5") << int(REG_STOP_BITS) << 1 << "stop 1.5" << true;
    QTest::newRow("address 0") << int(REG_STATION_ADDR) << 0 << "address 0" << true;
    // A code register shown by its low byte: the profile would give the module
    // less than it holds, though apply takes it.
    QTest::newRow("baud's high byte")
        << int(REG_BAUD) << 0x0105 << "baud register holds 0x0105" << false;
    // The low byte is 0, which reads as PT100, a valid type; only the whole register shows that
    // something else is stored.
    QTest::newRow("input type's high byte")
        << int(REG_INPUT_TYPE + 1) << 0x0100 << "CH2 input-type register holds 0x0100" << false;
    QTest::newRow("address's high byte")
        << int(REG_STATION_ADDR) << 0x0101 << "address register holds 0x0101" << false;
}

void TestCliValues::dumpWarnsOfWhatApplyRefuses() {
    QFETCH(int, reg);
    QFETCH(int, value);
    QFETCH(QString, named);
    fillModule(fake_);
    fake_.registers[static_cast<uint16_t>(reg)] = static_cast<uint16_t>(value);
    Ran r = run({"dump"});
    QCOMPARE(r.status, ExitCode::Ok);
    QVERIFY2(r.err.contains(named), qPrintable(r.err));
    // One odd register gives one warning and nothing more, although the same dump covers all the
    // settings.
    QCOMPARE(lines(r.err).size(), 1);
    // What it wrote is what apply refuses, and says so.
    const Profile::Parsed parsed = Profile::Parse(r.out.toUtf8());
    // Parsing the dumped text stands in for apply here: the first rows must be refused by it, the
    // high-byte rows must not, since their low byte alone is a valid value.
    QTEST(!parsed.ok(), "profileRefused");
    // The warning alone does not change the status; --strict turns it into a Mismatch.
    r = run({"dump", "--strict"});
    QCOMPARE(r.status, ExitCode::Mismatch);
    // Puts the altered register back, so the same command must now be silent and succeed. This
    // shows that --strict reacts to the register and not to the option.
    fillModule(fake_);
    r = run({"dump", "--strict"});
    QCOMPARE(r.status, ExitCode::Ok);
    QVERIFY(r.err.isEmpty());
}

void TestCliValues::applyTellsDifferencesWhenTheAddressReadBackFails() {
    fillModule(fake_);
    // Two separate troubles in one run: CH2 does not keep its offset, and the module is lost after
    // its address changes. The second must not hide the first.
    fake_.ignoredWrites = {REG_OFFSET + 1};
    fake_.silentStations = {9}; // taken, then never heard at its new address
    QTemporaryFile profile;
    QVERIFY(profile.open());
    profile.write("[module]\naddress = 9\n[CH2]\noffset = 0.5\n[CH3]\ninput-type = K\n");
    profile.flush();
    const Ran r = run({"--json", "apply", profile.fileName()});
    fake_.ignoredWrites.clear();
    fake_.silentStations.clear();
    QVERIFY(r.status != ExitCode::Ok);
    QVERIFY2(
        r.err.contains(QStringLiteral("differs after apply: CH2 offset: profile 0.5, module 0")),
        qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("read back address")), qPrintable(r.err));
    const QJsonObject shown = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // The JSON result has to carry the difference and the error together: CH2 under differences,
    // CH3 counted as applied, and the address, which was never confirmed, in neither.
    QCOMPARE(shown["differences"].toArray().size(), 1);
    QCOMPARE(shown["applied"].toInt(), 1); // CH3 input-type, read back as written
    QVERIFY(shown["error"].toString().contains(QStringLiteral("read back address")));
}

void TestCliValues::applyGoesOnAtTheNextStation() {
    fillModule(fake_);
    // Station 2 sits in the middle, so the test shows both that station 1 is finished and that the
    // silence does not stop the run before station 3.
    fake_.silentStations = {2};
    QTemporaryFile profile;
    QVERIFY(profile.open());
    profile.write("[CH1]\noffset = -1.2\n");
    profile.flush();
    fake_.sent.clear();
    const Ran r = run({"--address", "1-3", "apply", profile.fileName()});
    fake_.silentStations.clear();
    // The status of the one station that failed is the status of the whole run, although the other
    // two succeeded.
    QCOMPARE(r.status, ExitCode::NoReply);
    // One entry for each write, by station. The expected list also shows that the write to the
    // silent station goes out once and is not repeated.
    QStringList reached;
    for (const auto& s : fake_.sent) {
        if (s.function == 0x06)
            reached << QString::number(s.station);
    }
    QCOMPARE(reached, (QStringList{"1", "2", "3"}));
    QVERIFY2(r.out.contains(QStringLiteral("station 1: 1 settings written and read back")),
             qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("station 3: 1 settings written and read back")),
             qPrintable(r.out));
    QVERIFY2(r.err.contains(QStringLiteral("station 2")), qPrintable(r.err));
}

void TestCliValues::reportKeepsWhatALateFailureLeft() {
    fillModule(fake_);
    fake_.ignoredWrites = {REG_OFFSET + 1};
    fake_.silentStations = {9};
    QTemporaryFile profile;
    QVERIFY(profile.open());
    profile.write("[module]\naddress = 9\n[CH2]\noffset = 0.5\n");
    profile.flush();
    const QString report = config_.filePath(QStringLiteral("late.jsonl"));
    QFile::remove(report);
    const Ran r = run({"--report", report, "apply", profile.fileName()});
    fake_.ignoredWrites.clear();
    fake_.silentStations.clear();
    QVERIFY(r.status != ExitCode::Ok);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> records = file.readAll().split('\n');
    // Splitting "record\n" at the newline gives the record and an empty rest, so 2 means one
    // record, properly ended.
    QCOMPARE(records.size(), 2); // one line and its end
    const QJsonObject rec = QJsonDocument::fromJson(records[0]).object();
    QCOMPARE(rec["station"].toInt(), 1);
    QCOMPARE(rec["id"].toInt(), 0x1234);
    // The value from before the run is in the record, so the old setting can be found again even
    // though the run failed.
    QCOMPARE(rec["before"].toObject()["offset"].toObject()["CH2"].toDouble(), 0.0);
    QCOMPARE(rec["differences"].toArray().at(0).toString(),
             QStringLiteral("CH2 offset: profile 0.5, module 0"));
    const QJsonArray writes = rec["writes"].toArray();
    // Both writes are listed in the order they were made. The first was read back, with the
    // unchanged 0; the second has an error because nothing answered at address 9.
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0]["readBack"].toString(), QStringLiteral("0"));
    QCOMPARE(writes[1]["item"].toString(), QStringLiteral("address"));
    QVERIFY(writes[1].toObject().contains(QStringLiteral("error")));
    QCOMPARE(rec["verdict"].toString(), QStringLiteral("failed"));
    // The exit status in the report must be the one the program really ends with.
    QCOMPARE(rec["exit"].toInt(), r.status);
}

void TestCliValues::restartWaitSeesAModuleThatStaysAwake() {
    // The fake takes the restart request and goes on answering as before.
    fillModule(fake_);
    // --wait looks for the module to go quiet after the request. One that never stops answering
    // has not restarted, so an accepted request is not enough for success.
    const Ran r = run({"restart", "--wait"});
    QCOMPARE(r.status, ExitCode::Mismatch);
    QVERIFY2(r.err.contains(QStringLiteral("did not restart")), qPrintable(r.err));
}

// The fake keeps the offset it is given but its readings stay put, as a
// module that stores the offset without applying it: 25.34 read, 20.00 wanted,
// offset -5.3 written (by hand: (20.00 - 25.34) to the 0.1 step).
void TestCliValues::trimSeesAnOffsetWithoutEffect() {
    fillModule(fake_);
    const QString report = config_.filePath(QStringLiteral("trim.jsonl"));
    QFile::remove(report);
    const Ran r = run({"--report", report, "trim", "2", "--reference", "20.00", "--samples", "2"});
    QCOMPARE(r.status, ExitCode::Mismatch);
    // The remaining error is the reading less the reference, 25.34 - 20.00 = +5.34. Had the offset
    // worked, the reading would have been 20.04 and the error +0.04.
    QVERIFY2(r.out.contains(QStringLiteral("offset written -5.3, as left 25.34, error +5.34")),
             qPrintable(r.out));
    QVERIFY2(r.err.contains(QStringLiteral("the offset has no effect on CH2")), qPrintable(r.err));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // value(0) gives an empty array where an index would be out of range; the checks below then
    // fail on an empty object.
    const QJsonObject rec = QJsonDocument::fromJson(file.readAll().split('\n').value(0)).object();
    QCOMPARE(rec["verdict"].toString(), QStringLiteral("mismatch"));
    QCOMPARE(rec["exit"].toInt(), ExitCode::Mismatch);
    QVERIFY2(rec["error"].toString().contains(QStringLiteral("the offset has no effect on CH2")),
             qPrintable(rec["error"].toString()));
}

void TestCliValues::unknownCodesAreNullInJson_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // 0x34 and 0x05 lie outside the code tables. The last column is the plain output for the same
    // register, which may show the code as text because it has no types to keep.
    QTest::newRow("baud") << "baud" << int(REG_BAUD) << 0x34 << "code 0x34";
    QTest::newRow("stop") << "stop" << int(REG_STOP_BITS) << 0x05 << "code 0x05";
}

// JSON keeps one type a key: a number, or null where the code names none.
void TestCliValues::unknownCodesAreNullInJson() {
    QFETCH(QString, what);
    QFETCH(int, reg);
    QFETCH(int, code);
    fillModule(fake_);
    fake_.registers[static_cast<uint16_t>(reg)] = static_cast<uint16_t>(code);
    Ran r = run({"--json", "read", what});
    QCOMPARE(r.status, ExitCode::Ok);
    QVERIFY2(QJsonDocument::fromJson(r.out.toUtf8()).object()[what].isNull(), qPrintable(r.out));
    r = run({"read", what});
    QTEST(r.out.trimmed(), "text");
}

void TestCliValues::oversizedProfileIsOneRefusal_data() {
    QTest::addColumn<qint64>("size");
    // The two sizes just over the limit guard against a reader that takes one byte more than
    // allowed and judges by what it got; the large one stands for a file picked by mistake.
    QTest::newRow("one byte over") << qint64(Profile::kMaxBytes + 1);
    QTest::newRow("two bytes over") << qint64(Profile::kMaxBytes + 2);
    QTest::newRow("50 MB") << qint64(50) * 1024 * 1024;
}

void TestCliValues::oversizedProfileIsOneRefusal() {
    QFETCH(qint64, size);
    fillModule(fake_);
    fake_.sent.clear();
    QTemporaryFile profile;
    QVERIFY(profile.open());
    QVERIFY(profile.resize(size)); // a sparse file: its size is what counts
    profile.close();
    const Ran r = run({"apply", profile.fileName()});
    QCOMPARE(r.status, ExitCode::Usage);
    // The enlarged file consists of zero bytes, which the profile reader would also refuse, so
    // this message shows that the length is checked first.
    QVERIFY2(r.err.contains(QStringLiteral("longer than 65536 bytes; not a profile")),
             qPrintable(r.err));
    QVERIFY(fake_.sent.isEmpty());
}

void TestCliValues::setGivenTwiceIsRefused() {
    fillModule(fake_);
    fake_.sent.clear();
    QTemporaryFile profile;
    QVERIFY(profile.open());
    profile.write("[CH2]\noffset = 0.5\n");
    profile.close();
    // The two keys differ only in case and count as the same setting. With two different addresses
    // there is no telling which one was meant, so the command stops before anything is sent.
    const Ran r = run({"apply", profile.fileName(), "--set", "address=3", "--set", "Address=4"});
    QCOMPARE(r.status, ExitCode::Usage);
    QVERIFY2(r.err.contains(QStringLiteral("--set address is given twice")), qPrintable(r.err));
    QVERIFY(fake_.sent.isEmpty());
}

// No port opens (the probe here says none does): a failure, not an empty list.
void TestCliValues::portsWithNoneFoundFail() {
    Ran r = run({"ports"});
    QCOMPARE(r.status, ExitCode::Port);
    // Nothing goes to the output, so a script reading the list gets no text it could take for a
    // port name; the explanation is on the error stream.
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(QStringLiteral("no port opens")), qPrintable(r.err));
}

// Runs the slots with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCliValues)
#include "tst_clivalues.moc"
