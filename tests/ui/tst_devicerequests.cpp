/*
 * Clicks the real buttons of the main window while a fake port layer records the bytes written and
 * hands back queued replies. Most tests follow one path: open the port, click, let the poll gather
 * the queued bytes, move the manual clock past the quiet gap, let the reply timer run, then
 * compare fields, monitor text and the ReplyFinished signal. The manual clock governs only the
 * quiet gap; the poll, the reply timer and the time-outs run on real Qt timers, so those tests
 * truly wait. The last test drives the handlers alone, with a recording sink in place of the
 * window.
 */
#include "DeviceRequests.h"
#include "HexBytes.h"
#include "Registers.h"
#include "Requests.h"
#include "WindowRig.h"
#include "cComm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using Icon = MessageBoxService::Icon;

// The device panels through the fake port layer: what each button writes, what
// it records and blanks, what it refuses, and how a reply reaches the fields.
class TestDeviceRequests : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so settings saved by one
    // window cannot change how the next one starts.
    void init() {
        settings_.activate();
        settings_.clear();
    }

    void catalogue_data();
    void catalogue();
    void refusedInputs_data();
    void refusedInputs();
    void portClosed();
    void requestRefusedOnAClosedPortExpectsNothing();
    void replies_data();
    void replies();
    void replyInChunksThroughThePoll();
    void noReplyLine_data();
    void noReplyLine();
    void newRequestRestartsTheWaitAndALateReplyStillDecodes();
    void nothingGatheredGivesNoLine();
    void lineThatNeverFallsQuietEndsTheRequest_data();
    void lineThatNeverFallsQuietEndsTheRequest();
    void replyStillUnderWayAtTheTimeOutIsDecoded();
    void earlierGatheringDoesNotEndTheNewWait();
    void replyFinishedComesAfterFieldsAndLines();
    void inputTypeCodes_data();
    void inputTypeCodes();
    void handlersGoThroughTheSink();

private:
    TempConfigHome settings_;
};

// CRC-16/MODBUS the long way, a bit at a time (polynomial 0xA001 reflected,
// start 0xFFFF), low byte first as it goes on the line.
static QByteArray BitwiseModbusCrc(const QByteArray& bytes) {
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0xFF would otherwise be widened to
        // 0xFFFF and disturb the high half of the register as well.
        crc ^= static_cast<quint8>(byte);
        // One step per bit, lowest first: the register moves right, and the polynomial is applied
        // only when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001)
                            : static_cast<quint16>(crc >> 1);
    }
    // For 01 03 00 1E 00 01 the register ends at 0x0CE4, which goes out as E4 0C, the order the
    // frames in the table use.
    QByteArray onTheLine;
    onTheLine.append(static_cast<char>(crc & 0xFF));
    onTheLine.append(static_cast<char>(crc >> 8));
    return onTheLine;
}

// Opens COM1 at 9600 and empties the call record.
static void openPort(FakePortWindow& h) {
    h.show();
    // The speed is part of what the tests rely on: the 516 ms time-out several of them expect is
    // worked out for 9600 with 10 bits a byte.
    h.control<QComboBox>("Combt")->setCurrentText(QStringLiteral("9600"));
    QTest::mouseClick(h.control<QPushButton>("cmdOpenPort"), Qt::LeftButton);
    // A failed check inside a helper leaves only the helper; the calling test runs on, though it
    // is already marked as failed.
    QVERIFY(h.window->oComm()->PortOpen());
    // Opening the port makes calls of its own. With the record emptied here, a later count of one
    // write means the request's write and nothing else.
    h.layer.clearCalls();
    h.layer.written.clear();
}

// Blanked text boxes hold one blank, the offset box nothing, a list no selection.
static QString shownValue(QWidget* control) {
    // A list is reported by its position as text, so a cleared list reads "-1". The control has to
    // be a list or a line edit, since the second cast is used without a check.
    if (auto* list = qobject_cast<QComboBox*>(control))
        return QString::number(list->currentIndex());
    return qobject_cast<QLineEdit*>(control)->text();
}

