/*
 * Runs QtSerialPortLayer against a pseudo terminal, whose far end the test reads and writes
 * through PtyPair. A link in a temporary configuration folder gives the pty a COM number, and the
 * layer finds the device through PortNameMap, so the link has to exist before the port is opened.
 * Some tests put a cComm on top, with a poll timer handed over by InitObject before OpenComm. Time
 * is real here, so the tests that wait do so with the event loop running.
 */
#include "PortNameMap.h"
#include "PtyPair.h"
#include "QtSerialPortLayer.h"
#include "TempConfigHome.h"
#include "TickSource.h"
#include "cComm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Beyond the default map, which ends at 80, so the number leads to the pty through its link and
// can never fall back to a real device.
constexpr int32_t kPtyPort = 90;
const char* const kAppName = "tqm6c250";

// Station 1 reads its station address; the reply carries the value 1.
const QByteArray kRequest = QByteArray::fromHex("0103001E0001E40C");
// Station 01, function 03, two data bytes holding 0001, then the checksum: seven bytes in all.
const QByteArray kReply = QByteArray::fromHex("0103020001"
                                              "7984");

// Whether a device opens as a terminal at all, found without the layer under test.
bool opensAsTerminal(const QString& device) {
    // O_NOCTTY keeps the device from becoming the controlling terminal of the test, and O_NONBLOCK
    // keeps the open from waiting for a carrier signal.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios tio{};
    // Opening is not enough: a ttyS node can exist with no hardware behind it, and a plain file
    // opens as well. Both fail when asked for terminal settings.
    const bool terminal = ::tcgetattr(fd, &tio) == 0;
    ::close(fd);
    return terminal;
}

} // namespace

class TestQtSerialPortLayer : public QObject {
    Q_OBJECT
private slots:
    void channelGathersChunkedReplyAsOneMessage();
    void ptyOpensWithEveryLineSetting_data();
    void ptyOpensWithEveryLineSetting();
    void portThatDoesNotOpen_data();
    void portThatDoesNotOpen();
    void portListShowsOnlyPortsThatOpen();
    void settingsOutsideWhatTheLayerExpresses_data();
    void settingsOutsideWhatTheLayerExpresses();
    void callsOnPortThatIsNotOpen();
    void portOpensOnlyOnce();
    void writeNeverBlocksAndDropsOutputPastTimeout();
};

void TestQtSerialPortLayer::channelGathersChunkedReplyAsOneMessage() {
    TempConfigHome config;
    PtyPair pty;
    QVERIFY(pty.isOpen());
    const PortNameMap map(QString::fromLatin1(kAppName));
    QVERIFY(map.createLink(kPtyPort, pty.slavePath()));

    QtSerialPortLayer layer(map);
    SystemTickSource ticks;
    QTimer poll;
    cComm comm(layer, ticks);
    comm.InitObject(&poll);
    QCOMPARE(comm.OpenComm(kPtyPort, 9600, 0, 0), 0);
    QVERIFY(comm.PortOpen());
    // Asked of the layer and not of the channel, so it shows that the speed got through to the
    // port.
    QCOMPARE(layer.sio_getbaud(kPtyPort), 9600);

    // Set up before anything is sent, so that no OnComm can slip by uncounted.
    QSignalSpy replies(&comm, &cComm::OnComm);
    comm.SendData(kRequest);
    QCOMPARE(pty.readExactly(8), kRequest);

    // Two chunks closer together than the 100 ms gap make one reply.
    QVERIFY(pty.write(kReply.left(3)));
    // The timer fires inside the wait below, while pty is still alive. The remaining four bytes
    // come after 60 ms, inside the gap, so the channel must not have closed the message yet.
    QTimer::singleShot(60, [&] { pty.write(kReply.mid(3)); });
    QVERIFY(replies.wait(3000));
    QTest::qWait(300); // long enough for a second, wrong OnComm to show up
    QCOMPARE(replies.count(), 1);
    // The 3 bytes of the first chunk and the 4 of the second make 7.
    QCOMPARE(comm.DataLen(), kReply.size());
    QCOMPARE(comm.GetData(), kReply);
    comm.CloseComm();
}

