// The line server: frames cut at the quiet gap, replies shaped by the fault
// options as they arrive on the line, and a real port served with --device.

#include "SimTestSupport.h"

#include <QElapsedTimer>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(FaultOptions)

namespace {

const QByteArray kReadStation = QByteArray::fromHex("0103001E0001E40C");
const QByteArray kStationReply = QByteArray::fromHex("01030200017984");

// The client's end of the module's pty, as the tool would open it.
class Client {
public:
    explicit Client(const QString& path)
        : fd_(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Client() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool isOpen() const { return fd_ >= 0; }
    bool send(const QByteArray& bytes) {
        return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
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
    void servesARealPortAndNoticesItGoing();

private:
    std::unique_ptr<InProcessSim> sim_;
};

void TestSimServer::init() {
    sim_ = std::make_unique<InProcessSim>();
    QString error;
    QVERIFY2(sim_->start(&error), qPrintable(error));
}

void TestSimServer::repliesArriveShapedByFaults_data() {
    QTest::addColumn<FaultOptions>("options");
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("minSpanMs"); // from the first to the last write
    QTest::addColumn<int>("noiseBefore");
    QTest::addColumn<int>("noiseAfter");
    QTest::addColumn<bool>("crcIntact");

    FaultOptions clean;
    QTest::newRow("clean") << clean << 1 << 0 << 0 << 0 << true;
    FaultOptions chunks;
    chunks.chunkSize = 2;
    chunks.chunkGapMs = 40;
    QTest::newRow("4 chunks 40 ms apart") << chunks << 4 << 120 << 0 << 0 << true;
    FaultOptions corrupt;
    corrupt.crcErrorRate = 1.0;
    QTest::newRow("wrong CRC") << corrupt << 1 << 0 << 0 << 0 << false;
    FaultOptions noisy;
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
    sim_->server->setFaultOptions(options);
    Client client(sim_->pty.devicePath());
    QVERIFY(client.isOpen());
    QSignalSpy written(sim_->server.get(), &SimServer::bytesWritten);
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> writtenAt;
    connect(sim_->server.get(), &SimServer::bytesWritten, this,
            [&] { writtenAt.append(clock.elapsed()); });
    QVERIFY(client.send(kReadStation));
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), writes, 3000);
    // Nothing further follows.
    QVERIFY(!written.wait(2 * options.chunkGapMs + 50));
    const QByteArray line = client.received();
    QCOMPARE(line.size(), noiseBefore + kStationReply.size() + noiseAfter);
    const QByteArray reply = line.mid(noiseBefore, kStationReply.size());
    QCOMPARE(reply.left(5), kStationReply.left(5));
    QCOMPARE(reply == kStationReply, crcIntact);
    // The pauses are at least what was asked (a busy machine only adds).
    QVERIFY2(writtenAt.last() - writtenAt.first() >= minSpanMs - 2,
             qPrintable(QString::number(writtenAt.last() - writtenAt.first())));
}

void TestSimServer::droppedReplyNeverReachesTheLine() {
    FaultOptions options;
    options.dropRate = 1.0;
    sim_->server->setFaultOptions(options);
    Client client(sim_->pty.devicePath());
    QSignalSpy dropped(sim_->server.get(), &SimServer::replyDropped);
    QSignalSpy written(sim_->server.get(), &SimServer::bytesWritten);
    QVERIFY(client.send(kReadStation));
    QVERIFY(dropped.wait(3000));
    QCOMPARE(dropped.at(0).at(0).toByteArray(), kStationReply);
    QCOMPARE(written.count(), 0);
    QCOMPARE(client.received(), QByteArray());
}

void TestSimServer::framesWithoutGapAreOneFrame() {
    // Two requests in one write have no gap between them: one 16-byte frame
    // whose CRC is wrong, and a real slave stays silent.
    Client client(sim_->pty.devicePath());
    QSignalSpy frames(sim_->server.get(), &SimServer::frameReceived);
    QSignalSpy replies(sim_->server.get(), &SimServer::replyComposed);
    QVERIFY(client.send(kReadStation + kReadStation));
    QVERIFY(frames.wait(3000));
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
    Client client(sim_->pty.devicePath());
    QSignalSpy written(sim_->server.get(), &SimServer::bytesWritten);
    sim_->server->setFaultOptions(options);
    QVERIFY(written.wait(1000));
    QTRY_VERIFY_WITH_TIMEOUT(!written.wait(100), 3000); // quiet again
    const int bursts = sim_->faults.counts().noiseBursts;
    QVERIFY2(bursts >= 2, qPrintable(QString::number(bursts)));
    for (const auto& args : written) {
        QCOMPARE(args.at(0).toByteArray().size(), 600);
    }
    QVERIFY(!client.received().isEmpty());
}

void TestSimServer::servesARealPortAndNoticesItGoing() {
    if (!HaveProgram("socat") || !HaveProgram("mbpoll")) {
        QSKIP("socat or mbpoll is not installed");
    }
    // A pair of connected ports, as a null-modem cable between two adapters.
    QProcess socat;
    socat.start("socat", {"-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"});
    QVERIFY(socat.waitForStarted(5000));
    QSignalSpy said(&socat, &QProcess::readyReadStandardError);
    QString text;
    QStringList ends;
    static const QRegularExpression pty(QStringLiteral("PTY is (\\S+)"));
    while (ends.size() < 2) {
        QVERIFY(said.wait(5000));
        text += QString::fromLocal8Bit(socat.readAllStandardError());
        ends.clear();
        for (auto it = pty.globalMatch(text); it.hasNext();) {
            ends << it.next().captured(1);
        }
    }

    DeviceEndpoint port;
    QString error;
    QVERIFY2(port.open(ends[0], LineSettings{}, &error), qPrintable(error));
    SimServer server(port, sim_->module, sim_->faults);
    server.start(9600);
    const MbpollResult r = RunMbpoll(ends[1], {"-t", "4", "-r", "34"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    QCOMPARE(r.values.value(34), qint64(0x1234));

    QSignalSpy lost(&server, &SimServer::lineLost);
    socat.terminate();
    QVERIFY(socat.waitForFinished(5000));
    QVERIFY(lost.wait(3000));
}

QTEST_GUILESS_MAIN(TestSimServer)
#include "tst_simserver.moc"