// Each row sets up the panel, names the button and gives the complete frame it must write, CRC
// included. An empty list or field name means that nothing is set there, and channel -1 clears the
// channel choice.
void TestDeviceRequests::catalogue_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("slave");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("tempHigh");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("fieldText");
    QTest::addColumn<QString>("frame");
    // The value ReplyKind must hold after the click. Each read has a number of its own, which
    // stays the same for both resolutions, while all the writes record 0.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("blanked");
    QTest::addColumn<QString>("blankValue");

    // Used for writes, which blank nothing the table checks, and for further rows of a read whose
    // blanking another row already covers.
    const QStringList none;
    // clang-format off
    QTest::newRow("Command20 read station address") << "Command20" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 00 1E 00 01 E4 0C" << 13 << QStringList{"fhGPRSaddr"} << " ";
    QTest::newRow("Command20 station 0") << "Command20" << "0" << -1 << "" << 0 << false << "" << ""
        << "00 03 00 1E 00 01 E5 DD" << 13 << none << "";
    // 300 is 0x012C and goes out whole as 01 2C. The next row shows that a negative address is not
    // simply sign-extended: -1 goes out as 00 FF, not FF FF.
    QTest::newRow("Command21 address 300") << "Command21" << "1" << -1 << "" << 0 << false << "fhGPRSaddr" << "300"
        << "01 06 00 1E 01 2C E9 81" << 0 << none << "";
    QTest::newRow("Command21 address -1") << "Command21" << "1" << -1 << "" << 0 << false << "fhGPRSaddr" << "-1"
        << "01 06 00 1E 00 FF A9 8C" << 0 << none << "";
    QTest::newRow("Command7 read baud") << "Command7" << "1" << -1 << "bt" << 3 << false << "" << ""
        << "01 03 00 1F 00 01 B5 CC" << 10 << QStringList{"bt"} << "-1";
    // Only the low byte of the station number reaches the frame: 256 becomes 00. In the same way
    // the Command37 rows below turn 300 (0x012C) into 2C and -1 into FF.
    QTest::newRow("Command7 station 256") << "Command7" << "256" << -1 << "" << 0 << false << "" << ""
        << "00 03 00 1F 00 01 B4 1D" << 10 << none << "";
    // The position in the list is itself the code written: entry 11 goes out as 00 0B. Stop bits
    // and parity work the same way, but the input type does not.
    QTest::newRow("Command6 write 115200") << "Command6" << "1" << -1 << "bt" << 11 << false << "" << ""
        << "01 06 00 1F 00 0B F9 CB" << 0 << none << "";
    QTest::newRow("Command65 read stop bits") << "Command65" << "1" << -1 << "usart_stop" << 1 << false << "" << ""
        << "01 03 00 08 00 01 05 C8" << 34 << QStringList{"usart_stop"} << "-1";
    QTest::newRow("Command64 write 2.0") << "Command64" << "1" << -1 << "usart_stop" << 2 << false << "" << ""
        << "01 06 00 08 00 02 89 C9" << 0 << none << "";
    QTest::newRow("Command55 read parity") << "Command55" << "1" << -1 << "usart_PS" << 2 << false << "" << ""
        << "01 03 00 09 00 01 54 08" << 35 << QStringList{"usart_PS"} << "-1";
    QTest::newRow("Command60 write ODD") << "Command60" << "1" << -1 << "usart_PS" << 1 << false << "" << ""
        << "01 06 00 09 00 01 98 08" << 0 << none << "";
    // The register is the first channel's plus the channel index: 0x00DC + 2 = 0x00DE for CH3.
    // List position 4 is there only so that the blanking to -1 can be seen.
    QTest::newRow("Command30 read CH3 type") << "Command30" << "1" << 2 << "IN_Type" << 4 << false << "" << ""
        << "01 03 00 DE 00 01 E4 30" << 7 << QStringList{"IN_Type"} << "-1";
    // A read is not refused when no channel is chosen. The index -1 goes into the sum and gives
    // the register just before CH1, 0x00DB. Command11 does likewise with 0x02F7. The writes of
    // these two values are refused instead, as refusedInputs_data() shows.
    QTest::newRow("Command30 no channel") << "Command30" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 00 DB 00 01 F4 31" << 7 << none << "";
    // Here position and code differ: list entry 11 is written as 0x10, through the mapping that
    // inputTypeCodes() tests.
    QTest::newRow("Command31 CH3 K") << "Command31" << "1" << 2 << "IN_Type" << 11 << false << "" << ""
        << "01 06 00 DE 00 10 E8 3C" << 0 << none << "";
    QTest::newRow("Command11 read CH1 offset") << "Command11" << "1" << 0 << "" << 0 << false << "" << ""
        << "01 03 02 F8 00 01 04 43" << 9 << QStringList{"TM_User_revise"} << "";
    QTest::newRow("Command11 no channel") << "Command11" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 02 F7 00 01 34 40" << 9 << none << "";
    // The offset write goes to the station in Slaveaddr; at the initial 0 its
    // frame is the one of station 00. The frames to stations other than 0 are
    // what mbpoll writes for the same register and value.
    QTest::newRow("Command10 station 0 offset 1") << "Command10" << "0" << 0 << "" << 0 << false << "TM_User_revise" << "1"
        << "00 06 02 F8 00 0A 88 55" << 0 << none << "";
    // Offsets are written in tenths as a signed 16-bit number: -1 becomes -10, which is FF F6.
    QTest::newRow("Command10 station 0 offset -1") << "Command10" << "0" << 0 << "" << 0 << false << "TM_User_revise" << "-1"
        << "00 06 02 F8 FF F6 C9 E4" << 0 << none << "";
    // 0.75 is 7.5 tenths, which a register cannot hold; it goes out as 8. CH3 adds 2 to the first
    // offset register: 0x02F8 + 2 = 0x02FA.
    QTest::newRow("Command10 station 0 CH3 0.75") << "Command10" << "0" << 2 << "" << 0 << false << "TM_User_revise" << "0.75"
        << "00 06 02 FA 00 08 A8 54" << 0 << none << "";
    QTest::newRow("Command10 station 7 offset 1") << "Command10" << "7" << 0 << "" << 0 << false << "TM_User_revise" << "1"
        << "07 06 02 F8 00 0A 89 E2" << 0 << none << "";
    // CH6 gives register 0x02F8 + 5 = 0x02FD, and -12.8 becomes -128 tenths, FF 80.
    QTest::newRow("Command10 station 7 CH6 -12.8") << "Command10" << "7" << 5 << "" << 0 << false << "TM_User_revise" << "-12.8"
        << "07 06 02 FD FF 80 59 B4" << 0 << none << "";
    QTest::newRow("Command10 station 1 offset -1") << "Command10" << "1" << 0 << "" << 0 << false << "TM_User_revise" << "-1"
        << "01 06 02 F8 FF F6 C8 35" << 0 << none << "";
    QTest::newRow("Command10 station 247 CH3 0.75") << "Command10" << "247" << 2 << "" << 0 << false << "TM_User_revise" << "0.75"
        << "F7 06 02 FA 00 08 BD 13" << 0 << none << "";
    QTest::newRow("Command29 read ID") << "Command29" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 00 21 00 01 D4 00" << 8 << QStringList{"random_ID"} << " ";
    QTest::newRow("Command37 read module temperature") << "Command37" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 00 20 00 01 85 C0" << 18 << QStringList{"device_Temp"} << " ";
    QTest::newRow("Command37 station 300") << "Command37" << "300" << -1 << "" << 0 << false << "" << ""
        << "2C 03 00 20 00 01 83 BD" << 18 << none << "";
    QTest::newRow("Command37 station -1") << "Command37" << "-1" << -1 << "" << 0 << false << "" << ""
        << "FF 03 00 20 00 01 90 1E" << 18 << none << "";
    QTest::newRow("Command41 CH1") << "Command41" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 00 28 00 01 04 02" << 22 << QStringList{"PT_T1"} << " ";
    // The resolution box changes both the address and the length. In tenths CH1 is one register at
    // 0x0028; in hundredths it is two registers at 0x02A8, so CH2 follows at 0x02AA and not at
    // 0x02A9.
    QTest::newRow("Command41 CH1 0.01") << "Command41" << "1" << -1 << "" << 0 << true << "" << ""
        << "01 03 02 A8 00 02 44 53" << 22 << QStringList{"PT_T1"} << " ";
    QTest::newRow("Command43 CH2") << "Command43" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 00 29 00 01 55 C2" << 23 << QStringList{"PT_T2"} << " ";
    QTest::newRow("Command43 CH2 0.01") << "Command43" << "1" << -1 << "" << 0 << true << "" << ""
        << "01 03 02 AA 00 02 E5 93" << 23 << none << "";
    QTest::newRow("Command2 CH3") << "Command2" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 00 2A 00 01 A5 C2" << 24 << QStringList{"PT_T3"} << " ";
    QTest::newRow("Command2 CH3 0.01") << "Command2" << "1" << -1 << "" << 0 << true << "" << ""
        << "01 03 02 AC 00 02 05 92" << 24 << none << "";
    QTest::newRow("Command3 CH4") << "Command3" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 00 2B 00 01 F4 02" << 25 << QStringList{"PT_T4"} << " ";
    QTest::newRow("Command3 CH4 0.01") << "Command3" << "1" << -1 << "" << 0 << true << "" << ""
        << "01 03 02 AE 00 02 A4 52" << 25 << none << "";
    QTest::newRow("Command8 CH5") << "Command8" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 00 2C 00 01 45 C3" << 27 << QStringList{"PT_T5"} << " ";
    QTest::newRow("Command8 CH5 0.01") << "Command8" << "1" << -1 << "" << 0 << true << "" << ""
        << "01 03 02 B0 00 02 C4 54" << 27 << none << "";
    QTest::newRow("Command9 CH6") << "Command9" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 00 2D 00 01 14 03" << 28 << QStringList{"PT_T6"} << " ";
    QTest::newRow("Command9 CH6 0.01") << "Command9" << "1" << -1 << "" << 0 << true << "" << ""
        << "01 03 02 B2 00 02 65 94" << 28 << none << "";
    QTest::newRow("Command45 all") << "Command45" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 03 00 28 00 06 45 C0" << 26
        << QStringList{"PT_T1", "PT_T2", "PT_T3", "PT_T4", "PT_T5", "PT_T6"} << " ";
    // Six channels of two registers each make 12, the 00 0C in the frame; in tenths the same
    // button asks for 6.
    QTest::newRow("Command45 all 0.01") << "Command45" << "1" << -1 << "" << 0 << true << "" << ""
        << "01 03 02 A8 00 0C C5 97" << 26 << none << "";
    // The restart code is the one the module's firmware expects (0x55AA).
    QTest::newRow("Command38 restart") << "Command38" << "1" << -1 << "" << 0 << false << "" << ""
        << "01 06 00 25 55 AA 27 2E" << 0 << none << "";
    // clang-format on
}

