// The port layer on QSerialPort with Windows' own ports. The pair tests need
// two ports joined back to back, named by TQM_WIN_PORT_A and TQM_WIN_PORT_B
// (port numbers): under Wine two COM links to the ends of a socat pty pair,
// which scripts/windows.sh --try makes; on Windows a null-modem pair (com0com).
// Both numbers should be 10 or more, where only the \\.\COMn form opens.
#include "Global.h"
#include "PortNameMap.h"
#include "QtSerialPortLayer.h"

#include <QElapsedTimer>
#include <QTest>

#include <windows.h>

namespace {

// Wine says who it is through an export of its ntdll that Windows lacks.
bool runsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

int portFromEnv(const char* name) {
    bool ok = false;
    const int port = qEnvironmentVariableIntValue(name, &ok);
    return ok ? port : 0;
}

// A port number no Windows machine has.
constexpr int32_t kAbsentPort = 250;

constexpr int32_t kMode8N1 =
    SerialPortLayer::kData8 | SerialPortLayer::kStop1 | SerialPortLayer::kParityNone;

} // namespace

class TestWindowsPorts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void portNumberNamesItsDevice_data();
    void portNumberNamesItsDevice();
    void absentPortIsBadPort();
    void closedPortIsBadPort();
    void secondOwnerIsRefused();
    void settingsTheModeWordCannotSayAreRefused_data();
    void settingsTheModeWordCannotSayAreRefused();
    void speedIsWhatWasSet();
    void modemLinesOfAPortWithoutThemAreAccepted();
    void bytesCrossThePairBothWays();
    void readWithNothingThereReturnsAtOnce();
    void presentDevicesStampIsSteady();

private:
    bool havePair() const { return portA_ > 0 && portB_ > 0; }
    // Opens both ends at 9600 8N1, or fails the test.
    bool openPair(QtSerialPortLayer& layer);

    int32_t portA_ = 0;
    int32_t portB_ = 0;
};

void TestWindowsPorts::initTestCase() {
    Global::InitTables();
    portA_ = portFromEnv("TQM_WIN_PORT_A");
    portB_ = portFromEnv("TQM_WIN_PORT_B");
}

bool TestWindowsPorts::openPair(QtSerialPortLayer& layer) {
    const int32_t code = Global::BaudToCode(9600);
    for (const int32_t port : {portA_, portB_}) {
        if (layer.sio_open(port) != SerialPortLayer::SioOk) {
            qWarning("COM%d does not open", port);
            return false;
        }
        if (layer.sio_ioctl(port, code, kMode8N1) != SerialPortLayer::SioOk) {
            qWarning("COM%d refuses 9600 8N1", port);
            return false;
        }
    }
    return true;
}

void TestWindowsPorts::portNumberNamesItsDevice_data() {
    QTest::addColumn<int32_t>("port");
    QTest::addColumn<QString>("device");
    // Port N is COMN, whatever N; there are no links on Windows.
    QTest::newRow("1") << int32_t(1) << "COM1";
    QTest::newRow("10") << int32_t(10) << "COM10";
    QTest::newRow("100") << int32_t(100) << "COM100";
    QTest::newRow("0 is no port") << int32_t(0) << "";
    QTest::newRow("negative") << int32_t(-3) << "";
}

void TestWindowsPorts::portNumberNamesItsDevice() {
    QFETCH(int32_t, port);
    QFETCH(QString, device);
    QCOMPARE(PortNameMap::forThisProgram().devicePath(port), device);
}

void TestWindowsPorts::absentPortIsBadPort() {
    QtSerialPortLayer layer;
    QCOMPARE(layer.sio_open(kAbsentPort), int32_t(SerialPortLayer::SioBadPort));
    QCOMPARE(layer.sio_open(0), int32_t(SerialPortLayer::SioBadPort));
}

void TestWindowsPorts::closedPortIsBadPort() {
    if (!havePair())
        QSKIP("TQM_WIN_PORT_A/B name no port pair");
    QtSerialPortLayer layer;
    QVERIFY(openPair(layer));
    QCOMPARE(layer.sio_close(portA_), int32_t(SerialPortLayer::SioOk));
    char byte = 0;
    QCOMPARE(layer.sio_read(portA_, &byte, 1), int32_t(SerialPortLayer::SioBadPort));
    QCOMPARE(layer.sio_write(portA_, "x", 1), int32_t(SerialPortLayer::SioBadPort));
    QCOMPARE(layer.sio_close(portA_), int32_t(SerialPortLayer::SioBadPort));
    // Closed means free again: it opens anew.
    QCOMPARE(layer.sio_open(portA_), int32_t(SerialPortLayer::SioOk));
}

void TestWindowsPorts::secondOwnerIsRefused() {
    if (!havePair())
        QSKIP("TQM_WIN_PORT_A/B name no port pair");
    QtSerialPortLayer first;
    QtSerialPortLayer second;
    QCOMPARE(first.sio_open(portA_), int32_t(SerialPortLayer::SioOk));
    QCOMPARE(first.sio_open(portA_), int32_t(SerialPortLayer::SioOpenFail));
    // Another program (here another layer) is kept out by Windows itself.
    if (runsUnderWine())
        QEXPECT_FAIL("", "Wine does not keep a serial device to one handle", Continue);
    QCOMPARE(second.sio_open(portA_), int32_t(SerialPortLayer::SioOpenFail));
    second.sio_close(portA_);
    first.sio_close(portA_);
    QCOMPARE(second.sio_open(portA_), int32_t(SerialPortLayer::SioOk));
}

