// The RTU master's reply handling against canned replies: a responder on one
// end of a socat pseudo-terminal pair answers each request with bytes set
// here, so replies no module would send (another station's, a wrong CRC, an
// echo that differs) can be put on the line. Both ways a request goes out are
// covered: libmodbus's own (stations 1..247) and the raw frames for station 0
// and 248..254.

#include "FrameCodec.h"
#include "LibmodbusMaster.h"
#include "SocatPtyPair.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray withCrc(const QByteArray& hex) {
    QByteArray frame = QByteArray::fromHex(hex);
    uint8_t lo = 0;
    uint8_t hi = 0;
    GetCRC(frame, static_cast<int16_t>(frame.size()), lo, hi);
    return frame + char(lo) + char(hi);
}

// Answers the next request (8 bytes) with the given reply, or not at all.
class Responder {
public:
    ~Responder() { stop(); }
    bool open(const QString& device) {
        fd_ = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (fd_ < 0)
            return false;
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
        return true;
    }
    void answerWith(const QByteArray& reply) {
        stop();
        stopping_ = false;
        received_.clear();
        thread_ = std::thread([this, reply] {
            QByteArray request;
            while (!stopping_ && request.size() < 8) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    char buf[64];
                    const ssize_t n = ::read(fd_, buf, sizeof buf);
                    if (n > 0)
                        request.append(buf, n);
                }
            }
            received_ = request;
            if (!reply.isEmpty() && request.size() >= 8) [[maybe_unused]]
                const ssize_t w = ::write(fd_, reply.constData(), reply.size());
        });
    }
    QByteArray received() {
        stop();
        return received_;
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    void close() {
        stop();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    QByteArray received_;
};

} // namespace

Q_DECLARE_METATYPE(MasterError::Kind)

class TestCliRawReplies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void lateReplyIsNotTakenForTheNext();

private:
    SocatPtyPair socat_;
    Responder responder_;
    std::unique_ptr<LibmodbusMaster> master_;
};

void TestCliRawReplies::initTestCase() {
    if (!SocatPtyPair::available())
        QSKIP("socat is not installed");
    QVERIFY(socat_.start());
    QVERIFY(responder_.open(socat_.end(0)));
    LineConfig line;
    line.device = socat_.end(1);
    line.timeoutMs = 200;
    OpenFailure failure;
    master_ = LibmodbusMaster::open(line, &failure);
    QVERIFY2(master_, qPrintable(failure.message));
}

void TestCliRawReplies::cleanupTestCase() {
    master_.reset();
    responder_.close();
    socat_.stop();
}

void TestCliRawReplies::reads_data() {
    QTest::addColumn<int>("station");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("request"); // the frame expected on the line
    QTest::addColumn<MasterError::Kind>("kind");
    QTest::addColumn<int>("value"); // the register read, or the exception code

    const QByteArray readAt250 = withCrc("FA0300210001");
    QTest::newRow("250: value") << 250 << withCrc("FA03020007") << readAt250 << MasterError::None
                                << 7;
    QTest::newRow("250: exception")
        << 250 << withCrc("FA8302") << readAt250 << MasterError::Exception << 2;
    QTest::newRow("250: wrong CRC")
        << 250 << QByteArray::fromHex("FA0302000700FF") << readAt250 << MasterError::NoReply << 0;
    QTest::newRow("250: another station's reply")
        << 250 << withCrc("FB03020007") << readAt250 << MasterError::BadReply << 0;
    QTest::newRow("250: wrong byte count")
        << 250 << withCrc("FA030400070008") << readAt250 << MasterError::BadReply << 0;
    QTest::newRow("250: silent") << 250 << QByteArray() << readAt250 << MasterError::NoReply << 0;
    // Station 0: libmodbus would take it for a broadcast and wait for nothing.
    QTest::newRow("0: value") << 0 << withCrc("0003021234") << withCrc("000300210001")
                              << MasterError::None << 0x1234;
    QTest::newRow("1: value") << 1 << withCrc("0103021234") << withCrc("010300210001")
                              << MasterError::None << 0x1234;
    QTest::newRow("1: exception 03")
        << 1 << withCrc("018303") << withCrc("010300210001") << MasterError::Exception << 3;
    QTest::newRow("1: wrong CRC") << 1 << QByteArray::fromHex("010302123400FF")
                                  << withCrc("010300210001") << MasterError::NoReply << 0;
}

void TestCliRawReplies::reads() {
    QFETCH(int, station);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, request);
    QFETCH(MasterError::Kind, kind);
    QFETCH(int, value);
    master_->setStation(station);
    responder_.answerWith(reply);
    const auto r = master_->readRegisters(0x0021, 1);
    QCOMPARE(responder_.received(), request);
    QCOMPARE(r.error.kind, kind);
    if (kind == MasterError::None)
        QCOMPARE(int(r.value.value(0)), value);
    if (kind == MasterError::Exception)
        QCOMPARE(int(r.error.exceptionCode), value);
}

void TestCliRawReplies::writes_data() {
    QTest::addColumn<int>("station");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<MasterError::Kind>("kind");
    QTest::newRow("0: echo") << 0 << withCrc("000602F8000A") << MasterError::None;
    QTest::newRow("0: echo of another value")
        << 0 << withCrc("000602F8000B") << MasterError::BadReply;
    QTest::newRow("254: exception") << 254 << withCrc("FE8602") << MasterError::Exception;
    QTest::newRow("1: echo") << 1 << withCrc("010602F8000A") << MasterError::None;
}

void TestCliRawReplies::writes() {
    QFETCH(int, station);
    QFETCH(QByteArray, reply);
    QFETCH(MasterError::Kind, kind);
    master_->setStation(station);
    responder_.answerWith(reply);
    const MasterError e = master_->writeRegister(0x02F8, 10);
    QCOMPARE(
        responder_.received().toHex(),
        withCrc(QByteArray::number(station, 16).rightJustified(2, '0') + "0602F8000A").toHex());
    QCOMPARE(e.kind, kind);
}

void TestCliRawReplies::lateReplyIsNotTakenForTheNext() {
    master_->setStation(1);
    // The first request times out; its reply comes after that, before the second.
    responder_.answerWith(QByteArray());
    QCOMPARE(master_->readRegisters(0x0021, 1).error.kind, MasterError::NoReply);
    responder_.stop();
    responder_.answerWith(withCrc("0103020001") + withCrc("0103020002"));
    const auto late = master_->readRegisters(0x0021, 1);
    responder_.stop();
    QCOMPARE(late.value.value(0), uint16_t(1));
    // The second reply of that burst stands on the line when the next request goes out.
    QTest::qWait(50);
    responder_.answerWith(withCrc("0103020003"));
    const auto next = master_->readRegisters(0x0021, 1);
    QCOMPARE(next.error.kind, MasterError::None);
    QCOMPARE(next.value.value(0), uint16_t(3));
}

QTEST_GUILESS_MAIN(TestCliRawReplies)
#include "tst_clirawreplies.moc"