// Sets up the panel from the row, clicks once and checks all that the click leaves behind: bytes,
// kind, blanked fields and the line in the monitor. The click is handled before mouseClick
// returns, so no waiting is needed.
void TestDeviceRequests::catalogue() {
    QFETCH(QString, button);
    QFETCH(QString, slave);
    QFETCH(int, channel);
    QFETCH(QString, list);
    QFETCH(int, position);
    QFETCH(bool, tempHigh);
    QFETCH(QString, field);
    QFETCH(QString, fieldText);
    QFETCH(QString, frame);
    QFETCH(int, kind);
    QFETCH(QStringList, blanked);
    QFETCH(QString, blankValue);

    FakePortWindow h;
    openPort(h);
    h.window->ReplyKind = 99; // so that every request visibly sets it
    h.control<QLineEdit>("Slaveaddr")->setText(slave);
    h.control<QComboBox>("CHx")->setCurrentIndex(channel);
    if (!list.isEmpty())
        h.window->findChild<QComboBox*>(list)->setCurrentIndex(position);
    // Set before the click, because the request takes its resolution from the box at that moment.
    h.control<QCheckBox>("temp_High")->setChecked(tempHigh);
    if (!field.isEmpty())
        h.window->findChild<QLineEdit*>(field)->setText(fieldText);
    // Text boxes get a value first, so that a blank afterwards is the request's doing. Lists are
    // passed over here: they are no line edits, and the position column has already given them a
    // selection.
    for (const QString& name : blanked)
        if (auto* edit = h.window->findChild<QLineEdit*>(name))
            edit->setText(QStringLiteral("12.5"));
    // Taken after the port was opened, so the comparison at the end covers only what the click
    // added.
    const QString before = h.control<QPlainTextEdit>("txtMonitor")->toPlainText();

    QTest::mouseClick(h.window->findChild<QPushButton*>(button), Qt::LeftButton);

    const QByteArray expected = QByteArray::fromHex(frame.toLatin1());
    // The table's own CRCs, checked bit by bit, so a typo in it cannot pass for a frame.
    QCOMPARE(HexText(expected.right(2)), HexText(BitwiseModbusCrc(expected.chopped(2))));
    QCOMPARE(h.layer.written, expected);
    // The bytes alone would not show a frame written in two pieces; the count makes sure it went
    // out in a single call.
    QCOMPARE(h.layer.count(QStringLiteral("sio_write")), 1);
    QCOMPARE(h.window->ReplyKind, kind);
    for (const QString& name : blanked)
        QCOMPARE(shownValue(h.window->findChild<QWidget*>(name)), blankValue);
    QCOMPARE(h.control<QPlainTextEdit>("txtMonitor")->toPlainText(),
             before + QStringLiteral("发送: \n") + frame + QLatin1Char('\n'));
    QVERIFY(h.messages.messages.isEmpty());
}

// Inputs that must stop a request before anything is sent. The field column is empty when no field
// is changed, "CHx" to clear the channel, or else a line edit that receives the text; untouched
// names a field the refused read must not blank.
void TestDeviceRequests::refusedInputs_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("untouched");

    const QString choose = QStringLiteral("请先选择\r\n");
    const int noIcon = int(Icon::None);
    const int warning = int(Icon::Warning);
    // clang-format off
    // Writes whose list has no selection (the channel is CH1 unless cleared).
    QTest::newRow("Command6 no baud") << "Command6" << "" << "" << choose << noIcon << "";
    // The test does not clear the baud, stop bit or parity lists itself. These rows rely on a new
    // window starting with nothing selected in them.
    QTest::newRow("Command64 no stop bits") << "Command64" << "" << "" << choose << noIcon << "";
    QTest::newRow("Command60 no parity") << "Command60" << "" << "" << choose << noIcon << "";
    QTest::newRow("Command31 no type") << "Command31" << "" << "" << choose << noIcon << "";
    // In this row the test selects an input type, so the missing channel alone must cause the
    // refusal. In the row before it is the other way round.
    QTest::newRow("Command31 no channel") << "Command31" << "CHx" << "" << choose << noIcon << "";
    QTest::newRow("Command10 no channel") << "Command10" << "CHx" << "" << choose << noIcon << "";
    // Number texts that are no number, or beyond what the request can hold.
    QTest::newRow("Slaveaddr empty") << "Command20" << "Slaveaddr" << ""
        << "地址不是有效的数字，允许范围: -2147483648~2147483647" << warning << "fhGPRSaddr";
    QTest::newRow("Slaveaddr letters") << "Command29" << "Slaveaddr" << "abc"
        << "地址不是有效的数字，允许范围: -2147483648~2147483647" << warning << "random_ID";
    // A number in exponent form is refused as no number at all, not read as 1000.
    QTest::newRow("Slaveaddr exponent") << "Command45" << "Slaveaddr" << "1e3"
        << "地址不是有效的数字，允许范围: -2147483648~2147483647" << warning << "PT_T1";
    // 2147483648 is one more than a signed 32-bit number holds. It is a number, so the message
    // speaks of the range and not of an invalid text.
    QTest::newRow("Slaveaddr beyond 32 bits") << "Command37" << "Slaveaddr" << "2147483648"
        << "地址超出范围，允许范围: -2147483648~2147483647" << warning << "device_Temp";
    QTest::newRow("fhGPRSaddr empty") << "Command21" << "fhGPRSaddr" << ""
        << "站地址不是有效的数字，允许范围: -2147483648~2147483647" << warning << "";
    QTest::newRow("fhGPRSaddr huge") << "Command21" << "fhGPRSaddr" << "99999999999"
        << "站地址超出范围，允许范围: -2147483648~2147483647" << warning << "";
    QTest::newRow("Command10 Slaveaddr letters") << "Command10" << "Slaveaddr" << "abc"
        << "地址不是有效的数字，允许范围: -2147483648~2147483647" << warning << "";
    QTest::newRow("offset comma") << "Command10" << "TM_User_revise" << "1,5"
        << "偏移值不是有效的数字，允许范围: -3276.8~3276.7" << warning << "";
    // The limit comes from the register, not from the text: 3276.8 is 32768 tenths, one above the
    // largest signed 16-bit value, while 3276.7 would still fit.
    QTest::newRow("offset beyond 16 bits") << "Command10" << "TM_User_revise" << "3276.8"
        << "偏移值超出范围，允许范围: -3276.8~3276.7" << warning << "";
    // clang-format on
}

void TestDeviceRequests::refusedInputs() {
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, icon);
    QFETCH(QString, untouched);

    FakePortWindow h;
    openPort(h);
    // Starts from a channel chosen and no input type. The CHx rows turn both round, so that just
    // one of the two is missing at a time.
    h.control<QComboBox>("CHx")->setCurrentIndex(0);
    h.control<QComboBox>("IN_Type")->setCurrentIndex(-1);
    if (field == QLatin1String("CHx")) {
        h.control<QComboBox>("CHx")->setCurrentIndex(-1);
        h.control<QComboBox>("IN_Type")->setCurrentIndex(3);
    } else if (!field.isEmpty()) {
        h.window->findChild<QLineEdit*>(field)->setText(text);
    }
    if (!untouched.isEmpty())
        h.window->findChild<QLineEdit*>(untouched)->setText(QStringLiteral("7"));
    // A recognisable earlier kind. A refused input must leave it alone, as the request that was
    // sent last is still the one a reply belongs to.
    h.window->ReplyKind = 13;
    const QString before = h.control<QPlainTextEdit>("txtMonitor")->toPlainText();

    QTest::mouseClick(h.window->findChild<QPushButton*>(button), Qt::LeftButton);

    QVERIFY(h.layer.written.isEmpty());
    QCOMPARE(h.window->ReplyKind, 13);
    QCOMPARE(h.messages.messages.size(), 1);
    QCOMPARE(h.messages.messages[0].text, message);
    QCOMPARE(int(h.messages.messages[0].icon), icon);
    QCOMPARE(h.messages.messages[0].title, QStringLiteral("TQM6C250 调试软件"));
    // The field keeps its 7, so the input is checked before the field is blanked; otherwise a
    // typing error in the address would cost the user the value on show.
    if (!untouched.isEmpty())
        QCOMPARE(h.window->findChild<QLineEdit*>(untouched)->text(), QStringLiteral("7"));
    QCOMPARE(h.control<QPlainTextEdit>("txtMonitor")->toPlainText(), before);
}

