// The channel beside its host's port list and a device that goes away: a port
// scan never touches the open port, and the loss of the open port's device is
// told to the host once, as an event, while the port stays for the host to close.

#include "FakePortLayer.h"
#include "ManualTickSource.h"
#include "TickSource.h"
#include "cComm.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestChannelPorts : public QObject {
    Q_OBJECT
private slots:
    void scanBesideTheOpenPortLeavesItOpen();
    void lossOfTheOpenPortIsToldOnce_data();
    void lossOfTheOpenPortIsToldOnce();
    void releasedChannelStopsListening();
};

void TestChannelPorts::scanBesideTheOpenPortLeavesItOpen() {
    FakePortLayer layer;
    layer.openablePorts = {2, 5, 9};
    ManualTickSource ticks;
    QTimer poll;
    cComm comm(layer, ticks);
    comm.InitObject(&poll);
    QCOMPARE(comm.OpenComm(5, 9600, 0, 0), 0);
    layer.clearCalls();

    QVector<int32_t> list;
    QCOMPARE(comm.GetComPortList(list), 3);
    QCOMPARE(list.mid(0, 3), (QVector<int32_t>{2, 5, 9}));
    QVERIFY(layer.isOpen(5));
    QVERIFY(comm.PortOpen());
    for (const FakePortLayer::Call& call : layer.calls)
        QVERIFY2(call.port != 5, qPrintable(call.op));
    QCOMPARE(layer.count(QStringLiteral("sio_open")), 99);
    QCOMPARE(layer.count(QStringLiteral("sio_close")), 99);
}

void TestChannelPorts::lossOfTheOpenPortIsToldOnce_data() {
    QTest::addColumn<int>("openPort"); // 0: none open
    QTest::addColumn<int>("lostPort");
    QTest::addColumn<bool>("closedBefore");
    QTest::addColumn<int>("told");
    QTest::newRow("the open port") << 3 << 3 << false << 1;
    QTest::newRow("another port of the layer") << 3 << 4 << false << 0;
    QTest::newRow("after the host closed it") << 3 << 3 << true << 0;
    QTest::newRow("nothing open") << 0 << 3 << false << 0;
}

void TestChannelPorts::lossOfTheOpenPortIsToldOnce() {
    QFETCH(int, openPort);
    QFETCH(int, lostPort);
    QFETCH(bool, closedBefore);
    QFETCH(int, told);
    FakePortLayer layer;
    layer.openablePorts = {3, 4};
    ManualTickSource ticks;
    QTimer poll;
    cComm comm(layer, ticks);
    comm.InitObject(&poll);
    QSignalSpy lost(&comm, &cComm::OnPortLost);
    if (openPort != 0)
        QCOMPARE(comm.OpenComm(openPort, 9600, 0, 0), 0);
    // A second layer user holds the other port, so its loss is a real one.
    if (lostPort != openPort)
        QCOMPARE(layer.sio_open(lostPort), 0);
    if (closedBefore) {
        comm.CloseComm();
        QCOMPARE(layer.sio_open(lostPort), 0);
    }

    layer.simulatePortLost(lostPort);
    layer.simulatePortLost(lostPort); // a device goes away once
    QCOMPARE(lost.count(), told);
    if (told == 1) {
        // The port is the host's to close; until then it is open and silent.
        QVERIFY(comm.PortOpen());
        QCOMPARE(layer.sio_write(openPort, "x", 1), int32_t(SerialPortLayer::SioIoError));
        comm.CloseComm();
        QVERIFY(!layer.isLost(openPort));
        QCOMPARE(comm.OpenComm(openPort, 9600, 0, 0), 0);
    }
}

void TestChannelPorts::releasedChannelStopsListening() {
    FakePortLayer layer;
    layer.openablePorts = {1};
    ManualTickSource ticks;
    auto first = std::make_unique<cComm>(layer, ticks);
    cComm second(layer, ticks); // the layer's listener now
    first.reset();              // must not take the second's place away
    QSignalSpy lost(&second, &cComm::OnPortLost);
    QTimer poll;
    second.InitObject(&poll);
    QCOMPARE(second.OpenComm(1, 9600, 0, 0), 0);
    layer.simulatePortLost(1);
    QCOMPARE(lost.count(), 1);
}

QTEST_GUILESS_MAIN(TestChannelPorts)
#include "tst_channelports.moc"