void TestQtSerialPortLayer::ptyOpensWithEveryLineSetting_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stopBitPos");
    QTest::addColumn<int>("parityPos");
    // OpenComm takes positions in a list and not values: stop position 1 means two stop bits,
    // parity position 2 means even. These names only label the rows, 6 x 2 x 3 = 36 of them.
    const char* const stopNames[] = {"1 stop", "2 stop"};
    const char* const parityNames[] = {"none", "odd", "even"};
    // Ends of the table, the window's speeds and 7200, which Linux has no constant for.
    for (int baud : {50, 300, 7200, 9600, 115200, 921600})
        for (int stop = 0; stop < 2; ++stop)
            for (int parity = 0; parity < 3; ++parity)
                QTest::addRow("%d %s %s", baud, stopNames[stop], parityNames[parity])
                    << baud << stop << parity;
}

void TestQtSerialPortLayer::ptyOpensWithEveryLineSetting() {
    QFETCH(int, baud);
    QFETCH(int, stopBitPos);
    QFETCH(int, parityPos);
    TempConfigHome config;
    PtyPair pty;
    QVERIFY(pty.isOpen());
    const PortNameMap map(QString::fromLatin1(kAppName));
    QVERIFY(map.createLink(kPtyPort, pty.slavePath()));

    QtSerialPortLayer layer(map);
    SystemTickSource ticks;
    QTimer poll;
    cComm comm(layer, ticks);
    comm.InitObject(&poll);
    QCOMPARE(comm.OpenComm(kPtyPort, baud, stopBitPos, parityPos), 0);
    QVERIFY(comm.PortOpen());
    // A pty does not time bits, so this shows that each speed is accepted and read back, not that
    // a line would run at it.
    QCOMPARE(layer.sio_getbaud(kPtyPort), baud);
    // Starts at 0 so that the 100 expected below can only come from the call.
    int32_t writeTimeout = 0;
    QCOMPARE(layer.sio_GetWriteTimeouts(kPtyPort, writeTimeout), 0);
    QCOMPARE(writeTimeout, 100);

    // The frame still crosses the line unchanged.
    comm.SendData(kRequest);
    QCOMPARE(pty.readExactly(8), kRequest);
    comm.CloseComm();
}

void TestQtSerialPortLayer::portThatDoesNotOpen_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("linkTarget"); // "" for no link; "@" is replaced by a temp folder
    QTest::addColumn<QList<int>>("acceptedResults");
    QTest::addColumn<int>("reason"); // what lastOpenFailure says

    const QList<int> badPort{SerialPortLayer::SioBadPort};
    // For a link that leads to no usable terminal either code will do; the reason in the next
    // columns is the exact part.
    const QList<int> doesNotOpen{SerialPortLayer::SioBadPort, SerialPortLayer::SioOpenFail};
    const int noDevice = int(PortOpenFailure::Reason::NoDevice);
    QTest::newRow("beyond the default map, no link") << 81 << QString() << badPort << noDevice;
    QTest::newRow("port 0") << 0 << QString() << badPort << noDevice;
    QTest::newRow("negative port") << -3 << QString() << badPort << noDevice;
    // Port 1 would be /dev/ttyS0 without the link, which may well exist.
    QTest::newRow("dangling link on port 1") << 1 << "@/unplugged" << doesNotOpen << noDevice;
    QTest::newRow("dangling link beyond the map") << 90 << "@/unplugged" << doesNotOpen << noDevice;
    // There, but no terminal: no reason of the kinds a user can act on.
    QTest::newRow("link to a plain file")
        << 91 << "@/plain-file" << doesNotOpen << int(PortOpenFailure::Reason::Other);
}

