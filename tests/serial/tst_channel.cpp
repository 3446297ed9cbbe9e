/*
 * Drives a cComm channel against a fake port layer and a hand-set clock, so that opening, sending,
 * polling and closing can be checked call by call without hardware or waiting. On a timer tick the
 * channel reads what the port has queued and gathers it in its buffer; once more than 100 ms pass
 * without data it raises OnComm, and GetData takes the bytes. The fake records the calls made to
 * it, and trace() turns them into text for comparison. Time moves only when a test sets the clock,
 * so the exact tick times in the tests matter.
 */
#include "FakePortLayer.h"
#include "HexBytes.h"
#include "ManualTickSource.h"
#include "TickSource.h"
#include "cComm.h"

#include <QtTest>

#include <memory>
#include <utility>

namespace {

// One channel on the fake port layer with a hand-set clock and a lent timer
// that never fires by itself: tickAt() delivers one tick at a chosen time, and
// only while the timer is enabled, as the window system would.
struct Rig {
    // Members are destroyed in reverse order: the spy and the channel go first, while the timer,
    // clock and port they use still exist. Keep the channel below those three.
    FakePortLayer port;
    ManualTickSource clock;
    QTimer timer;
    // Held by pointer so that a test can destroy the channel early and look at the port and timer
    // afterwards.
    std::unique_ptr<cComm> channel;
    std::unique_ptr<QSignalSpy> replies;

    Rig() : channel(std::make_unique<cComm>(port, clock)) {
        channel->InitObject(&timer);
        replies = std::make_unique<QSignalSpy>(channel.get(), &cComm::OnComm);
        // Ports 1 and 3 can be opened in a fresh Rig; tests use 5 and 7 as ports that refuse.
        port.openablePorts = {1, 3};
    }

    // Returns false when the poll is stopped, so wrapping a call in QVERIFY also asserts that the
    // timer is still running.
    bool tickAt(uint32_t now) {
        clock.set(now);
        if (!timer.isActive())
            return false;
        // The timeout signal of QTimer cannot be emitted from outside its class, so it is invoked
        // by name. Everything lives in one thread, so the call is direct and its effects can be
        // checked on return.
        return QMetaObject::invokeMethod(&timer, "timeout");
    }

    // Delivers bytes on a tick at `now`.
    bool receiveAt(uint32_t now, const QByteArray& bytes) {
        // The bytes must be queued before the tick, because the read happens during it. If the
        // timer is stopped they stay in the queue.
        port.queueRead(bytes);
        return tickAt(now);
    }
};

// The recorded calls as "op(port,args...)". sio_write records the byte count
// and the write time-out in force while it ran.
QStringList trace(const FakePortLayer& port) {
    QStringList out;
    for (const FakePortLayer::Call& call : port.calls) {
        // The port comes first, then the arguments: a call on port 1 with 12 and 3 reads
        // "sio_ioctl(1,12,3)".
        QStringList parts{QString::number(call.port)};
        for (int32_t arg : call.args)
            parts << QString::number(arg);
        out << call.op + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return out;
}

// The full sequence of a successful open: 12 is the channel's speed code for 9600 and 3 the mode
// word for one stop bit and no parity. The speed is asked back last because the write time-out is
// derived from it.
const QStringList kOpenAt9600OnPort1 = {
    "sio_open(1)",  "sio_ioctl(1,12,3)", "sio_flowctrl(1,0)",          "sio_DTR(1,1)",
    "sio_RTS(1,1)", "sio_getbaud(1)",    "sio_SetWriteTimeouts(1,100)"};

} // namespace

class TestChannel : public QObject {
    Q_OBJECT
private slots:
    void initObjectStopsTheLentTimer();
    void openAt9600();
    void modeWord_data();
    void modeWord();
    void positionsOutsideTheListsKeepTheLastSetting_data();
    void positionsOutsideTheListsKeepTheLastSetting();
    void writeTimeoutOnOpen_data();
    void writeTimeoutOnOpen();
    void sendData_data();
    void sendData();
    void sendDataLeavesGatheredBytesInFront();
    void refusedSpeed_data();
    void refusedSpeed();
    void refusedSpeedLeavesTheTimerAlone();
    void openWhenAlreadyOpen();
    void portThatWillNotOpen();
    void configurationStep_data();
    void configurationStep();
    void whyAnOpenFailed_data();
    void whyAnOpenFailed();
    void chunksLessThanTheGapApartMakeOneReply();
    void replyEndsOnlyAfterMoreThanTheGap_data();
    void replyEndsOnlyAfterMoreThanTheGap();
    void chunkOnTheHundredthMillisecondBelongsToTheReply();
    void bytesAfterOnCommAreAppended();
    void getDataWithNothingGathered();
    void nextReplyOverwritesFromTheStart();
    void readFailuresAreNoData();
    void pollTakesAtMostOneChunkPerTick();
    void fullBufferDropsTheExcessAndKeepsDraining();
    void gapAcrossTickWrap_data();
    void gapAcrossTickWrap();
    void comPortList_data();
    void comPortList();
    void closeNeverOpened();
    void pollRunsOnAfterClose();
    void destructionStopsTheTimerAndCloses();
    void channelOutlivesTheLentTimer();
};

void TestChannel::initObjectStopsTheLentTimer() {
    // Built by hand and not with a Rig, because the timer has to be running before InitObject sees
    // it.
    FakePortLayer port;
    ManualTickSource clock;
    QTimer timer;
    timer.start(1000);
    cComm channel(port, clock);
    channel.InitObject(&timer);
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.interval(), 50);
    // Lending the timer only prepares it; no port is touched before OpenComm.
    QVERIFY(port.calls.isEmpty());
}