// Unlike a refused input, a closed port is met only when the frame is about to be sent. By then
// the kind is recorded and the field blanked, and neither is taken back; the monitor gets no line
// because nothing went out.
void TestDeviceRequests::portClosed() {
    FakePortWindow h;
    h.show();
    h.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    h.control<QLineEdit>("fhGPRSaddr")->setText(QStringLiteral("7"));
    const QString before = h.control<QPlainTextEdit>("txtMonitor")->toPlainText();

    QTest::mouseClick(h.control<QPushButton>("Command20"), Qt::LeftButton);

    QCOMPARE(h.layer.count(QStringLiteral("sio_write")), 0);
    QCOMPARE(h.messages.messages.size(), 1);
    QCOMPARE(h.messages.messages[0].text, QStringLiteral("串口未打开!"));
    QCOMPARE(h.messages.messages[0].icon, Icon::Information);
    QCOMPARE(h.messages.messages[0].title, QStringLiteral("TQM6C250 调试软件"));
    // The request still recorded its kind and blanked its field.
    QCOMPARE(h.window->ReplyKind, 13);
    QCOMPARE(h.control<QLineEdit>("fhGPRSaddr")->text(), QStringLiteral(" "));
    QCOMPARE(h.control<QPlainTextEdit>("txtMonitor")->toPlainText(), before);
}

// Each row is a request, the raw reply with its CRC, and what the named fields show afterwards. An
// empty monitor column stands for the ordinary echo of the reply.
void TestDeviceRequests::replies_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("tempHigh");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QStringList>("shown");
    // What the monitor shows after the sent frame: "接收: " and the reply's hex
    // unless a line of its own is given (its first line, then the rest).
    QTest::addColumn<QString>("monitor");

    const QString echo; // the plain "接收: " echo and nothing else
    const QStringList allSix{"PT_T1", "PT_T2", "PT_T3", "PT_T4", "PT_T5", "PT_T6"};
    const QStringList sixBlanks{" ", " ", " ", " ", " ", " "};

    // clang-format off
    QTest::newRow("module temperature") << "Command37" << false << HexBytes("010302 00FA 3807")
        << QStringList{"device_Temp"} << QStringList{"25.0"} << echo;
    // F800 is shown as the error text, not as the -204.8 that it would be as a signed number of
    // tenths.
    QTest::newRow("module temperature error") << "Command37" << false << HexBytes("010302 F800 FB84")
        << QStringList{"device_Temp"} << QStringList{"错误"} << echo;
    // The two registers form one 32-bit number, high word first: 0x000009E6 is 2534 hundredths,
    // shown as 25.34.
    QTest::newRow("CH1 hundredths") << "Command41" << true << HexBytes("010304 000009E6 7DE9")
        << QStringList{"PT_T1"} << QStringList{"25.34"} << echo;
    // One reply with the cases side by side: FFFB is -5 tenths and shows as -0.5, F800 is the
    // error text, and 012C is 300 tenths, 30.0. The error in CH4 must not disturb the channels
    // after it.
    QTest::newRow("all channels tenths")
        << "Command45" << false << HexBytes("01030C 00FA 00FB FFFB F800 0000 012C D6A1")
        << QStringList{"PT_T1", "PT_T2", "PT_T3", "PT_T4", "PT_T5", "PT_T6"}
        << QStringList{"25.0", "25.1", "-0.5", "错误", "0.0", "30.0"} << echo;
    // Only the low byte counts as the address: 0x012C is 300, and 0x2C of it is 44.
    QTest::newRow("station address") << "Command20" << false << HexBytes("010302 012C B809")
        << QStringList{"fhGPRSaddr"} << QStringList{"44"} << echo;
    // The identity number is unsigned; read as signed, FFFF would show as -1.
    QTest::newRow("identity number") << "Command29" << false << HexBytes("010302 FFFF B9F4")
        << QStringList{"random_ID"} << QStringList{"65535"} << echo;
    QTest::newRow("offset") << "Command11" << false << HexBytes("010302 0005 7847")
        << QStringList{"TM_User_revise"} << QStringList{"0.5"} << echo;
    // A reported baud code the PC side cannot run ends at 9600 through the guard.
    QTest::newRow("device baud 43000") << "Command7" << false << HexBytes("010302 0008 B982")
        << QStringList{"bt"} << QStringList{"9600"} << echo;
    QTest::newRow("input type K") << "Command30" << false << HexBytes("010302 0010 B988")
        << QStringList{"IN_Type"} << QStringList{"K"} << echo;
    // Code 3 has no entry in the list, so the list stays without a selection and its text is
    // empty.
    QTest::newRow("stop bits beyond the list") << "Command65" << false << HexBytes("010302 0003 F845")
        << QStringList{"usart_stop"} << QStringList{""} << echo;
    QTest::newRow("wrong CRC") << "Command37" << false << HexBytes("010302 0001 7985")
        << QStringList{"device_Temp"} << QStringList{" "}
        << "接收(校验错误): \n01 03 02 00 01 79 85\n";
    // A restart reads nothing and blanks nothing. The 1 in fhGPRSaddr is what a new window shows,
    // so its staying there means that the echo filled no field.
    QTest::newRow("write echo") << "Command38" << false << HexBytes("010600 2555AA 272E")
        << QStringList{"fhGPRSaddr"} << QStringList{"1"} << echo;
    // The resolution is the request's, whatever the box shows when the reply comes.
    QTest::newRow("box ticked after a 0.1 request") << "Command41" << false << HexBytes("010302 00FA 3807")
        << QStringList{"PT_T1"} << QStringList{"25.0"} << echo;
    QTest::newRow("box unticked after a 0.01 request") << "Command41" << true << HexBytes("010304 000009E6 7DE9")
        << QStringList{"PT_T1"} << QStringList{"25.34"} << echo;
    // Exception replies fill nothing: blanks stay blank, lists without a selection.
    QTest::newRow("exception to the module temperature") << "Command37" << false << HexBytes("018302 C0F1")
        << QStringList{"device_Temp"} << QStringList{" "}
        << "接收: \n01 83 02 C0 F1\n异常应答: 功能码 03, 异常码 02 (非法数据地址)\n";
    // Function 83 is 03 with the top bit set, which marks an exception; the monitor names the
    // function without that bit. All six fields must stay blank, not just the first.
    QTest::newRow("exception to read all") << "Command45" << false << HexBytes("018302 C0F1")
        << allSix << sixBlanks
        << "接收: \n01 83 02 C0 F1\n异常应答: 功能码 03, 异常码 02 (非法数据地址)\n";
    QTest::newRow("exception to the station address") << "Command20" << false << HexBytes("018302 C0F1")
        << QStringList{"fhGPRSaddr"} << QStringList{" "}
        << "接收: \n01 83 02 C0 F1\n异常应答: 功能码 03, 异常码 02 (非法数据地址)\n";
    QTest::newRow("exception to the baud read") << "Command7" << false << HexBytes("018302 C0F1")
        << QStringList{"bt"} << QStringList{""}
        << "接收: \n01 83 02 C0 F1\n异常应答: 功能码 03, 异常码 02 (非法数据地址)\n";
    QTest::newRow("exception to a write") << "Command38" << false << HexBytes("018602 C3A1")
        << QStringList{"fhGPRSaddr"} << QStringList{"1"}
        << "接收: \n01 86 02 C3 A1\n异常应答: 功能码 06, 异常码 02 (非法数据地址)\n";
    // Replies that do not fit the request.
    QTest::newRow("short reply") << "Command37" << false << HexBytes("0103 4021")
        << QStringList{"device_Temp"} << QStringList{" "}
        << "接收: \n01 03 40 21\n应答与请求不符: 长度 4 字节, 应为 7 字节\n";
    // The reply is sound in itself but answers for one channel: 4 data bytes, where six channels
    // of two registers of two bytes need 24. Nothing is filled, not even CH1.
    QTest::newRow("one channel to read all") << "Command45" << true << HexBytes("010304 000009E6 7DE9")
        << allSix << sixBlanks
        << "接收: \n01 03 04 00 00 09 E6 7D E9\n应答与请求不符: 字节数 4, 应为 24\n";
    // The same bytes would fill the offset box after an offset read. After a write they answer
    // another function, so the box keeps the 1 it starts with.
    QTest::newRow("read reply to a write") << "Command38" << false << HexBytes("010302 0005 7847")
        << QStringList{"TM_User_revise"} << QStringList{"1"}
        << "接收: \n01 03 02 00 05 78 47\n应答与请求不符: 功能码 03, 应为 06\n";
    // A single byte cannot even hold a CRC, so it is listed as an incomplete reception and not as
    // a wrong checksum.
    QTest::newRow("one byte") << "Command29" << false << HexBytes("01")
        << QStringList{"random_ID"} << QStringList{" "} << "接收(不完整): \n01\n";
    // clang-format on
}

