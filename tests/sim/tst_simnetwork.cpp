// The simulator program serving lines behind Ethernet, read by clients it was
// not written for: pymodbus with its RTU framer over TCP (a serial device
// server's client) and mbpoll in Modbus TCP mode (a gateway's client).

#include "Registers.h"
#include "SimProgram.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {

// Both parts stay text because the outside clients take them as command-line arguments; the tests
// with a QTcpSocket convert the port with toUShort().
struct Endpoint {
    QString host;
    QString port;
};

Endpoint endpointOf(const QString& url) {
    const QString rest = url.section(QStringLiteral("://"), 1);
    return {rest.section(QLatin1Char(':'), 0, -2), rest.section(QLatin1Char(':'), -1)};
}

// pymodbus reading holding registers through the RTU framer on a TCP
// connection; the values on one line, or the exception.
const char* kPymodbusRead = R"(
import sys
from pymodbus.client import ModbusTcpClient
from pymodbus.transaction import ModbusRtuFramer
host, port, unit, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
client = ModbusTcpClient(host, port=port, framer=ModbusRtuFramer, timeout=2)
if not client.connect():
    print("no connection"); sys.exit(3)
reply = client.read_holding_registers(first, count, slave=unit)
client.close()
if reply.isError():
    print("error", reply); sys.exit(4)
print(" ".join(str(r) for r in reply.registers))
)";

} // namespace

// Each test starts its own simulator on port 0 and learns the real port from the URL it announces,
// so no fixed port has to be free on the machine.
class TestSimNetwork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pymodbusReadsRtuOverTcp_data();
    void pymodbusReadsRtuOverTcp();
    void mbpollReadsModbusTcp_data();
    void mbpollReadsModbusTcp();
    void secondClientIsRefused();
    void endsCleanlyWithAClientConnected_data();
    void endsCleanlyWithAClientConnected();
    void bothListenersAndThePty();

private:
    // One config home for the whole class, handed to each simulator started here.
    QTemporaryDir config_;
};

// Qt Test runs this before the other slots and skips them all if it fails, so no simulator is
// started with an unusable config folder.
void TestSimNetwork::initTestCase() {
    QVERIFY(config_.isValid());
}

void TestSimNetwork::pymodbusReadsRtuOverTcp_data() {
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("values");
    // 4660 is 0x1234, the same ID that secondClientIsRefused() finds as the bytes 12 34 in a raw
    // reply.
    QTest::newRow("ID") << "1" << int(REG_DEVICE_ID) << 1 << "4660";
    // CH3 pinned at 30.2 degrees, in tenths; CH1 on station 2 at -5.5 (65481 as a word).
    QTest::newRow("CH3 in tenths") << "1" << int(REG_TEMP_0_1) + 2 << 1 << "302";
    // -5.5 degrees is -55 tenths, which as an unsigned 16-bit word is 65536 - 55 = 65481.
    QTest::newRow("second station") << "2" << int(REG_TEMP_0_1) << 1 << "65481";
}

void TestSimNetwork::pymodbusReadsRtuOverTcp() {
    QFETCH(QString, unit);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QString, values);
    if (!QFileInfo::exists("/usr/bin/python3"))
        QSKIP("no /usr/bin/python3");
    // Importing the module in a process of its own tells a missing package, which skips the test,
    // from a read that went wrong, which must fail it.
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import pymodbus"});
    probe.waitForFinished();
    if (probe.exitCode() != 0)
        QSKIP("Debian's python3-pymodbus is not installed");
    SimProgram sim;
    QVERIFY(sim.start({"--rtu-over-tcp", "0", "--no-link", "--stations", "1-2", "--temp", "3=30.2",
                       "--temp", "1=-5.5@2"},
                      nullptr, config_.path()));
    const Endpoint at = endpointOf(sim.urls().value(0));
    QProcess py;
    // With -c, Python puts "-c" itself in sys.argv[0], so the host lands in sys.argv[1]; the order
    // here has to match the line in the script that unpacks the arguments.
    py.start("/usr/bin/python3", {"-c", kPymodbusRead, at.host, at.port, unit,
                                  QString::number(first), QString::number(count)});
    QVERIFY(py.waitForFinished(20000));
    const QString out = QString::fromUtf8(py.readAllStandardOutput()).trimmed();
    // The script exits with 3 for no connection and 4 for a Modbus error, so the code is checked
    // before the text; the message joins both output channels to show a Python traceback too.
    QVERIFY2(py.exitCode() == 0, qPrintable(out + py.readAllStandardError()));
    QCOMPARE(out, values);
}