void TestChannel::openAt9600() {
    Rig rig;
    // OpenComm answers 0 for opened, 1 for a port or line setting that failed, 2 for already open
    // and 3 for a speed it has no code for.
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    QCOMPARE(trace(rig.port), kOpenAt9600OnPort1);
    QVERIFY(rig.channel->PortOpen());
    QVERIFY(rig.timer.isActive());
    QCOMPARE(rig.timer.interval(), 50);
    QVERIFY(rig.port.isOpen(1));
    QCOMPARE(rig.port.writeTimeout, 100);
}

void TestChannel::modeWord_data() {
    QTest::addColumn<int>("stopBit");
    QTest::addColumn<int>("parity");
    // The word is 3, plus 4 for a second stop bit, plus 8 for odd or 24 for even parity: two stop
    // bits with even parity give 3 + 4 + 24 = 31.
    QTest::addColumn<int>("mode");
    QTest::newRow("1 stop, none") << 0 << 0 << 3;
    QTest::newRow("2 stop, none") << 1 << 0 << 7;
    QTest::newRow("1 stop, odd") << 0 << 1 << 11;
    QTest::newRow("2 stop, odd") << 1 << 1 << 15;
    QTest::newRow("1 stop, even") << 0 << 2 << 27;
    QTest::newRow("2 stop, even") << 1 << 2 << 31;
}

void TestChannel::modeWord() {
    QFETCH(int, stopBit);
    QFETCH(int, parity);
    QFETCH(int, mode);
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(3, 19200, stopBit, parity), 0);
    const QList<FakePortLayer::Call> ioctl = rig.port.callsOf("sio_ioctl");
    QCOMPARE(ioctl.size(), 1);
    QCOMPARE(ioctl[0].port, 3);
    // 13 is the code for 19200, one above that of 9600.
    QCOMPARE(ioctl[0].args, (QVector<int32_t>{13, mode}));
}

void TestChannel::positionsOutsideTheListsKeepTheLastSetting_data() {
    QTest::addColumn<int>("stopBit");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("mode");
    QTest::newRow("after 1 stop, none") << 0 << 0 << 3;
    QTest::newRow("after 2 stop, even") << 1 << 2 << 31;
    QTest::newRow("after 2 stop, odd") << 1 << 1 << 15;
}

void TestChannel::positionsOutsideTheListsKeepTheLastSetting() {
    QFETCH(int, stopBit);
    QFETCH(int, parity);
    QFETCH(int, mode);
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, stopBit, parity), 0);
    // Without closing, the next OpenComm would answer 2 and set nothing.
    rig.channel->CloseComm();
    // Positions run from 0 to 1 for stop bits and 0 to 2 for parity, so the first pair lies just
    // past both lists and the second just before them. The second round shows that the setting
    // survives repeated opens.
    for (const auto& [otherStop, otherParity] : {std::pair{2, 3}, std::pair{-1, -1}}) {
        // Clearing makes index 0 below the mode call of this open and not of an earlier one.
        rig.port.clearCalls();
        QCOMPARE(rig.channel->OpenComm(1, 9600, otherStop, otherParity), 0);
        QCOMPARE(rig.port.callsOf("sio_ioctl")[0].args, (QVector<int32_t>{12, mode}));
        rig.channel->CloseComm();
    }
}