// Hands the reply to the poll in one read and lets the quiet gap and the reply
// timer run their course.
static void deliver(FakePortWindow& h, const QByteArray& reply) {
    // The steps depend on each other. The bytes must have been gathered before the clock moves,
    // since the gap is measured from them; 101 is the first tick beyond the 100 ms gap; and the
    // fields are filled only once the reply timer has run out. A request is normally clicked
    // first.
    h.layer.queueRead(reply);
    QTRY_VERIFY(h.window->oComm()->DataLen() > 0);
    h.ticks.advance(101);
    QTRY_VERIFY(h.window->Timer1().isActive());
    QTRY_VERIFY(!h.window->Timer1().isActive());
}

void TestDeviceRequests::replies() {
    QFETCH(QString, button);
    QFETCH(bool, tempHigh);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, targets);
    QFETCH(QStringList, shown);
    QFETCH(QString, monitor);

    FakePortWindow h;
    openPort(h);
    h.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    h.control<QComboBox>("CHx")->setCurrentIndex(0);
    h.control<QCheckBox>("temp_High")->setChecked(tempHigh);
    QTest::mouseClick(h.window->findChild<QPushButton*>(button), Qt::LeftButton);
    // Makes sure the request really went out; otherwise the checks below would be judging a reply
    // to nothing.
    QCOMPARE(h.layer.count(QStringLiteral("sio_write")), 1);
    // Holds everything up to the sent frame, so that the comparison below sees only the lines the
    // reply added.
    const QString sent = h.control<QPlainTextEdit>("txtMonitor")->toPlainText();
    // The box flips while the reply is on its way.
    h.control<QCheckBox>("temp_High")->setChecked(!tempHigh);

    deliver(h, reply);

    for (int i = 0; i < targets.size(); ++i) {
        QWidget* target = h.window->findChild<QWidget*>(targets[i]);
        // A list is compared by the text it shows, and a list without a selection gives an empty
        // text.
        const QString text = qobject_cast<QComboBox*>(target)
                                 ? qobject_cast<QComboBox*>(target)->currentText()
                                 : qobject_cast<QLineEdit*>(target)->text();
        QCOMPARE(text, shown[i]);
    }
    const QString echo = QStringLiteral("接收: \n") +
                         QString::fromLatin1(reply.toHex(' ').toUpper()) + QLatin1Char('\n');
    QCOMPARE(h.control<QPlainTextEdit>("txtMonitor")->toPlainText(),
             sent + (monitor.isEmpty() ? echo : monitor));
    QVERIFY(h.messages.messages.isEmpty());
    // Holds for each row: a reply with a wrong CRC, an exception or a lone byte ends the wait just
    // as a good one does.
    QVERIFY(!h.window->AwaitingReply());
}

// A request refused on a closed port replaces the one before it: a reply that
// fits the earlier request, gathered once the port is open again, answers
// nothing and fills no field.
void TestDeviceRequests::requestRefusedOnAClosedPortExpectsNothing() {
    FakePortWindow h;
    openPort(h);
    h.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    QTest::mouseClick(h.control<QPushButton>("Command37"), Qt::LeftButton); // module temperature
    QCOMPARE(h.window->ReplyKind, int(rkDeviceTemp));
    // Closing does not cancel the temperature request. It is the refused click on the next button
    // that has to replace it.
    QTest::mouseClick(h.control<QPushButton>("cmdClosePort"), Qt::LeftButton);
    QTest::mouseClick(h.control<QPushButton>("Command20"), Qt::LeftButton); // station address
    QCOMPARE(h.messages.messages.size(), 1);
    QCOMPARE(h.messages.messages[0].text, QStringLiteral("串口未打开!"));
    QCOMPARE(h.window->ReplyKind, int(rkStationAddr));
    QTest::mouseClick(h.control<QPushButton>("cmdOpenPort"), Qt::LeftButton);
    QVERIFY(h.window->oComm()->PortOpen());

    // 25.0 degrees, as the module temperature would have answered.
    deliver(h, HexBytes("010302 00FA 3807"));

    // Both fields are checked because the reply has the shape of either answer: one register from
    // station 1. Decoded for the refused request it would put 250 (0xFA) into the address, and for
    // the earlier one 25.0 into the temperature.
    QCOMPARE(h.control<QLineEdit>("device_Temp")->text(), QStringLiteral(" "));
    QCOMPARE(h.control<QLineEdit>("fhGPRSaddr")->text(), QStringLiteral(" "));
    QVERIFY(h.control<QPlainTextEdit>("txtMonitor")
                ->toPlainText()
                .contains(QStringLiteral("应答与请求不符: 未发送请求")));
}

