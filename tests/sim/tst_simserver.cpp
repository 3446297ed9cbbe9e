// The line server: frames cut at the quiet gap, replies shaped by the fault
// options as they arrive on the line, the client's line speed, and a real port
// served with --device.

#include "FrameCodec.h"
#include "InProcessModule.h"
#include "Mbpoll.h"
#include "Registers.h"

#include <QElapsedTimer>
#include <QtTest>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// Runs a simulated module's server inside the test process and talks to it over a pseudo-terminal,
// comparing the bytes that come back with known frames. init() makes a new module for each test
// and data row, Client opens the device path it offers, and signal spies watch the server's side
// of the same exchange. The waits keep the Qt event loop turning, so a test sends, waits through a
// spy or receivedWithin(), and only then judges bytes and counters. A spy records only what is
// emitted after it is made, so its place before the send matters. The last test puts a second
// server on a socat port and reads it with mbpoll.
Q_DECLARE_METATYPE(FaultOptions)

namespace {

// Station 1, function 03, one register from 0x001E, then the CRC. The reply below carries two data
// bytes holding 1, the address a new module starts with.
const QByteArray kReadStation = QByteArray::fromHex("0103001E0001E40C");
const QByteArray kStationReply = QByteArray::fromHex("01030200017984");

// The client's end of the module's pty, as the tool would open it.
class Client {
public:
    // O_NONBLOCK lets received() stop when the line is empty instead of hanging, and O_NOCTTY
    // keeps the pty from becoming the test's controlling terminal. A failed open leaves fd_
    // negative, which isOpen() reports.
    explicit Client(const QString& path)
        : fd_(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Client() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool isOpen() const { return fd_ >= 0; }
    // As a serial library sets the PC speed on its end of the line.
    bool setSpeed(speed_t speed) {
        // The current settings are read first, so only the two speeds change and the rest of the
        // line setup is written back as it was. The speed is a termios code such as B9600, not a
        // number of bauds.
        termios tio{};
        return tcgetattr(fd_, &tio) == 0 && cfsetispeed(&tio, speed) == 0 &&
               cfsetospeed(&tio, speed) == 0 && tcsetattr(fd_, TCSANOW, &tio) == 0;
    }
    // A short write counts as failure, so a test never goes on with half a request on the line.
    bool send(const QByteArray& bytes) {
        return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // What the line brought within a short wait.
    QByteArray receivedWithin(int ms) {
        QByteArray all;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            // qWait() runs the event loop, whereas a plain sleep would stop events in this thread
            // from being handled.
            QTest::qWait(10);
            all += received();
        }
        return all;
    }
    // Takes what is there now without waiting. The loop ends on a read of 0 or on an error, which
    // on this descriptor includes "no data yet".
    QByteArray received() {
        QByteArray all;
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0) {
            all.append(buf, int(n));
        }
        return all;
    }

private:
    int fd_;
};

// Builds a function 06 frame for station 1, high byte first. WriteRequest(REG_BAUD, 6) gives 01 06
// 00 1F 00 06 plus the CRC. A successful write is echoed unchanged, so tests use the same bytes as
// the expected reply.
QByteArray WriteRequest(uint16_t reg, uint16_t value) {
    QByteArray body = QByteArray::fromHex("0106");
    for (uint16_t word : {reg, value}) {
        body.append(static_cast<char>(word >> 8));
        body.append(static_cast<char>(word & 0xFF));
    }
    return WithCrc(body);
}

// Expects the whole frame with its CRC bytes still at the end, since the full size is passed on.
bool PassesCrc(const QByteArray& frame) {
    return CheckCRC(frame, static_cast<int32_t>(frame.size()));
}

} // namespace

class TestSimServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { sim_.reset(); }
    void repliesArriveShapedByFaults_data();
    void repliesArriveShapedByFaults();
    void droppedReplyNeverReachesTheLine();
    void framesWithoutGapAreOneFrame();
    void noiseBurstsStopWhenTold();
    void gatheringLongerThanAFrameIsNoise_data();
    void gatheringLongerThanAFrameIsNoise();
    void clientAtAnotherSpeedGetsGarbage_data();
    void clientAtAnotherSpeedGetsGarbage();
    void requestAtTheWrongSpeedChangesNothing();
    void moduleSpeedFollowsItsRegistersAfterRestart();
    void servesARealPortAndNoticesItGoing();

private:
    // Replaced in init() and released in cleanup(), which Qt Test also calls after a failed test,
    // so faults, registers and speeds set in one test do not reach the next.
    std::unique_ptr<InProcessModule> sim_;
};

void TestSimServer::init() {
    sim_ = std::make_unique<InProcessModule>();
    QString error;
    // The tests ask for devicePath() right away, so a module that cannot be served fails here with
    // its own error text.
    QVERIFY2(sim_->serve(&error), qPrintable(error));
}

void TestSimServer::repliesArriveShapedByFaults_data() {
    // A column of this type needs the Q_DECLARE_METATYPE at the top.
    QTest::addColumn<FaultOptions>("options");
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("minSpanMs"); // from the first to the last write
    QTest::addColumn<int>("noiseBefore");
    QTest::addColumn<int>("noiseAfter");
    QTest::addColumn<bool>("crcIntact");

    FaultOptions clean;
    QTest::newRow("clean") << clean << 1 << 0 << 0 << 0 << true;
    FaultOptions chunks;
    // The 7-byte reply in pieces of 2 goes out as 2, 2, 2 and 1 bytes: 4 writes with 3 pauses
    // between them, so at least 3 * 40 = 120 ms from first to last.
    chunks.chunkSize = 2;
    chunks.chunkGapMs = 40;
    QTest::newRow("4 chunks 40 ms apart") << chunks << 4 << 120 << 0 << 0 << true;
    FaultOptions corrupt;
    corrupt.crcErrorRate = 1.0;
    QTest::newRow("wrong CRC") << corrupt << 1 << 0 << 0 << 0 << false;
    FaultOptions noisy;
    // The noise shares one write with the reply: 3 + 7 + 5 = 15 bytes.
    noisy.noiseBeforeBytes = 3;
    noisy.noiseAfterBytes = 5;
    QTest::newRow("noise around") << noisy << 1 << 0 << 3 << 5 << true;
}

void TestSimServer::repliesArriveShapedByFaults() {
    QFETCH(FaultOptions, options);
    QFETCH(int, writes);
    QFETCH(int, minSpanMs);
    QFETCH(int, noiseBefore);
    QFETCH(int, noiseAfter);
    QFETCH(bool, crcIntact);
    sim_->server()->setFaultOptions(options);
    Client client(sim_->devicePath());
    QVERIFY(client.isOpen());
    QSignalSpy written(sim_->server(), &SimServer::bytesWritten);
    QElapsedTimer clock;
    clock.start();
    // The spy keeps no times, so a second connection notes when each write happened.
    QVector<qint64> writtenAt;
    connect(sim_->server(), &SimServer::bytesWritten, this,
            [&] { writtenAt.append(clock.elapsed()); });
    QVERIFY(client.send(kReadStation));
    // Once the count is reached it must also hold for 2 * chunkGapMs + 50 ms. That is 130 ms for
    // the chunked row, longer than a pause between pieces, so a fifth piece would be caught.
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), writes, 3000);
    // Nothing further follows.
    QVERIFY(!written.wait(2 * options.chunkGapMs + 50));
    const QByteArray line = client.received();
    QCOMPARE(line.size(), noiseBefore + kStationReply.size() + noiseAfter);
    const QByteArray reply = line.mid(noiseBefore, kStationReply.size());
    // The first five bytes must match in all rows. With them equal, a difference in the next check
    // can only lie in the two CRC bytes.
    QCOMPARE(reply.left(5), kStationReply.left(5));
    QCOMPARE(reply == kStationReply, crcIntact);
    // The pauses are at least what was asked (a busy machine only adds).
    QVERIFY2(writtenAt.last() - writtenAt.first() >= minSpanMs - 2,
             qPrintable(QString::number(writtenAt.last() - writtenAt.first())));
}