void TestChannel::writeTimeoutOnOpen_data() {
    QTest::addColumn<int>("reportedBaud");
    QTest::addColumn<int>("timeout");
    // The time-out is three times the rounded 1000 / baud, but at least 100 ms. At 50 baud that is
    // 3 * 20 = 60, raised to 100, so these speeds all end at the lower limit.
    for (int speed : {50,   75,   110,  134,   150,   300,   600,    1200,   1800,   2400,
                      4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
        QTest::addRow("%d", speed) << speed << 100;
    // 1000/29 = 34.48 rounds to 34; 3 * 34 = 102.
    QTest::newRow("29, first above 100") << 29 << 102;
    // 1000/30 = 33.3 rounds to 33; 3 * 33 = 99 falls just short of the limit.
    QTest::newRow("30") << 30 << 100;
    // 1000/16 = 62.5, a half, goes to the even 62.
    QTest::newRow("16, half to even") << 16 << 186;
    QTest::newRow("1") << 1 << 3000;
    // A speed of 0 cannot be divided by and falls back to the limit.
    QTest::newRow("0, unknown speed") << 0 << 100;
}

void TestChannel::writeTimeoutOnOpen() {
    QFETCH(int, reportedBaud);
    QFETCH(int, timeout);
    Rig rig;
    // The time-out follows the speed the port reports, not the 9600 asked for in the call below.
    rig.port.reportedBaud = reportedBaud;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    const QList<FakePortLayer::Call> set = rig.port.callsOf("sio_SetWriteTimeouts");
    QCOMPARE(set.size(), 1);
    QCOMPARE(set[0].args, (QVector<int32_t>{timeout}));
}

void TestChannel::sendData_data() {
    QTest::addColumn<int>("reportedBaud");
    QTest::addColumn<int>("timeout");
    // The rows fit 512000 / baud, rounded, with 512 as the lower limit: 600 gives 853.3 and so
    // 853, 300 gives 1706.7 and so 1707, while 1200 gives 426.7 and is raised to 512.
    QTest::newRow("921600") << 921600 << 512;
    QTest::newRow("9600") << 9600 << 512;
    QTest::newRow("1200") << 1200 << 512;
    QTest::newRow("600") << 600 << 853;
    QTest::newRow("300") << 300 << 1707;
    QTest::newRow("50") << 50 << 10240;
    QTest::newRow("0, unknown speed") << 0 << 512;
}

void TestChannel::sendData() {
    QFETCH(int, reportedBaud);
    QFETCH(int, timeout);
    Rig rig;
    rig.port.reportedBaud = reportedBaud;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    rig.port.writeTimeout = 777; // the time-out in force, to be restored
    rig.port.clearCalls();

    QStringList seenAtOnSend;
    QByteArray sent;
    // The trace is taken inside the handler, so it shows which port calls were already done when
    // the signal was raised.
    connect(rig.channel.get(), &cComm::OnSend, this, [&](const QByteArray& bytes) {
        seenAtOnSend = trace(rig.port);
        sent = bytes;
    });
    const QByteArray frame = HexBytes("0103001E0001E40C");
    rig.channel->SendData(frame);

    // The old time-out is read first and put back last. The third number of sio_write is the
    // time-out in force during the write, which proves that the longer one was set in time.
    const QStringList expected = {"sio_GetWriteTimeouts(1)", "sio_getbaud(1)",
                                  QString("sio_SetWriteTimeouts(1,%1)").arg(timeout),
                                  QString("sio_write(1,8,%1)").arg(timeout),
                                  "sio_SetWriteTimeouts(1,777)"};
    QCOMPARE(trace(rig.port), expected);
    QCOMPARE(rig.port.written, frame);
    QCOMPARE(rig.port.writeTimeout, 777);
    // OnSend comes last, with the frame that was written.
    QCOMPARE(seenAtOnSend, expected);
    QCOMPARE(sent, frame);
}

void TestChannel::sendDataLeavesGatheredBytesInFront() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    // These two bytes stand for leftovers that arrived before the request was sent.
    QVERIFY(rig.receiveAt(1000, HexBytes("AABB")));
    rig.channel->SendData(HexBytes("0103001E0001E40C"));
    // Sending does not empty the receive buffer. A caller that wants the reply alone has to take
    // the old bytes with GetData first.
    QCOMPARE(rig.channel->DataLen(), 2);
    QVERIFY(rig.receiveAt(1050, HexBytes("01030200017984")));
    // The gap counts from the last chunk at 1050, so 1151 is the first millisecond that ends the
    // reply.
    QVERIFY(rig.tickAt(1151));
    QCOMPARE(rig.replies->size(), 1);
    QCOMPARE(rig.channel->GetData(), HexBytes("AABB01030200017984"));
}

void TestChannel::refusedSpeed_data() {
    QTest::addColumn<int>("baud");
    // 43000 and 56000 are in the lists offered to the user, yet the channel has no code for them.
    QTest::newRow("43000") << 43000;
    QTest::newRow("56000") << 56000;
    QTest::newRow("0") << 0;
    QTest::newRow("-5") << -5;
    QTest::newRow("14400") << 14400;
}

void TestChannel::refusedSpeed() {
    QFETCH(int, baud);
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(3, baud, 1, 2), 3);
    // The speed is checked before the port is touched, so nothing has to be closed again.
    QVERIFY(rig.port.calls.isEmpty());
    QVERIFY(!rig.channel->PortOpen());
    QVERIFY(!rig.timer.isActive());
    // The attempt is still recorded: the port number is taken over and the speed code becomes -1.
    QCOMPARE(rig.channel->Port().BaudCode, int16_t(-1));
    QCOMPARE(rig.channel->Port().PortNo, 3);

    QCOMPARE(rig.channel->OpenComm(3, 9600, 0, 0), 0);
    // The two stop bits and even parity of the refused attempt have no effect here; the mode is 3
    // and not 31.
    QCOMPARE(rig.port.callsOf("sio_ioctl")[0].args, (QVector<int32_t>{12, 3}));
    QVERIFY(rig.channel->PortOpen());
    QVERIFY(rig.timer.isActive());
}