void TestDeviceRequests::replyInChunksThroughThePoll() {
    // Uses the system's clock, because this test is about real time: the 50 ms between the chunks
    // must count as less than the quiet gap.
    FakePortWindow h({1}, FakePortWindow::SystemClock);
    openPort(h);
    h.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    QTest::mouseClick(h.control<QPushButton>("Command37"), Qt::LeftButton);
    auto* field = h.control<QLineEdit>("device_Temp");
    QCOMPARE(field->text(), QStringLiteral(" "));

    // Two chunks on consecutive poll ticks, 50 ms apart: one reply.
    h.layer.queueRead(HexBytes("010302"));
    h.layer.queueRead(HexBytes("00FA3807"));
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(field->text(), QStringLiteral("25.0"), 5000);
    const qint64 elapsed = clock.elapsed();
    qInfo("reply shown %lld ms after its chunks were queued", static_cast<long long>(elapsed));
    // The quiet gap (more than 100 ms) and the reply timer (300 ms) both passed.
    QVERIFY2(elapsed >= 350, qPrintable(QString::number(elapsed)));
    QVERIFY(h.control<QPlainTextEdit>("txtMonitor")
                ->toPlainText()
                .endsWith(QStringLiteral("接收: \n01 03 02 00 FA 38 07\n")));
    // The whole reply was taken in one go; nothing is left over to be mistaken for the start of
    // the next one.
    QCOMPARE(h.window->oComm()->DataLen(), 0);
}

void TestDeviceRequests::noReplyLine_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("tempHigh");
    QTest::addColumn<QString>("pcBaud");
    QTest::addColumn<int>("stopBit"); // StopBit position: "1", "2"
    QTest::addColumn<int>("parity");  // Parity position: "None", "Odd", "Even"
    // The longest reply is 5 bytes of framing plus the data: 7 for one register, 29 for the 24
    // bytes of all channels in hundredths. A byte has a start bit, 8 data bits, a parity bit if
    // chosen, and the stop bits: 8E2 makes 12. So 15.6 ms becomes 16 + 500 = 516, and 586.7 ms
    // becomes 587 + 500 = 1087.
    QTest::addColumn<int>("timeoutMs");

    // Worked by hand: (request 8 + longest reply) bytes x bits per byte at the
    // PC speed, rounded up to whole ms, plus 500.
    // (8 + 7) x 10 bits at 9600 = 15.6 ms
    QTest::newRow("temperature, 9600 8N1") << "Command37" << false << "9600" << 0 << 0 << 516;
    // (8 + 29) x 12 bits at 1200 = 370 ms
    QTest::newRow("all 0.01, 1200 8E2") << "Command45" << true << "1200" << 1 << 2 << 870;
    // a write's echo: (8 + 8) x 11 bits at 300 = 586.7 ms
    QTest::newRow("restart, 300 8O1") << "Command38" << false << "300" << 0 << 1 << 1087;
}

// Opens COM1 with the given PC line settings.
static void openPortAt(FakePortWindow& h, const QString& baud, int stopBit, int parity) {
    // The settings are chosen before the click that opens the port, so the open line and the
    // time-out worked out from it follow them. The call record is not emptied here, unlike in
    // openPort().
    h.show();
    h.control<QComboBox>("Combt")->setCurrentText(baud);
    h.control<QComboBox>("StopBit")->setCurrentIndex(stopBit);
    h.control<QComboBox>("Parity")->setCurrentIndex(parity);
    QTest::mouseClick(h.control<QPushButton>("cmdOpenPort"), Qt::LeftButton);
    QVERIFY(h.window->oComm()->PortOpen());
}

// Counts how often the text occurs, which equals the number of lines as long as a line holds it at
// most once.
static int linesContaining(const FakePortWindow& h, const QString& text) {
    return h.control<QPlainTextEdit>("txtMonitor")->toPlainText().count(text);
}

// Nothing is ever queued for the poll, so the request can end only by its time-out. The line, the
// signal and the end of the wait must then all be there, once each.
void TestDeviceRequests::noReplyLine() {
    QFETCH(QString, button);
    QFETCH(bool, tempHigh);
    QFETCH(QString, pcBaud);
    QFETCH(int, stopBit);
    QFETCH(int, parity);
    QFETCH(int, timeoutMs);

    FakePortWindow h;
    openPortAt(h, pcBaud, stopBit, parity);
    h.control<QCheckBox>("temp_High")->setChecked(tempHigh);
    QSignalSpy finished(h.window.data(), &frmMain::ReplyFinished);
    QElapsedTimer clock;
    QTest::mouseClick(h.window->findChild<QPushButton*>(button), Qt::LeftButton);
    // Started after the click, so the measured time can be slightly shorter than the wait itself;
    // the check below allows 1 ms for that.
    clock.start();
    QVERIFY(h.window->AwaitingReply());
    // Kept from the moment of sending, to check that the signal names the request that went
    // unanswered.
    const int32_t kind = h.window->ReplyKind;

    const QString line = QStringLiteral("无应答 (%1 ms)\n").arg(timeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(linesContaining(h, line), 1, timeoutMs + 5000);
    // Never before the time-out (a single-shot timer does not fire early).
    QVERIFY2(clock.elapsed() >= timeoutMs - 1, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(h.control<QPlainTextEdit>("txtMonitor")->toPlainText().endsWith(line));
    QVERIFY(!h.window->AwaitingReply());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].value<int32_t>(), kind);
    QCOMPARE(finished[0][1].value<ReplyOutcome>(), ReplyOutcome::NoReply);
    // One line per request, not one per wait.
    QTest::qWait(timeoutMs + 100);
    // A second time-out's length has passed by now, so a timer that repeated itself would have
    // added another line.
    QCOMPARE(linesContaining(h, QStringLiteral("无应答")), 1);
}

void TestDeviceRequests::newRequestRestartsTheWaitAndALateReplyStillDecodes() {
    FakePortWindow h;
    openPort(h);
    h.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    const QString line = QStringLiteral("无应答 (516 ms)");
    QTest::mouseClick(h.control<QPushButton>("Command37"), Qt::LeftButton);
    // Well inside the first request's 516 ms, so that its wait is still running when the second
    // click comes.
    QTest::qWait(300);
    QElapsedTimer clock;
    QTest::mouseClick(h.control<QPushButton>("Command37"), Qt::LeftButton);
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(linesContaining(h, line), 1, 5000);
    // Had the first wait run on, the line would have come about 216 ms after the second click. At
    // least 515 ms show that the click started the wait afresh.
    QVERIFY2(clock.elapsed() >= 515, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(200);
    QCOMPARE(linesContaining(h, line), 1);

    // The reply after the time-out is decoded as usual.
    QSignalSpy finished(h.window.data(), &frmMain::ReplyFinished);
    // The wait is already over here. The request still determines how the bytes are read, so the
    // late reply fills its field and reports Decoded.
    deliver(h, HexBytes("010302 00FA 3807"));
    QCOMPARE(h.control<QLineEdit>("device_Temp")->text(), QStringLiteral("25.0"));
    QVERIFY(h.control<QPlainTextEdit>("txtMonitor")
                ->toPlainText()
                .endsWith(line + QStringLiteral("\n接收: \n01 03 02 00 FA 38 07\n")));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][1].value<ReplyOutcome>(), ReplyOutcome::Decoded);
}