void TestSimServer::droppedReplyNeverReachesTheLine() {
    FaultOptions options;
    options.dropRate = 1.0;
    sim_->server()->setFaultOptions(options);
    Client client(sim_->devicePath());
    QSignalSpy dropped(sim_->server(), &SimServer::replyDropped);
    QSignalSpy written(sim_->server(), &SimServer::bytesWritten);
    QVERIFY(client.send(kReadStation));
    QVERIFY(dropped.wait(3000));
    // The signal carries the complete reply that was held back, which shows that the request was
    // understood and only the sending was skipped.
    QCOMPARE(dropped.at(0).at(0).toByteArray(), kStationReply);
    QCOMPARE(written.count(), 0);
    QCOMPARE(client.received(), QByteArray());
}

void TestSimServer::framesWithoutGapAreOneFrame() {
    // Two requests in one write have no gap between them: one 16-byte frame
    // whose CRC is wrong, and a real slave stays silent.
    Client client(sim_->devicePath());
    QSignalSpy frames(sim_->server(), &SimServer::frameReceived);
    QSignalSpy replies(sim_->server(), &SimServer::replyComposed);
    QVERIFY(client.send(kReadStation + kReadStation));
    QVERIFY(frames.wait(3000));
    // Two requests of 8 bytes each, reported as one frame.
    QCOMPARE(frames.at(0).at(0).toByteArray().size(), 16);
    QCOMPARE(replies.count(), 0); // answered (or not) inside the same step

    // After a gap the next request is answered.
    QVERIFY(client.send(kReadStation));
    QVERIFY(replies.wait(3000));
    QCOMPARE(replies.at(0).at(0).toByteArray(), kStationReply);
}

void TestSimServer::noiseBurstsStopWhenTold() {
    FaultOptions options;
    options.noiseBurstIntervalMs = 10;
    options.noiseBurstBytes = 600;
    options.noiseBurstForMs = 150;
    Client client(sim_->devicePath());
    // The spy is in place before the options are set, because setting them is what starts the
    // bursts; no request is sent in this test.
    QSignalSpy written(sim_->server(), &SimServer::bytesWritten);
    sim_->server()->setFaultOptions(options);
    QVERIFY(written.wait(1000));
    // The wait fails, and so passes the check, only after 100 ms without a write, ten times the
    // burst interval. While bursts go on, each wait succeeds and the check is tried again.
    QTRY_VERIFY_WITH_TIMEOUT(!written.wait(100), 3000); // quiet again
    const int bursts = sim_->faults().counts().noiseBursts;
    // 150 ms at 10 ms intervals leaves room for many bursts, but a busy machine delays timers, so
    // only two are required.
    QVERIFY2(bursts >= 2, qPrintable(QString::number(bursts)));
    for (const auto& args : written) {
        QCOMPARE(args.at(0).toByteArray().size(), 600);
    }
    QVERIFY(!client.received().isEmpty());
}

void TestSimServer::gatheringLongerThanAFrameIsNoise_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("noise");
    // The rows sit on both sides of the limit, 256 and 257 bytes, with 3000 as a case far beyond
    // it.
    QTest::newRow("256 bytes: the longest frame") << 256 << false;
    QTest::newRow("257 bytes") << 257 << true;
    QTest::newRow("3000 bytes") << 3000 << true;
}