void TestWindowsPorts::settingsTheModeWordCannotSayAreRefused_data() {
    QTest::addColumn<int32_t>("speedCode");
    QTest::addColumn<int32_t>("mode");
    QTest::addColumn<int32_t>("flow");
    const int32_t code9600 = Global::BaudToCode(9600);
    QTest::newRow("mark parity") << code9600 << int32_t(kMode8N1 | 0x28) << 0;
    QTest::newRow("bit above the mode word") << code9600 << int32_t(kMode8N1 | 0x40) << 0;
    QTest::newRow("speed code outside the table") << int32_t(99) << kMode8N1 << 0;
    QTest::newRow("RTS half of hardware flow") << code9600 << kMode8N1 << 1;
    QTest::newRow("both kinds of flow") << code9600 << kMode8N1 << 15;
}

void TestWindowsPorts::settingsTheModeWordCannotSayAreRefused() {
    if (!havePair())
        QSKIP("TQM_WIN_PORT_A/B name no port pair");
    QFETCH(int32_t, speedCode);
    QFETCH(int32_t, mode);
    QFETCH(int32_t, flow);
    QtSerialPortLayer layer;
    QCOMPARE(layer.sio_open(portA_), int32_t(SerialPortLayer::SioOk));
    if (flow == 0)
        QCOMPARE(layer.sio_ioctl(portA_, speedCode, mode), int32_t(SerialPortLayer::SioBadParam));
    else
        QCOMPARE(layer.sio_flowctrl(portA_, flow), int32_t(SerialPortLayer::SioBadParam));
}

void TestWindowsPorts::speedIsWhatWasSet() {
    if (!havePair())
        QSKIP("TQM_WIN_PORT_A/B name no port pair");
    QtSerialPortLayer layer;
    QCOMPARE(layer.sio_open(portA_), int32_t(SerialPortLayer::SioOk));
    for (const int32_t baud : {19200, 300, 115200}) {
        QCOMPARE(layer.sio_ioctl(portA_, Global::BaudToCode(baud), kMode8N1),
                 int32_t(SerialPortLayer::SioOk));
        QCOMPARE(layer.sio_getbaud(portA_), baud);
    }
    QCOMPARE(layer.sio_getbaud(portB_), 0); // not open
}

void TestWindowsPorts::modemLinesOfAPortWithoutThemAreAccepted() {
    if (!havePair())
        QSKIP("TQM_WIN_PORT_A/B name no port pair");
    QtSerialPortLayer layer;
    QVERIFY(openPair(layer));
    // A real port sets the lines; a pty under Wine has none and says "not
    // supported". Either way the channel's open must go on.
    QCOMPARE(layer.sio_flowctrl(portA_, 0), int32_t(SerialPortLayer::SioOk));
    QCOMPARE(layer.sio_DTR(portA_, 1), int32_t(SerialPortLayer::SioOk));
    QCOMPARE(layer.sio_RTS(portA_, 0), int32_t(SerialPortLayer::SioOk));
    QCOMPARE(layer.sio_DTR(portB_, 0), int32_t(SerialPortLayer::SioOk));
}

void TestWindowsPorts::bytesCrossThePairBothWays() {
    if (!havePair())
        QSKIP("TQM_WIN_PORT_A/B name no port pair");
    QtSerialPortLayer layer;
    QVERIFY(openPair(layer));
    // The request of the module's ID and its reply (address 1, ID 0x1234).
    const QByteArray request = QByteArray::fromHex("010300210001d400");
    const QByteArray reply = QByteArray::fromHex("0103021234b533");
    const std::pair<int32_t, int32_t> directions[] = {{portA_, portB_}, {portB_, portA_}};
    for (const auto& direction : directions) {
        const int32_t from = direction.first;
        const int32_t to = direction.second;
        const QByteArray& frame = from == portA_ ? request : reply;
        QCOMPARE(layer.sio_write(from, frame.constData(), int32_t(frame.size())),
                 int32_t(frame.size()));
        QByteArray received;
        auto gathered = [&] {
            char chunk[64];
            const int32_t n = layer.sio_read(to, chunk, sizeof(chunk));
            if (n > 0)
                received.append(chunk, n);
            return received.size() >= frame.size();
        };
        // Writes complete on the event loop, so it has to run while waiting.
        QTRY_VERIFY_WITH_TIMEOUT(gathered(), 3000);
        QCOMPARE(received.toHex(' '), frame.toHex(' '));
    }
}

void TestWindowsPorts::readWithNothingThereReturnsAtOnce() {
    if (!havePair())
        QSKIP("TQM_WIN_PORT_A/B name no port pair");
    QtSerialPortLayer layer;
    QVERIFY(openPair(layer));
    char buffer[16];
    QElapsedTimer clock;
    clock.start();
    // A read that waited for data would hang here: nothing is ever sent.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(layer.sio_read(portB_, buffer, sizeof(buffer)), 0);
    QVERIFY2(clock.elapsed() < 2000, "sio_read waited for data");
}

void TestWindowsPorts::presentDevicesStampIsSteady() {
    QtSerialPortLayer layer;
    // The port list is rescanned whenever the stamp changes: with no port come or
    // gone it must stay the same, or the tool would scan on every look.
    const uint64_t first = layer.presentDevicesStamp();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(layer.presentDevicesStamp(), first);
    QtSerialPortLayer other;
    QCOMPARE(other.presentDevicesStamp(), first);
}

QTEST_GUILESS_MAIN(TestWindowsPorts)
#include "tst_windowsports.moc"