void TestChannel::refusedSpeedLeavesTheTimerAlone() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    rig.channel->CloseComm();
    // CloseComm leaves the poll running, and a refused speed returns before the timer is touched.
    // A port that will not open stops it instead.
    QVERIFY(rig.timer.isActive());
    QCOMPARE(rig.channel->OpenComm(1, 43000, 0, 0), 3);
    QVERIFY(rig.timer.isActive());
}

void TestChannel::openWhenAlreadyOpen() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    rig.port.clearCalls();
    QCOMPARE(rig.channel->OpenComm(3, 19200, 1, 2), 2);
    // Being open is tested before the speed, so an unsupported speed gives 2 here and not 3.
    QCOMPARE(rig.channel->OpenComm(1, 43000, 0, 0), 2);
    QVERIFY(rig.port.calls.isEmpty());
    QVERIFY(rig.channel->PortOpen());
    QVERIFY(rig.timer.isActive());
    // The refused calls must not overwrite the stored settings; port, speed, stop bits and parity
    // are still those of the first open.
    QCOMPARE(rig.channel->Port().PortNo, 1);
    QCOMPARE(rig.channel->Port().BaudCode, int16_t(12));
    QCOMPARE(rig.channel->Port().StopBitsCode, int16_t(0));
    QCOMPARE(rig.channel->Port().ParityCode, int16_t(0));
}

void TestChannel::portThatWillNotOpen() {
    Rig rig;
    // Leave the poll running first: a failed attempt must stop it.
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    rig.channel->CloseComm();
    rig.port.clearCalls();

    QCOMPARE(rig.channel->OpenComm(5, 9600, 0, 0), 1);
    // The port is closed even though opening it failed.
    QCOMPARE(trace(rig.port), (QStringList{"sio_open(5)", "sio_close(5)"}));
    QVERIFY(!rig.channel->PortOpen());
    QVERIFY(!rig.timer.isActive());
}

void TestChannel::configurationStep_data() {
    QTest::addColumn<QString>("failingOp");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("result");
    // The expected trace runs up to and including the failing call, followed by a close: for
    // sio_DTR that is the first four calls. mid() returns a copy, so appending to it leaves the
    // shared constant as it is.
    const QStringList& all = kOpenAt9600OnPort1;
    QTest::newRow("open refused") << "sio_open" << QStringList{all[0], "sio_close(1)"} << 1;
    QTest::newRow("ioctl") << "sio_ioctl" << (all.mid(0, 2) << "sio_close(1)") << 1;
    QTest::newRow("flowctrl") << "sio_flowctrl" << (all.mid(0, 3) << "sio_close(1)") << 1;
    QTest::newRow("DTR") << "sio_DTR" << (all.mid(0, 4) << "sio_close(1)") << 1;
    QTest::newRow("RTS") << "sio_RTS" << (all.mid(0, 5) << "sio_close(1)") << 1;
    // The write time-out's result is not looked at.
    QTest::newRow("write time-out") << "sio_SetWriteTimeouts" << all << 0;
}