// A later burst taken along with the earlier one leaves the next run of the
// reply timer nothing: GetData's single byte is then no reply and no line.
void TestDeviceRequests::nothingGatheredGivesNoLine() {
    FakePortWindow h;
    openPort(h);
    h.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    QTest::mouseClick(h.control<QPushButton>("Command37"), Qt::LeftButton);
    QSignalSpy finished(h.window.data(), &frmMain::ReplyFinished);

    // Only the first 3 of the reply's 7 bytes. The gap is then made to pass, so the reply timer
    // starts on an unfinished reply.
    h.layer.queueRead(HexBytes("010302"));
    QTRY_VERIFY(h.window->oComm()->DataLen() > 0);
    h.ticks.advance(101);
    QTRY_VERIFY(h.window->Timer1().isActive());
    // The second burst comes while the reply timer runs; its quiet gap is not over.
    h.layer.queueRead(HexBytes("00FA3807"));
    // The late 4 bytes join the first 3 while the reply timer is still running. When it runs out
    // it takes all 7, and the reply is whole. The manual clock stands still meanwhile, so the gap
    // of the second burst stays open.
    QTRY_COMPARE(h.window->oComm()->DataLen(), 7);
    QTRY_VERIFY(!h.window->Timer1().isActive());
    QCOMPARE(h.control<QLineEdit>("device_Temp")->text(), QStringLiteral("25.0"));
    QCOMPARE(finished.size(), 1);

    // Its gap ends now: the reply timer runs once more, with nothing gathered.
    h.ticks.advance(101);
    // The second run is the case under test: its bytes went with the first run. It must add no
    // line, send no second signal and leave the 25.0 in place.
    QTRY_VERIFY(h.window->Timer1().isActive());
    QTRY_VERIFY(!h.window->Timer1().isActive());
    const QString monitor = h.control<QPlainTextEdit>("txtMonitor")->toPlainText();
    QVERIFY2(monitor.endsWith(QStringLiteral("接收: \n01 03 02 00 FA 38 07\n")),
             qPrintable(monitor));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(h.control<QLineEdit>("device_Temp")->text(), QStringLiteral("25.0"));
}

// A reply gathered before the second request went out, but taken after it, is
// decoded (as before); the second request still waits and is told unanswered.
void TestDeviceRequests::lineThatNeverFallsQuietEndsTheRequest_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("pcBaud");
    QTest::addColumn<int>("parity");
    // The two waits follow one another. In the first row the allowance is 8 + 100 + 2 x 50 + 300 =
    // 508 ms, so the request ends no sooner than 516 + 508 = 1024 ms after the click; in the
    // second it is 294 + 500 = 794, giving 1881 ms.
    QTest::addColumn<int>("timeoutMs");
    // After the time-out a gathering under way may still end as a reply: the
    // longest reply's line time (rounded up), the 100 ms quiet gap, two polls
    // of 50 ms and the 300 ms reply timer.
    QTest::addColumn<int>("allowanceMs");

    // 7 x 10 bits at 9600 = 7.3 ms
    QTest::newRow("temperature, 9600 8N1") << "Command37"
                                           << "9600" << 0 << 516 << 508;
    // a write's echo: 8 x 11 bits at 300 = 293.3 ms
    QTest::newRow("restart, 300 8O1") << "Command38"
                                      << "300" << 1 << 1087 << 794;
}

static QStringList monitorLines(const FakePortWindow& h) {
    // Each monitor line ends in a line break, so the last element is empty and the newest line is
    // the one before it.
    return h.control<QPlainTextEdit>("txtMonitor")->toPlainText().split(QLatin1Char('\n'));
}

// Another master on the line: bytes every 100 ms and the quiet gap never
// passes (the channel's clock stands still). Each request still ends, with
// what was gathered shown and why, and the next one can go.
void TestDeviceRequests::lineThatNeverFallsQuietEndsTheRequest() {
    QFETCH(QString, button);
    QFETCH(QString, pcBaud);
    QFETCH(int, parity);
    QFETCH(int, timeoutMs);
    QFETCH(int, allowanceMs);
    FakePortWindow h;
    openPortAt(h, pcBaud, 0, parity);
    h.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    QSignalSpy finished(h.window.data(), &frmMain::ReplyFinished);
    // Declared after the window harness and so destroyed before it: the timer cannot fire into a
    // harness that is gone.
    QTimer traffic;
    traffic.setInterval(100);
    connect(&traffic, &QTimer::timeout, [&h] { h.layer.queueRead(QByteArray(16, '\x55')); });
    const QString notice = QStringLiteral("无应答 (%1 ms): 线路持续有数据, 已收 ").arg(timeoutMs);

    // Two rounds, because the second shows that the first left nothing behind: the next request
    // can be sent, waits its full time and gets a notice of its own.
    for (int request = 1; request <= 2; ++request) {
        QTest::mouseClick(h.window->findChild<QPushButton*>(button), Qt::LeftButton);
        QElapsedTimer clock;
        clock.start();
        traffic.start();
        QVERIFY(h.window->AwaitingReply());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), request, timeoutMs + allowanceMs + 5000);
        QVERIFY2(clock.elapsed() >= timeoutMs + allowanceMs - 1,
                 qPrintable(QString::number(clock.elapsed())));
        // Bytes did arrive, yet the outcome is NoReply: without a quiet gap they never formed a
        // reply.
        QCOMPARE(finished.last()[1].value<ReplyOutcome>(), ReplyOutcome::NoReply);
        QVERIFY(!h.window->AwaitingReply());

        // The gathering's bytes as hex under its heading, then the notice with their count.
        const QStringList lines = monitorLines(h);
        // Read from the end: the empty element after the last break, the notice, the gathered
        // bytes as hex, and the heading above them.
        QCOMPARE(lines.last(), QString());
        const QString& last = lines[lines.size() - 2];
        QVERIFY2(last.startsWith(notice) && last.endsWith(QStringLiteral(" 字节")),
                 qPrintable(last));
        // What remains between the fixed start and the 3 characters at the end, a blank and the
        // two-character unit, is the byte count. It has to match the number of 55s on the line
        // above.
        const int count = last.mid(notice.size()).chopped(3).toInt();
        QVERIFY2(count >= 16, qPrintable(last));
        QCOMPARE(lines[lines.size() - 3], QStringList(count, QStringLiteral("55")).join(' '));
        QVERIFY(lines[lines.size() - 4].startsWith(QStringLiteral("接收")));
        QCOMPARE(linesContaining(h, notice), request);
    }
    QVERIFY(h.messages.messages.isEmpty());
}

// A reply whose quiet gap is still to come when the time-out passes ends as
// any reply does.
void TestDeviceRequests::replyStillUnderWayAtTheTimeOutIsDecoded() {
    FakePortWindow h;
    openPort(h);
    h.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    QSignalSpy finished(h.window.data(), &frmMain::ReplyFinished);
    QTest::mouseClick(h.control<QPushButton>("Command37"), Qt::LeftButton);
    h.layer.queueRead(HexBytes("010302 00FA 3807"));
    QTRY_VERIFY(h.window->oComm()->DataLen() > 0);
    // The 516 ms pass with the reply gathered and its gap not over.
    QTRY_VERIFY_WITH_TIMEOUT(
        h.window->findChild<QTimer*>(QStringLiteral("LineBusyTimeout"))->isActive(), 5000);
    // The first time-out has passed and the second timer is running, but the request is not given
    // up while a gathering is under way.
    QVERIFY(h.window->AwaitingReply());
    // Only now does the gap end, so the reply timer can start and the reply is decoded within the
    // allowance.
    h.ticks.advance(101);

    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QCOMPARE(finished[0][1].value<ReplyOutcome>(), ReplyOutcome::Decoded);
    QCOMPARE(h.control<QLineEdit>("device_Temp")->text(), QStringLiteral("25.0"));
    QVERIFY(!h.window->AwaitingReply());
    // Longer than the 508 ms allowance at this speed, so a second timer left running after the
    // decoded reply would have shown itself by now.
    QTest::qWait(700); // past the allowance: nothing more is said
    QCOMPARE(finished.size(), 1);
    QCOMPARE(linesContaining(h, QStringLiteral("无应答")), 0);
}