void TestQtSerialPortLayer::portThatDoesNotOpen() {
    QFETCH(int, port);
    QFETCH(QString, linkTarget);
    QFETCH(QList<int>, acceptedResults);
    TempConfigHome config;
    const PortNameMap map(QString::fromLatin1(kAppName));
    if (!linkTarget.isEmpty()) {
        linkTarget.replace(QLatin1Char('@'), config.path());
        // Only the plain-file row gets a target that exists. The unplugged rows keep a link to
        // nothing.
        if (linkTarget.endsWith(QStringLiteral("plain-file"))) {
            QFile file(linkTarget);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a terminal");
        }
        QVERIFY(map.createLink(port, linkTarget));
    }

    QFETCH(int, reason);
    QtSerialPortLayer layer(map);
    const int32_t result = layer.sio_open(port);
    QVERIFY2(acceptedResults.contains(result), qPrintable(QString::number(result)));
    // Compared as int because the data column holds the enum value as a number.
    QCOMPARE(int(layer.lastOpenFailure().reason), reason);
    // Nothing stays open behind a failed open.
    QCOMPARE(layer.sio_ioctl(port, 12, SerialPortLayer::kData8), SerialPortLayer::SioBadPort);

    SystemTickSource ticks;
    QTimer poll;
    cComm comm(layer, ticks);
    comm.InitObject(&poll);
    // The channel reports failure as 1, whichever code the layer gave.
    QCOMPARE(comm.OpenComm(port, 9600, 0, 0), 1);
    QVERIFY(!comm.PortOpen());
    // A failed open must not leave the poll timer running, or it would go on polling a port that
    // is not there.
    QVERIFY(!poll.isActive());
}

void TestQtSerialPortLayer::portListShowsOnlyPortsThatOpen() {
    TempConfigHome config;
    PtyPair pty;
    QVERIFY(pty.isOpen());
    const PortNameMap map(QString::fromLatin1(kAppName));
    QVERIFY(map.createLink(kPtyPort, pty.slavePath()));
    // A link alone does not make a port: 91 points nowhere and must be missing from the list.
    QVERIFY(map.createLink(kPtyPort + 1, config.path() + QStringLiteral("/unplugged")));

    // The machine may have real ports: expect those of the default map that open.
    QVector<int32_t> expected;
    for (int32_t port = 1; port <= 100; ++port) {
        const QString device = PortNameMap::defaultDevicePath(port);
        // The pty is known to open. Number 91 has no default device, so it drops out here without
        // being tried.
        if (port == kPtyPort || (!device.isEmpty() && opensAsTerminal(device)))
            expected.append(port);
    }

    QtSerialPortLayer layer(map);
    SystemTickSource ticks;
    cComm comm(layer, ticks);
    QVector<int32_t> list;
    const int32_t count = comm.GetComPortList(list);
    // The list has 100 places whatever is found: the open ports in ascending order, then zeros. On
    // a machine without real ports that is 90 followed by 99 zeros, with a count of 1.
    QCOMPARE(list.size(), 100);
    QCOMPARE(count, expected.size());
    QCOMPARE(list.mid(0, count), expected);
    QCOMPARE(list.mid(count), QVector<int32_t>(100 - count, 0));
    // Every port the scan tried is closed again.
    QCOMPARE(layer.sio_open(kPtyPort), 0);
}