void TestChannel::configurationStep() {
    QFETCH(QString, failingOp);
    QFETCH(QStringList, expected);
    QFETCH(int, result);
    Rig rig;
    // The named call answers with an I/O error for as long as it stays in this table.
    rig.port.failingOps.insert(failingOp, SerialPortLayer::SioIoError);
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), result);
    QCOMPARE(trace(rig.port), expected);
    // Channel, timer and fake port must agree: after a failure all three are closed or stopped.
    QCOMPARE(rig.channel->PortOpen(), result == 0);
    QCOMPARE(rig.timer.isActive(), result == 0);
    QCOMPARE(rig.port.isOpen(1), result == 0);

    // A failed attempt must leave the channel fit for another try, so the fault is removed and the
    // same object opens again.
    if (result != 0) {
        rig.port.failingOps.clear();
        QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
        QVERIFY(rig.channel->PortOpen());
    }
}

void TestChannel::whyAnOpenFailed_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("failingOp");
    QTest::addColumn<int>("layerSays"); // the layer's reason for port 5; -1: none set
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("group");
    using R = PortOpenFailure::Reason;
    QTest::newRow("opened") << 1 << 9600 << "" << -1 << int(R::None) << "";
    QTest::newRow("speed not in the table")
        << 1 << 43000 << "" << -1 << int(R::UnsupportedSpeed) << "";
    // With no reason set, the fake layer reports a missing device for a port outside its openable
    // ones.
    QTest::newRow("no device, as the layer says")
        << 5 << 9600 << "" << -1 << int(R::NoDevice) << "";
    QTest::newRow("in use, as the layer says")
        << 5 << 9600 << "" << int(R::InUse) << int(R::InUse) << "";
    QTest::newRow("no permission, with the group")
        << 5 << 9600 << "" << int(R::NoPermission) << int(R::NoPermission) << "dialout";
    // The port itself opens here; the failure comes from a later step, so the reason is the
    // channel's own.
    QTest::newRow("a line setting refused")
        << 1 << 9600 << "sio_DTR" << -1 << int(R::LineSettings) << "";
}

// A refused open carries the layer's reason; the channel's own refusals (a
// speed, a line setting) have their own; an open that works clears it.
void TestChannel::whyAnOpenFailed() {
    QFETCH(int, port);
    QFETCH(int, baud);
    QFETCH(QString, failingOp);
    QFETCH(int, layerSays);
    QFETCH(int, reason);
    QFETCH(QString, group);
    Rig rig;
    // A failure before, so that an open that works is seen to clear it.
    QCOMPARE(rig.channel->OpenComm(7, 9600, 0, 0), 1);
    // The reason is stored for port 5 alone, so a row that sets layerSays has to open port 5.
    if (layerSays >= 0)
        rig.port.openFailures.insert(5, {PortOpenFailure::Reason(layerSays), group});
    if (!failingOp.isEmpty())
        rig.port.failingOps.insert(failingOp, SerialPortLayer::SioIoError);
    rig.channel->OpenComm(port, baud, 0, 0);
    QCOMPARE(int(rig.channel->LastOpenFailure().reason), reason);
    QCOMPARE(rig.channel->LastOpenFailure().accessGroup, group);
}

void TestChannel::chunksLessThanTheGapApartMakeOneReply() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    QVERIFY(rig.receiveAt(50, HexBytes("0103")));
    QVERIFY(rig.receiveAt(100, HexBytes("0200")));
    QVERIFY(rig.receiveAt(150, HexBytes("017984")));
    // These ticks come 50 and 100 ms after the last chunk at 150; neither is more than the gap.
    for (uint32_t now : {200u, 250u}) {
        QVERIFY(rig.tickAt(now));
        QCOMPARE(rig.replies->size(), 0);
    }
    // The third tick after the last chunk, 150 ms later.
    QVERIFY(rig.tickAt(300));
    QCOMPARE(rig.replies->size(), 1);
    // Further silence must not report the same reply again, however long it lasts.
    for (uint32_t now : {350u, 400u, 5000u})
        QVERIFY(rig.tickAt(now));
    QCOMPARE(rig.replies->size(), 1);
    // The bytes wait in the buffer after OnComm until they are taken.
    QCOMPARE(rig.channel->GetData(), HexBytes("01030200017984"));
}

