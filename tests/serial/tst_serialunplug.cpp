#include "PortNameMap.h"
#include "PtyPair.h"
#include "QtSerialPortLayer.h"
#include "TempConfigHome.h"
#include "TickSource.h"
#include "cComm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int32_t kPort = 90;
const QByteArray kRequest = QByteArray::fromHex("0103001E0001E40C");
const QByteArray kReply = QByteArray::fromHex("01030200017984");

// CPU time of this process (user and system), in milliseconds.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

class TestSerialUnplug : public QObject {
    Q_OBJECT
private slots:
    void vanishedDeviceIsClosedAndPortReopensLater_data();
    void vanishedDeviceIsClosedAndPortReopensLater();
    void readFailureWithTheDeviceThereKeepsThePort_data();
    void readFailureWithTheDeviceThereKeepsThePort();
};

void TestSerialUnplug::vanishedDeviceIsClosedAndPortReopensLater_data() {
    // Reading a pty whose far end has closed gives end of file, and Qt 6.4 then
    // takes its error from whatever errno an earlier call left behind: a read
    // error (reported again and again) or, after EAGAIN, a resource error (after
    // which it stops reading). Setting errno picks which one this run sees.
    QTest::addColumn<int>("leftoverErrno");
    QTest::addColumn<int>("watchMs");
    QTest::newRow("read error") << 0 << 5000;
    QTest::newRow("resource error") << int(EAGAIN) << 1000;
}

void TestSerialUnplug::vanishedDeviceIsClosedAndPortReopensLater() {
    QFETCH(int, leftoverErrno);
    QFETCH(int, watchMs);
    TempConfigHome config;
    const PortNameMap map(QStringLiteral("tqm6c250"));
    auto pty = std::make_unique<PtyPair>();
    QVERIFY(pty->isOpen());
    QVERIFY(map.createLink(kPort, pty->slavePath()));

    QtSerialPortLayer layer(map);
    QSignalSpy lost(&layer, &QtSerialPortLayer::portLost);
    SystemTickSource ticks;
    QTimer poll;
    cComm comm(layer, ticks);
    comm.InitObject(&poll);
    QCOMPARE(comm.OpenComm(kPort, 9600, 0, 0), 0);
    QSignalSpy toldHost(&comm, &cComm::OnPortLost);
    comm.SendData(kRequest);
    QCOMPARE(pty->readExactly(8), kRequest);

    // The adapter goes away while the port is open and the poll keeps running.
    pty->closeMaster();
    errno = leftoverErrno;
    const double cpuBefore = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(watchMs);
    const double cpuShare = (processCpuMs() - cpuBefore) / static_cast<double>(wall.elapsed());
    qInfo("CPU after the device went away: %.2f%% of a core over %lld ms", cpuShare * 100.0,
          static_cast<long long>(wall.elapsed()));
    QVERIFY2(cpuShare < 0.25, "the port layer spins on a vanished device");

    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.first().first().value<int32_t>(), kPort);
    QCOMPARE(toldHost.count(), 1); // through the layer's interface, to the channel's host
    QVERIFY(layer.isPortLost(kPort));
    QCOMPARE(layer.sio_write(kPort, kRequest.constData(), kRequest.size()),
             int32_t(SerialPortLayer::SioIoError));
    char buf[16];
    QCOMPARE(layer.sio_read(kPort, buf, sizeof buf), 0);
    comm.SendData(kRequest); // harmless while the port is gone

    // The device comes back under the same port number.
    pty = std::make_unique<PtyPair>();
    QVERIFY(pty->isOpen());
    QVERIFY(map.createLink(kPort, pty->slavePath()));
    comm.CloseComm();
    QVERIFY(!layer.isPortLost(kPort));
    QCOMPARE(comm.OpenComm(kPort, 9600, 0, 0), 0);

    QSignalSpy replies(&comm, &cComm::OnComm);
    comm.SendData(kRequest);
    QCOMPARE(pty->readExactly(8), kRequest);
    QVERIFY(pty->write(kReply));
    QVERIFY(replies.wait(3000));
    QCOMPARE(comm.GetData(), kReply);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(toldHost.count(), 1);
}

void TestSerialUnplug::readFailureWithTheDeviceThereKeepsThePort_data() {
    // As above, errno left behind picks what Qt makes of a read that finds
    // nothing: a read error, or a resource error after which it stops reading.
    QTest::addColumn<int>("leftoverErrno");
    QTest::newRow("read error") << 0;
    QTest::newRow("resource error") << int(EAGAIN);
}

// A second reader on the same pty, whose reads run first in each turn of the
// event loop, takes the bytes: the layer's reads fail, the device is there.
void TestSerialUnplug::readFailureWithTheDeviceThereKeepsThePort() {
    QFETCH(int, leftoverErrno);
    TempConfigHome config;
    const PortNameMap map(QStringLiteral("tqm6c250"));
    PtyPair pty;
    QVERIFY(pty.isOpen());
    QVERIFY(map.createLink(kPort, pty.slavePath()));
    const int other =
        ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(other >= 0);
    int taken = 0;
    auto otherReads = std::make_unique<QSocketNotifier>(other, QSocketNotifier::Read);
    connect(otherReads.get(), &QSocketNotifier::activated, [&] {
        char bytes[64];
        const ssize_t n = ::read(other, bytes, sizeof bytes);
        taken += n > 0 ? static_cast<int>(n) : 0;
        errno = leftoverErrno;
    });

    QtSerialPortLayer layer(map);
    QSignalSpy lost(&layer, &QtSerialPortLayer::portLost);
    QSignalSpy failed(&layer, &QtSerialPortLayer::readFailed);
    SystemTickSource ticks;
    QTimer poll;
    cComm comm(layer, ticks);
    comm.InitObject(&poll);
    QCOMPARE(comm.OpenComm(kPort, 9600, 0, 0), 0);
    QSignalSpy toldHost(&comm, &cComm::OnReadFault);

    QVERIFY(pty.write(kReply));
    QTRY_COMPARE(taken, int(kReply.size()));
    QTRY_VERIFY(failed.count() >= 1);
    QCOMPARE(failed.first().first().value<int32_t>(), kPort);
    QTRY_VERIFY(toldHost.count() >= 1);
    QTest::qWait(300);
    QCOMPARE(lost.count(), 0);
    QVERIFY(!layer.isPortLost(kPort));
    QVERIFY(comm.PortOpen());

    // The other reader stops: the port reads again, after either error.
    otherReads.reset();
    ::close(other);
    QSignalSpy replies(&comm, &cComm::OnComm);
    comm.SendData(kRequest);
    QCOMPARE(pty.readExactly(8), kRequest);
    QVERIFY(pty.write(kReply));
    QVERIFY(replies.wait(3000));
    QCOMPARE(comm.GetData(), kReply);
    QCOMPARE(lost.count(), 0);
}

QTEST_GUILESS_MAIN(TestSerialUnplug)
#include "tst_serialunplug.moc"