void TestQtSerialPortLayer::settingsOutsideWhatTheLayerExpresses_data() {
    QTest::addColumn<int>("speedCode");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("flow");
    QTest::addColumn<int>("expectedIoctl");
    QTest::addColumn<int>("expectedFlow");
    QTest::addColumn<int>("expectedBaud"); // after the ioctl; 9600 is the speed a port opens at

    using L = SerialPortLayer;
    QTest::newRow("code 0 is 50") << 0 << 3 << 0 << 0 << 0 << 50;
    QTest::newRow("code 11 is 7200") << 11 << 31 << 0 << 0 << 0 << 7200;
    QTest::newRow("code 19 is 921600") << 19 << 11 << 0 << 0 << 0 << 921600;
    // A refused ioctl changes nothing, so the speed stays at the 9600 the port opened with.
    QTest::newRow("code 20 is beyond the table")
        << 20 << 3 << 0 << int(L::SioBadParam) << 0 << 9600;
    QTest::newRow("negative code") << -1 << 3 << 0 << int(L::SioBadParam) << 0 << 9600;
    QTest::newRow("parity bits 16") << 12 << (3 | 16) << 0 << int(L::SioBadParam) << 0 << 9600;
    QTest::newRow("unknown mode bit") << 12 << (3 | 64) << 0 << int(L::SioBadParam) << 0 << 9600;
    // Code 13 is 19200, a speed other than the opening one, so the row also shows that switching
    // on software flow leaves the new speed in place.
    QTest::newRow("software flow") << 13 << 3 << 12 << 0 << 0 << 19200;
    // Flow is set by a call of its own: it is refused here although the ioctl before it went
    // through.
    QTest::newRow("half of hardware flow") << 12 << 3 << 1 << 0 << int(L::SioBadParam) << 9600;
    QTest::newRow("both kinds of flow") << 12 << 3 << 15 << 0 << int(L::SioBadParam) << 9600;
}

void TestQtSerialPortLayer::settingsOutsideWhatTheLayerExpresses() {
    QFETCH(int, speedCode);
    QFETCH(int, mode);
    QFETCH(int, flow);
    QFETCH(int, expectedIoctl);
    QFETCH(int, expectedFlow);
    QFETCH(int, expectedBaud);
    TempConfigHome config;
    PtyPair pty;
    const PortNameMap map(QString::fromLatin1(kAppName));
    QVERIFY(map.createLink(kPtyPort, pty.slavePath()));
    QtSerialPortLayer layer(map);
    QCOMPARE(layer.sio_open(kPtyPort), 0);

    // The order matters for the rows: the speed is read last, after both calls have had their
    // chance to change it.
    QCOMPARE(layer.sio_ioctl(kPtyPort, speedCode, mode), expectedIoctl);
    QCOMPARE(layer.sio_flowctrl(kPtyPort, flow), expectedFlow);
    QCOMPARE(layer.sio_getbaud(kPtyPort), expectedBaud);
}

void TestQtSerialPortLayer::callsOnPortThatIsNotOpen() {
    TempConfigHome config;
    QtSerialPortLayer layer(PortNameMap(QString::fromLatin1(kAppName)));
    char buf[16] = {};
    // An odd starting value, so that the check further down notices if a failed call writes to it.
    int32_t timeout = -7;
    // No default device and no link belong to this number, and nothing opens it.
    constexpr int32_t port = 99;
    QCOMPARE(layer.sio_read(port, buf, sizeof buf), int32_t(SerialPortLayer::SioBadPort));
    QCOMPARE(layer.sio_write(port, "x", 1), int32_t(SerialPortLayer::SioBadPort));
    QCOMPARE(layer.sio_ioctl(port, 12, 3), int32_t(SerialPortLayer::SioBadPort));
    QCOMPARE(layer.sio_DTR(port, 1), int32_t(SerialPortLayer::SioBadPort));
    QCOMPARE(layer.sio_GetWriteTimeouts(port, timeout), int32_t(SerialPortLayer::SioBadPort));
    QCOMPARE(timeout, -7);
    // The speed query has no error code for a closed port; it answers 0.
    QCOMPARE(layer.sio_getbaud(port), 0);
    QCOMPARE(layer.sio_close(port), int32_t(SerialPortLayer::SioBadPort));
}