void TestChannel::replyEndsOnlyAfterMoreThanTheGap_data() {
    QTest::addColumn<int>("quietMs");
    QTest::addColumn<bool>("ended");
    QTest::newRow("99") << 99 << false;
    // The comparison is strict: silence of exactly 100 ms does not end a reply.
    QTest::newRow("exactly 100") << 100 << false;
    QTest::newRow("101") << 101 << true;
    QTest::newRow("150") << 150 << true;
}

void TestChannel::replyEndsOnlyAfterMoreThanTheGap() {
    QFETCH(int, quietMs);
    QFETCH(bool, ended);
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    QVERIFY(rig.receiveAt(1000, HexBytes("01")));
    QCOMPARE(rig.replies->size(), 0);
    QVERIFY(rig.tickAt(1000 + static_cast<uint32_t>(quietMs)));
    QCOMPARE(rig.replies->size(), ended ? 1 : 0);
}

void TestChannel::chunkOnTheHundredthMillisecondBelongsToTheReply() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    QVERIFY(rig.receiveAt(1000, HexBytes("010302")));
    // This chunk arrives exactly 100 ms after the first and still joins it. The gap then starts
    // anew from 1100, which is why 1200 is too early and 1201 ends the reply.
    QVERIFY(rig.receiveAt(1100, HexBytes("00017984")));
    QCOMPARE(rig.replies->size(), 0);
    QVERIFY(rig.tickAt(1200));
    QCOMPARE(rig.replies->size(), 0);
    QVERIFY(rig.tickAt(1201));
    QCOMPARE(rig.replies->size(), 1);
    QCOMPARE(rig.channel->GetData(), HexBytes("01030200017984"));
}

void TestChannel::bytesAfterOnCommAreAppended() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    QVERIFY(rig.receiveAt(1000, HexBytes("01030200017984")));
    QVERIFY(rig.tickAt(1150));
    QCOMPARE(rig.replies->size(), 1);
    // The first reply was reported but not taken, so these bytes go behind it and the second
    // OnComm covers all nine.
    QVERIFY(rig.receiveAt(1200, HexBytes("AA55")));
    QVERIFY(rig.tickAt(1350));
    QCOMPARE(rig.replies->size(), 2);
    QCOMPARE(rig.channel->DataLen(), 9);
    QCOMPARE(rig.channel->GetData(), HexBytes("01030200017984AA55"));
    // GetData sets the length back to 0, so the next bytes start a new reply.
    QCOMPARE(rig.channel->DataLen(), 0);
}

void TestChannel::getDataWithNothingGathered() {
    Rig rig;
    // With nothing gathered the result is one byte, the first of the buffer, and not an empty
    // array. DataLen() is what tells the two cases apart.
    QCOMPARE(rig.channel->GetData(), QByteArray(1, '\0'));
    QCOMPARE(rig.channel->DataLen(), 0);

    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    QVERIFY(rig.receiveAt(1000, HexBytes("7E0102")));
    QCOMPARE(rig.channel->GetData(), HexBytes("7E0102"));
    // Taken: what is left is the first byte of the earlier reply, once and again.
    QCOMPARE(rig.channel->GetData(), HexBytes("7E"));
    QCOMPARE(rig.channel->DataLen(), 0);
    QCOMPARE(rig.channel->GetData(), HexBytes("7E"));
    QCOMPARE(rig.channel->DataLen(), 0);
}

void TestChannel::nextReplyOverwritesFromTheStart() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    QVERIFY(rig.receiveAt(1000, HexBytes("01030200017984")));
    QCOMPARE(rig.channel->GetData().size(), 7);
    // After GetData the buffer fills from its start again; the shorter reply must show no remains
    // of the seven bytes before it.
    QVERIFY(rig.receiveAt(2000, HexBytes("0A0B")));
    QCOMPARE(rig.channel->GetData(), HexBytes("0A0B"));
}

void TestChannel::readFailuresAreNoData() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    // From here on a tick without queued bytes gets an error code from the read instead of an
    // empty result.
    rig.port.idleReadResult = SerialPortLayer::SioIoError;
    for (uint32_t now = 50; now <= 500; now += 50)
        QVERIFY(rig.tickAt(now));
    QCOMPARE(rig.replies->size(), 0);
    QCOMPARE(rig.channel->DataLen(), 0);

    // A failed read between chunks neither adds bytes nor restarts the gap.
    QVERIFY(rig.receiveAt(1000, HexBytes("01")));
    QVERIFY(rig.tickAt(1050));
    // 101 ms after the chunk but only 51 ms after the failed read: the reply ends only if that
    // read left the gap alone.
    QVERIFY(rig.tickAt(1101));
    QCOMPARE(rig.replies->size(), 1);
    QCOMPARE(rig.channel->GetData(), HexBytes("01"));
}