// The same registers and expected values as for pymodbus, so the two kinds of listener are held to
// the same answers.
void TestSimNetwork::mbpollReadsModbusTcp_data() {
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("value");
    QTest::newRow("ID") << "1" << int(REG_DEVICE_ID) << "4660";
    QTest::newRow("CH3 in tenths") << "1" << int(REG_TEMP_0_1) + 2 << "302";
    QTest::newRow("second station") << "2" << int(REG_TEMP_0_1) << "65481";
}

void TestSimNetwork::mbpollReadsModbusTcp() {
    QFETCH(QString, unit);
    QFETCH(int, first);
    QFETCH(QString, value);
    if (QStandardPaths::findExecutable("mbpoll").isEmpty())
        QSKIP("mbpoll is not installed");
    SimProgram sim;
    QVERIFY(sim.start({"--modbus-tcp", "0", "--no-link", "--stations", "1-2", "--temp", "3=30.2",
                       "--temp", "1=-5.5@2"},
                      nullptr, config_.path()));
    const Endpoint at = endpointOf(sim.urls().value(0));
    QProcess mbpoll;
    // Merged so that an error mbpoll prints on standard error also shows up in the failure message
    // below.
    mbpoll.setProcessChannelMode(QProcess::MergedChannels);
    // -0 makes mbpoll count registers from 0, so the protocol address goes in unchanged; -t 4
    // picks holding registers. -1 polls once: without it mbpoll would repeat until killed and the
    // wait below would run out.
    mbpoll.start("mbpoll", {"-m", "tcp", "-p", at.port, "-a", unit, "-t", "4", "-0", "-r",
                            QString::number(first), "-c", "1", "-1", at.host});
    QVERIFY(mbpoll.waitForFinished(20000));
    const QString out = QString::fromLocal8Bit(mbpoll.readAll());
    QCOMPARE(mbpoll.exitCode(), 0);
    // A row looks like "[33]: 4660". Only the digits right after the bracketed register number are
    // captured, so anything printed behind them does not matter.
    const QRegularExpression row(QStringLiteral("\\[%1\\]:\\s+(\\d+)").arg(first));
    const QRegularExpressionMatch m = row.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out));
    QCOMPARE(m.captured(1), value);
}

void TestSimNetwork::secondClientIsRefused() {
    SimProgram sim;
    QVERIFY(sim.start({"--rtu-over-tcp", "0", "--no-link"}, nullptr, config_.path()));
    const Endpoint at = endpointOf(sim.urls().value(0));
    QTcpSocket first;
    first.connectToHost(at.host, at.port.toUShort());
    QVERIFY(first.waitForConnected(3000));
    // waitForConnected() only proves that the system finished the handshake. The log line proves
    // that the simulator has given this client the line, which must be so before the second one
    // tries.
    QTRY_VERIFY(sim.stderrText().contains("connected"));
    QTcpSocket second;
    second.connectToHost(at.host, at.port.toUShort());
    QVERIFY(second.waitForConnected(3000)); // the listener takes it, then closes it
    QTRY_COMPARE(second.state(), QAbstractSocket::UnconnectedState);
    QTRY_VERIFY(sim.stderrText().contains("refused client"));
    QVERIFY(sim.stderrText().contains("one client at a time"));
    // The first still has the line: the read of the ID is answered.
    first.write(QByteArray::fromHex("010300210001D400"));
    // Seven bytes make the whole reply: station, function, byte count, two data bytes and two of
    // CRC. The request asks station 1 for one register at 0x0021.
    QTRY_COMPARE(first.bytesAvailable(), qint64(7));
    QCOMPARE(first.readAll().toHex(), QByteArray("0103021234b533"));
    // Once it leaves, the next is served.
    first.disconnectFromHost();
    // The third client must wait for this message; connecting earlier, it could be turned away as
    // the second was.
    QTRY_VERIFY(sim.stderrText().contains("the line is free"));
    QTcpSocket third;
    third.connectToHost(at.host, at.port.toUShort());
    QVERIFY(third.waitForConnected(3000));
    third.write(QByteArray::fromHex("010300210001D400"));
    QTRY_COMPARE(third.bytesAvailable(), qint64(7));
}