void TestSimServer::gatheringLongerThanAFrameIsNoise() {
    QFETCH(int, size);
    QFETCH(bool, noise);
    Client client(sim_->devicePath());
    QSignalSpy frames(sim_->server(), &SimServer::frameReceived);
    QSignalSpy dropped(sim_->server(), &SimServer::noiseDropped);
    // A request at the end: with no gap before it, it is part of the gathering.
    QByteArray stream(size - kReadStation.size(), '\x5A');
    stream += kReadStation;
    QVERIFY(client.send(stream));
    // One gathering must end as either a frame or noise, so the sum of both counts is what settles
    // at 1.
    QTRY_COMPARE_WITH_TIMEOUT(frames.count() + dropped.count(), 1, 3000);
    if (noise) {
        QCOMPARE(dropped.at(0).at(0).toULongLong(), quint64(size));
        QCOMPARE(sim_->server()->noiseBytes(), quint64(size));
    } else {
        QCOMPARE(frames.at(0).at(0).toByteArray(), stream);
        QCOMPARE(sim_->server()->noiseBytes(), quint64(0));
    }
    QCOMPARE(client.receivedWithin(100), QByteArray()); // neither is a request of ours

    // The gathering must have been cleared: leftover bytes would join this request and spoil its
    // CRC.
    QVERIFY(client.send(kReadStation));
    QCOMPARE(client.receivedWithin(300), kStationReply);
}

void TestSimServer::clientAtAnotherSpeedGetsGarbage_data() {
    QTest::addColumn<bool>("check");
    QTest::addColumn<int>("moduleBaud");
    // -1 is free as a marker because termios speed codes are not negative.
    QTest::addColumn<int>("clientSpeed"); // a termios code; -1: the client sets none
    QTest::addColumn<bool>("garbled");

    QTest::newRow("client sets no speed") << true << 9600 << -1 << false;
    QTest::newRow("both at 9600") << true << 9600 << int(B9600) << false;
    QTest::newRow("client at 300 (the window's first entry)") << true << 9600 << int(B300) << true;
    QTest::newRow("client at 19200") << true << 9600 << int(B19200) << true;
    QTest::newRow("both at 19200") << true << 19200 << int(B19200) << false;
    QTest::newRow("module at 19200, client at 9600") << true << 19200 << int(B9600) << true;
    // The same mismatch as the row at 300 above, but with the check off the speeds are not
    // compared.
    QTest::newRow("check off, client at 300") << false << 9600 << int(B300) << false;
}

void TestSimServer::clientAtAnotherSpeedGetsGarbage() {
    QFETCH(bool, check);
    QFETCH(int, moduleBaud);
    QFETCH(int, clientSpeed);
    QFETCH(bool, garbled);
    sim_->server()->setLineSpeedCheck(check);
    sim_->server()->start(moduleBaud);
    Client client(sim_->devicePath());
    QVERIFY(client.isOpen());
    if (clientSpeed >= 0) {
        QVERIFY(client.setSpeed(static_cast<speed_t>(clientSpeed)));
    }
    QSignalSpy mismatches(sim_->server(), &SimServer::speedMismatch);
    QVERIFY(client.send(kReadStation));
    const QByteArray line = client.receivedWithin(300);
    // Garbling changes the bytes but keeps their number, so a client still sees 7 bytes and has to
    // find the damage by the CRC.
    QCOMPARE(line.size(), kStationReply.size());
    QCOMPARE(line == kStationReply, !garbled);
    QCOMPARE(PassesCrc(line), !garbled);
    QCOMPARE(mismatches.count(), garbled ? 1 : 0);
}

void TestSimServer::requestAtTheWrongSpeedChangesNothing() {
    sim_->server()->setLineSpeedCheck(true);
    Client client(sim_->devicePath());
    const QByteArray request = WriteRequest(REG_STATION_ADDR, 5);
    QVERIFY(client.setSpeed(B300));
    QVERIFY(client.send(request));
    const QByteArray garbage = client.receivedWithin(300);
    QCOMPARE(garbage.size(), request.size()); // the echo, garbled
    QVERIFY(!PassesCrc(garbage));
    // A garbled request must not reach the registers, even though something the length of an echo
    // came back.
    QCOMPARE(sim_->module().stationAddress(), uint8_t(1));

    QVERIFY(client.setSpeed(B9600));
    // The same bytes at the matching speed are carried out. The echo still begins with station 1,
    // and the new address counts from the next request on.
    QVERIFY(client.send(request));
    QCOMPARE(client.receivedWithin(300), request);
    QCOMPARE(sim_->module().stationAddress(), uint8_t(5));
}