void TestDeviceRequests::earlierGatheringDoesNotEndTheNewWait() {
    FakePortWindow h;
    openPort(h);
    h.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    QSignalSpy finished(h.window.data(), &frmMain::ReplyFinished);
    QTest::mouseClick(h.control<QPushButton>("Command37"), Qt::LeftButton);
    h.layer.queueRead(HexBytes("010302 00FA 3807"));
    QTRY_VERIFY(h.window->oComm()->DataLen() > 0);
    h.ticks.advance(101);
    // The first reply is gathered but not yet taken: the reply timer has started and has not run
    // out. The second click falls into just this interval.
    QTRY_VERIFY(h.window->Timer1().isActive());

    QTest::mouseClick(h.control<QPushButton>("Command37"), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][1].value<ReplyOutcome>(), ReplyOutcome::Decoded);
    QCOMPARE(h.control<QLineEdit>("device_Temp")->text(), QStringLiteral("25.0"));
    // The decoded bytes had been gathered before the second request was sent, so they cannot be
    // its answer. Ending the wait here would hide that the second request got none.
    QVERIFY(h.window->AwaitingReply());

    // Nothing more is queued, so the second signal can come only from the second request's own
    // time-out.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 5000);
    QCOMPARE(finished[1][1].value<ReplyOutcome>(), ReplyOutcome::NoReply);
    QVERIFY(h.control<QPlainTextEdit>("txtMonitor")
                ->toPlainText()
                .endsWith(QStringLiteral("无应答 (516 ms)\n")));
    QVERIFY(!h.window->AwaitingReply());
}

// A window that follows the replies finds the fields set and the lines added
// when it hears of the outcome.
void TestDeviceRequests::replyFinishedComesAfterFieldsAndLines() {
    FakePortWindow h;
    openPort(h);
    h.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    QVERIFY(!h.window->AwaitingReply());
    QStringList seen;
    // Records the field and the newest monitor line at the very moment of the signal. Looking
    // after deliver() had returned would not show which came first.
    connect(h.window.data(), &frmMain::ReplyFinished, this,
            [&](int32_t kind, ReplyOutcome outcome) {
                seen << QStringLiteral("%1 %2 %3 %4")
                            .arg(kind)
                            .arg(int(outcome))
                            .arg(h.control<QLineEdit>("PT_T6")->text())
                            .arg(h.control<QPlainTextEdit>("txtMonitor")
                                     ->toPlainText()
                                     .section(QLatin1Char('\n'), -2, -2));
                // The wait has already ended when the signal is sent, so a listener sees the
                // request as finished.
                QVERIFY(!h.window->AwaitingReply());
            });

    QTest::mouseClick(h.control<QPushButton>("Command45"), Qt::LeftButton);
    QVERIFY(h.window->AwaitingReply());
    deliver(h, HexBytes("01030C 00FA 00FB FFFB F800 0000 012C D6A1"));
    QTest::mouseClick(h.control<QPushButton>("Command45"), Qt::LeftButton);
    deliver(h, HexBytes("018302 C0F1"));

    // PT_T6 is the last field filled, so its 30.0 means that the others were done too. In the
    // second entry the field holds the one blank set by the new request, which is why three blanks
    // stand before the exception text.
    QCOMPARE(seen,
             (QStringList{
                 QStringLiteral("26 %1 30.0 01 03 0C 00 FA 00 FB FF FB F8 00 00 00 01 2C D6 A1")
                     .arg(int(ReplyOutcome::Decoded)),
                 QStringLiteral("26 %1   异常应答: 功能码 03, 异常码 02 (非法数据地址)")
                     .arg(int(ReplyOutcome::Exception)),
             }));
}

// The codes are not continuous: position 10 is 0x0A, but position 11 is 0x10. The rows are the two
// ends of the run before the jump and the two ends of the run after it.
void TestDeviceRequests::inputTypeCodes_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("code");
    QTest::newRow("PT100") << 0 << 0x00;
    QTest::newRow("G53") << 10 << 0x0A;
    QTest::newRow("K") << 11 << 0x10;
    QTest::newRow("N") << 18 << 0x17;
}

void TestDeviceRequests::inputTypeCodes() {
    QFETCH(int, position);
    QFETCH(int, code);
    FakePortWindow h;
    // 0xEE is neither a code nor a position in the table, so an output that was not written is
    // noticed.
    uint8_t out = 0xEE;
    h.window->ListIndex_to_type(static_cast<uint8_t>(position), out);
    QCOMPARE(int(out), code);
    out = 0xEE;
    h.window->type_to_ListIndex(static_cast<uint8_t>(code), out);
    QCOMPARE(int(out), position);
    // Outside the table the output is left as it was.
    out = 0xEE;
    // 19 is the first position after the last entry, and 0x0B is the first code inside the jump.
    // Both leave the output alone, so a caller has to give it a value beforehand.
    h.window->ListIndex_to_type(19, out);
    h.window->type_to_ListIndex(0x0B, out);
    QCOMPARE(int(out), 0xEE);
}

// The handlers without the window: what they hand their sink, in which order,
// and what the fields show when the request goes out.
namespace {
// Stands in for the window behind the handlers. Each call notes the text of device_Temp at that
// moment, so the recorded strings tell not only the order of the calls but also whether the field
// was blanked before or after each.
struct RecordingSink : RequestSink {
    explicit RecordingSink(const frmMainControls& controls) : c(controls) {}
    void RecordReplyKind(int32_t kind) override {
        calls << QStringLiteral("kind %1 (field \"%2\")").arg(kind).arg(c.device_Temp->text());
    }
    // The request's text has no CRC at this point; the frame is completed on the far side of the
    // sink.
    void Send(const Request& request) override {
        calls << QStringLiteral("send %1 expecting %2 x%3 (field \"%4\")")
                     .arg(request.text)
                     .arg(request.expects.function)
                     .arg(request.expects.registerCount)
                     .arg(c.device_Temp->text());
    }
    // Only a reference, so the controls have to outlive the sink. The test declares them first.
    const frmMainControls& c;
    QStringList calls;
};
} // namespace

void TestDeviceRequests::handlersGoThroughTheSink() {
    // Parent of the controls built on it. The handlers come last and are destroyed first, while
    // the controls, the message service and the sink they refer to still exist.
    QWidget window;
    const frmMainControls controls = frmMainControls::build(&window);
    RecordingMessageBoxService messages;
    RecordingSink sink(controls);
    DeviceRequests handlers(controls, messages, sink);
    controls.Slaveaddr->setText(QStringLiteral("1"));
    controls.device_Temp->setText(QStringLiteral("25.0"));

    QTest::mouseClick(controls.Command37, Qt::LeftButton);
    // The kind is recorded first, then the field blanked, then the request sent.
    QCOMPARE(sink.calls, (QStringList{QStringLiteral("kind 18 (field \"25.0\")"),
                                      QStringLiteral("send 01 03 00 20 00 01 expecting 3 x1 "
                                                     "(field \" \")")}));

    // A refused write hands the sink nothing.
    sink.calls.clear();
    // The newly built baud list has no selection, so the write is refused. The sink hears neither
    // a kind nor a request, and the user gets one message.
    QTest::mouseClick(controls.Command6, Qt::LeftButton);
    QVERIFY(sink.calls.isEmpty());
    QCOMPARE(messages.messages.size(), 1);
}

// The tests create widgets, so they need the full application object and not just the core one.
QTEST_MAIN(TestDeviceRequests)
#include "tst_devicerequests.moc"