void TestQtSerialPortLayer::portOpensOnlyOnce() {
    TempConfigHome config;
    PtyPair pty;
    const PortNameMap map(QString::fromLatin1(kAppName));
    QVERIFY(map.createLink(kPtyPort, pty.slavePath()));
    QtSerialPortLayer layer(map);
    QCOMPARE(layer.sio_open(kPtyPort), 0);
    // The layer refuses a second open even from its own user, so each successful open has exactly
    // one owner.
    QCOMPARE(layer.sio_open(kPtyPort), int32_t(SerialPortLayer::SioOpenFail));
    QCOMPARE(layer.lastOpenFailure().reason, PortOpenFailure::Reason::InUse);
    // Another instance of the tool is refused by the lock, for the same reason.
    QtSerialPortLayer other(map);
    QCOMPARE(other.sio_open(kPtyPort), int32_t(SerialPortLayer::SioOpenFail));
    QCOMPARE(other.lastOpenFailure().reason, PortOpenFailure::Reason::InUse);
    // The first open is untouched by the refused second one.
    QCOMPARE(layer.sio_write(kPtyPort, "ok", 2), 2);
    // The bytes reach the far end, so the refused attempts neither closed the port nor took it
    // over.
    QCOMPARE(pty.readExactly(2), QByteArray("ok"));
    QCOMPARE(layer.sio_close(kPtyPort), 0);
    // Closing frees both the port and the lock, otherwise this open would be refused like the ones
    // above.
    QCOMPARE(layer.sio_open(kPtyPort), 0);
    // The InUse left by the refused open is cleared by a successful one, so a reader of the reason
    // does not see a stale failure.
    QCOMPARE(layer.lastOpenFailure().reason, PortOpenFailure::Reason::None);
}

void TestQtSerialPortLayer::writeNeverBlocksAndDropsOutputPastTimeout() {
    TempConfigHome config;
    PtyPair pty;
    const PortNameMap map(QString::fromLatin1(kAppName));
    QVERIFY(map.createLink(kPtyPort, pty.slavePath()));
    QtSerialPortLayer layer(map);
    QCOMPARE(layer.sio_open(kPtyPort), 0);
    QCOMPARE(layer.sio_ioctl(kPtyPort, 12, SerialPortLayer::kData8), 0);

    // Far more than a pty buffers, and nobody reads the far end yet.
    constexpr int32_t kTimeoutMs = 500;
    // 8 MiB, or 8388608 bytes, of a letter that does not occur in the END marker sent later.
    const QByteArray flood(8 * 1024 * 1024, 'x');
    QCOMPARE(layer.sio_SetWriteTimeouts(kPtyPort, kTimeoutMs), 0);
    QElapsedTimer clock;
    clock.start();
    // The full count comes back although the line has taken only a part; the rest waits in the
    // layer.
    QCOMPARE(layer.sio_write(kPtyPort, flood.constData(), flood.size()), flood.size());
    const qint64 writeMs = clock.elapsed();
    qInfo("sio_write of %lld bytes into a stalled line returned after %lld ms",
          static_cast<long long>(flood.size()), static_cast<long long>(writeMs));
    // Had the call waited for the stalled line, it would have lasted at least the whole time-out
    // of 500 ms.
    QVERIFY2(writeMs < kTimeoutMs, "sio_write waited for the line");

    // A shorter time-out set afterwards does not cut the earlier write short.
    QCOMPARE(layer.sio_SetWriteTimeouts(kPtyPort, 100), 0);
    // 700 ms in all, which is past the 500 ms deadline of the flood. The wait keeps the event loop
    // running meanwhile.
    QTest::qWait(kTimeoutMs + 200);

    // What was still pending at the deadline is gone: a new frame follows
    // closely behind what the line had already taken.
    QCOMPARE(layer.sio_write(kPtyPort, "END", 3), 3);
    // Reading starts only now, so the line stayed stalled for the whole time-out. It first yields
    // what the pty had buffered, then the marker.
    const QByteArray received = pty.readUntil("END");
    QVERIFY(received.endsWith("END"));
    // Without the drop the far end would get all 8388608 bytes and the marker behind them.
    QVERIFY2(received.size() < flood.size(), qPrintable(QString::number(received.size())));
    qInfo("the far end got %lld of %lld bytes before the new frame",
          static_cast<long long>(received.size() - 3), static_cast<long long>(flood.size()));
}

QTEST_GUILESS_MAIN(TestQtSerialPortLayer)
#include "tst_qtserialportlayer.moc"