void TestChannel::pollTakesAtMostOneChunkPerTick() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    QByteArray burst(3000, '\0');
    for (int i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<char>(i % 251);
    rig.port.queueRead(burst);
    QVERIFY(rig.tickAt(50));
    // A tick offers the port room for 1024 bytes, so 3000 bytes take three ticks: 1024, 1024 and
    // 952.
    QCOMPARE(rig.port.lastReadRoom, 1024);
    QCOMPARE(rig.channel->DataLen(), 1024);
    QVERIFY(rig.tickAt(100));
    QCOMPARE(rig.channel->DataLen(), 2048);
    QVERIFY(rig.tickAt(150));
    QCOMPARE(rig.channel->DataLen(), 3000);
    QVERIFY(rig.tickAt(251));
    QCOMPARE(rig.replies->size(), 1);
    QCOMPARE(rig.channel->GetData(), burst);
}

void TestChannel::fullBufferDropsTheExcessAndKeepsDraining() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    // 21804 bytes are more than the 20480 the buffer holds. Cut into pieces of 1024, they take 22
    // reads.
    QByteArray stream(21 * 1024 + 300, '\0');
    for (int i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<char>((i * 7 + 3) % 256);
    for (int offset = 0; offset < stream.size(); offset += 1024)
        rig.port.queueRead(stream.mid(offset, 1024));

    uint32_t now = 0;
    for (int tick = 0; tick < 22; ++tick)
        QVERIFY(rig.tickAt(now += 50));
    // The port is read on even when the buffer is full, so its queue ends up empty; the surplus is
    // counted and not stored.
    QCOMPARE(rig.port.pendingReadCount(), 0);
    QCOMPARE(rig.channel->DataLen(), 20480);
    // 21804 - 20480 = 1324 bytes did not fit.
    QCOMPARE(rig.channel->DroppedBytes(), quint64(1024 + 300));

    QVERIFY(rig.tickAt(now += 101));
    QCOMPARE(rig.replies->size(), 1);
    // The first bytes are kept and the late ones lost; what was gathered is not overwritten.
    QCOMPARE(rig.channel->GetData(), stream.left(20480));

    // Once the full buffer has been taken, it accepts new bytes from the start.
    QVERIFY(rig.receiveAt(now += 50, HexBytes("0103")));
    QCOMPARE(rig.channel->GetData(), HexBytes("0103"));
}

void TestChannel::gapAcrossTickWrap_data() {
    QTest::addColumn<uint32_t>("lastChunk");
    // The tick counter has 32 bits and runs over: 0xFFFFFFF0 + 101 is 0x55. The elapsed time must
    // come from an unsigned difference, or the reply would end too early or not at all.
    QTest::newRow("near the top") << 0xFFFFFFF0u;
    QTest::newRow("at the top") << 0xFFFFFFFFu;
    // Here the ticks cross from 0x7FFFFFFF to 0x80000000, where a signed comparison would take the
    // later time for the earlier one.
    QTest::newRow("signed turn") << 0x7FFFFFF0u;
}

void TestChannel::gapAcrossTickWrap() {
    QFETCH(uint32_t, lastChunk);
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(1, 9600, 0, 0), 0);
    QVERIFY(rig.receiveAt(lastChunk, HexBytes("01")));
    QVERIFY(rig.tickAt(lastChunk + 50));
    QVERIFY(rig.tickAt(lastChunk + 100));
    QCOMPARE(rig.replies->size(), 0);
    QVERIFY(rig.tickAt(lastChunk + 101));
    QCOMPARE(rig.replies->size(), 1);
}

void TestChannel::comPortList_data() {
    QTest::addColumn<QList<int32_t>>("openable");
    QTest::addColumn<QList<int32_t>>("found");
    QTest::newRow("none") << QList<int32_t>{} << QList<int32_t>{};
    QTest::newRow("1 and 3") << QList<int32_t>{1, 3} << QList<int32_t>{1, 3};
    // Ports are tried in rising order, so the result is sorted whatever order the fake was given.
    QTest::newRow("100 and 2") << QList<int32_t>{100, 2} << QList<int32_t>{2, 100};
    // The scan covers 1 to 100, so neither 0 nor 101 is found although the fake would open both.
    QTest::newRow("101 is not tried") << QList<int32_t>{101, 0, 7} << QList<int32_t>{7};
    QList<int32_t> all;
    for (int32_t n = 1; n <= 100; ++n)
        all << n;
    QTest::newRow("all 100") << all << all;
}