// Both listeners are ended by SIGTERM, and the Modbus TCP one by SIGINT as well.
void TestSimNetwork::endsCleanlyWithAClientConnected_data() {
    QTest::addColumn<QString>("listener");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("rtu+tcp, SIGTERM") << QStringLiteral("--rtu-over-tcp") << int(SIGTERM);
    QTest::newRow("tcp, SIGTERM") << QStringLiteral("--modbus-tcp") << int(SIGTERM);
    QTest::newRow("tcp, Ctrl-C") << QStringLiteral("--modbus-tcp") << int(SIGINT);
}

// Stopped while a client holds the line (a watch of the command line, a
// gateway's poller): it ends by itself with exit code 0, and its last words
// name the client that left.
void TestSimNetwork::endsCleanlyWithAClientConnected() {
    QFETCH(QString, listener);
    QFETCH(int, signalNumber);
    SimProgram sim;
    QVERIFY(sim.start({listener, "0", "--no-link"}, nullptr, config_.path()));
    const Endpoint at = endpointOf(sim.urls().value(0));
    QTcpSocket client;
    client.connectToHost(at.host, at.port.toUShort());
    QVERIFY(client.waitForConnected(3000));
    // The client's local port is the peer port the simulator sees, so this text picks out exactly
    // this connection in the log.
    const QString peer = QStringLiteral("client 127.0.0.1:%1").arg(client.localPort());
    QTRY_VERIFY(sim.stderrText().contains(peer + QStringLiteral(" connected")));
    QVERIFY(sim.stop(signalNumber));
    QCOMPARE(sim.process().exitCode(), 0);
    const QString said = sim.stderrText();
    // Qt's own runtime warnings about misused objects begin with "QObject"; one of them here would
    // mean that the teardown with a client attached went wrong, even with exit code 0.
    QVERIFY2(!said.contains(QStringLiteral("QObject")), qPrintable(said));
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
}

// The RTU listener is announced before the Modbus TCP one, which the tests of the URL list rely
// on. With listeners and --no-link the device is "-"; without --no-link a pty and a COM number
// come along with the listener.
void TestSimNetwork::bothListenersAndThePty() {
    SimProgram sim;
    QVERIFY(sim.start({"--rtu-over-tcp", "0", "--modbus-tcp", "0", "--no-link"}, nullptr,
                      config_.path()));
    QCOMPARE(sim.urls().size(), 2);
    QVERIFY(sim.urls()[0].startsWith("rtu+tcp://127.0.0.1:"));
    QVERIFY(sim.urls()[1].startsWith("tcp://127.0.0.1:"));
    QCOMPARE(sim.device(), QStringLiteral("-"));
    QTcpServer v6;
    // Only a probe: binding any free port on ::1 shows whether the host has an IPv6 loopback, and
    // the socket is closed again before the simulator starts.
    if (!v6.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 loopback on this host");
    v6.close();
    SimProgram withPty;
    QVERIFY(withPty.start({"--modbus-tcp", "0", "--listen", "::1"}, nullptr, config_.path()));
    QVERIFY(withPty.port().startsWith("COM"));
    QVERIFY(withPty.device().startsWith("/dev/pts/"));
    QVERIFY(withPty.urls().value(0).startsWith("tcp://[::1]:"));
}

QTEST_GUILESS_MAIN(TestSimNetwork)
#include "tst_simnetwork.moc"