void TestSimServer::moduleSpeedFollowsItsRegistersAfterRestart() {
    sim_->server()->setLineSpeedCheck(true);
    Client client(sim_->devicePath());
    QVERIFY(client.setSpeed(B9600));
    // Code 6 stands for 19200, as the moduleBaud() check below shows.
    const QByteArray baud19200 = WriteRequest(REG_BAUD, 6);
    const QByteArray restart = WriteRequest(REG_RESTART, RESTART_CODE);
    QVERIFY(client.send(baud19200));
    // This echo still arrives intact at 9600: the new code is stored, but the line speed changes
    // only with the restart.
    QCOMPARE(client.receivedWithin(200), baud19200);
    QSignalSpy restarted(sim_->server(), &SimServer::restartFinished);
    QVERIFY(client.send(restart));
    QCOMPARE(client.receivedWithin(200), restart);
    // wait() needs a signal that comes after this point, so the 200 ms spent on the echo must stay
    // shorter than the server's restart.
    QVERIFY(restarted.wait(3000));
    // The server's restart runs in real time, but the module counts its silence on manual ticks.
    // Without this step it would stay silent and the reads below would get no answer.
    sim_->ticks().advance(sim_->module().restartSilenceMs()); // the module's clock, too
    QCOMPARE(sim_->server()->moduleBaud(), 19200);

    // The PC still at 9600 now hears garbage, until it follows the module.
    QVERIFY(client.send(kReadStation));
    const QByteArray garbage = client.receivedWithin(300);
    QCOMPARE(garbage.size(), kStationReply.size());
    QVERIFY(!PassesCrc(garbage));
    QVERIFY(client.setSpeed(B19200));
    QVERIFY(client.send(kReadStation));
    QCOMPARE(client.receivedWithin(300), kStationReply);
}

void TestSimServer::servesARealPortAndNoticesItGoing() {
    if (!HaveProgram("socat") || !HaveProgram("mbpoll")) {
        QSKIP("socat or mbpoll is not installed");
    }
    // A pair of connected ports, as a null-modem cable between two adapters.
    QProcess socat;
    // With -d -d socat names the two ptys on its error output, the only place the test can learn
    // their paths.
    socat.start("socat", {"-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"});
    QVERIFY(socat.waitForStarted(5000));
    QSignalSpy said(&socat, &QProcess::readyReadStandardError);
    QString text;
    QStringList ends;
    static const QRegularExpression pty(QStringLiteral("PTY is (\\S+)"));
    while (ends.size() < 2) {
        QVERIFY(said.wait(5000));
        // The notices may arrive in several reads, so the text is collected and searched from the
        // start each time; clearing the list keeps a path from being counted twice.
        text += QString::fromLocal8Bit(socat.readAllStandardError());
        ends.clear();
        for (auto it = pty.globalMatch(text); it.hasNext();) {
            ends << it.next().captured(1);
        }
    }

    // Declared before the server that uses it, so it is destroyed after it.
    DeviceEndpoint port;
    QString error;
    QVERIFY2(port.open(ends[0], LineSettings{}, &error), qPrintable(error));
    SimServer server(port, sim_->module(), sim_->faults());
    server.start(9600);
    // mbpoll counts references from 1, so 34 is register 33, or 0x21, the ID register holding
    // 0x1234.
    const MbpollResult r = RunMbpoll(ends[1], {"-t", "4", "-r", "34"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    QCOMPARE(r.values.value(34), qint64(0x1234));

    // The end of socat takes both ptys away, and the server must report that by signal rather than
    // go on waiting for requests.
    QSignalSpy lost(&server, &SimServer::lineLost);
    socat.terminate();
    QVERIFY(socat.waitForFinished(5000));
    QVERIFY(lost.wait(3000));
}

QTEST_GUILESS_MAIN(TestSimServer)
#include "tst_simserver.moc"