void TestChannel::comPortList() {
    QFETCH(QList<int32_t>, openable);
    QFETCH(QList<int32_t>, found);
    Rig rig;
    rig.port.openablePorts = QSet<int32_t>(openable.begin(), openable.end());
    // The list starts with the wrong size and contents to show that it is resized to 100 and the
    // entries behind the ports found are set to 0.
    QVector<int32_t> list(5, 7);
    QCOMPARE(rig.channel->GetComPortList(list), static_cast<int32_t>(found.size()));
    QCOMPARE(list.size(), 100);
    QCOMPARE(list.mid(0, found.size()), found);
    for (qsizetype i = found.size(); i < 100; ++i)
        QCOMPARE(list[i], 0);

    QStringList expected;
    // Each number is opened and then closed, even when the open was refused.
    for (int32_t n = 1; n <= 100; ++n)
        expected << QString("sio_open(%1)").arg(n) << QString("sio_close(%1)").arg(n);
    QCOMPARE(trace(rig.port), expected);
    for (int32_t n : openable)
        QVERIFY(!rig.port.isOpen(n));
    // Scanning uses the port layer directly and does not make the channel count as open.
    QVERIFY(!rig.channel->PortOpen());
}

void TestChannel::closeNeverOpened() {
    Rig rig;
    rig.channel->CloseComm();
    // A channel that was never opened holds port number 1, and the close is passed on without
    // asking whether anything is open.
    QCOMPARE(trace(rig.port), QStringList{"sio_close(1)"});
    QVERIFY(!rig.channel->PortOpen());
}

void TestChannel::pollRunsOnAfterClose() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(3, 9600, 0, 0), 0);
    QVERIFY(rig.receiveAt(1000, HexBytes("01030200017984")));
    rig.port.clearCalls();
    rig.channel->CloseComm();
    QCOMPARE(trace(rig.port), QStringList{"sio_close(3)"});
    QVERIFY(!rig.channel->PortOpen());
    QVERIFY(rig.timer.isActive());
    QCOMPARE(rig.channel->DataLen(), 7);

    rig.port.idleReadResult = SerialPortLayer::SioBadPort; // reads of a closed port
    // Reset so that the 3 found after the tick can only come from a new read.
    rig.port.lastReadPort = 0;
    QVERIFY(rig.tickAt(1050));
    QCOMPARE(rig.port.lastReadPort, 3);
    QVERIFY(rig.tickAt(1100));
    QCOMPARE(rig.replies->size(), 0);
    QVERIFY(rig.tickAt(1150));
    // Bytes gathered before the close still end in a reply, 150 ms after they came, because the
    // poll keeps running and failed reads do not restart the gap.
    QCOMPARE(rig.replies->size(), 1);
    QCOMPARE(rig.channel->GetData(), HexBytes("01030200017984"));
}

void TestChannel::destructionStopsTheTimerAndCloses() {
    Rig rig;
    QCOMPARE(rig.channel->OpenComm(3, 9600, 0, 0), 0);
    rig.port.clearCalls();
    // Only the channel goes; timer and port belong to the Rig and can still be examined.
    rig.channel.reset();
    QVERIFY(!rig.timer.isActive());
    QCOMPARE(trace(rig.port), QStringList{"sio_close(3)"});
    QVERIFY(!rig.port.isOpen(3));
}

// The host may drop its timer before the channel; the channel must not touch it then.
void TestChannel::channelOutlivesTheLentTimer() {
    FakePortLayer port;
    port.openablePorts = {1};
    ManualTickSource clock;
    // On the heap, so that it can be deleted while the channel still exists.
    auto* timer = new QTimer;
    {
        cComm channel(port, clock);
        channel.InitObject(timer);
        QCOMPARE(channel.OpenComm(1, 9600, 0, 0), 0);
        // The timer is running at this point, since the port was just opened.
        delete timer;
        port.clearCalls();
    }
    // The destructor must still close the port even though it has no timer left to stop.
    QCOMPARE(trace(port), QStringList{"sio_close(1)"});
}

// Timers need an application object, which this macro provides without a user interface.
QTEST_GUILESS_MAIN(TestChannel)
#include "tst_channel.moc"
