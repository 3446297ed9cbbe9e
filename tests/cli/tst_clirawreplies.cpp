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
    // delayMs: a pause between the request and the reply (a late one).
    void answerWith(const QByteArray& reply, int delayMs = 0) {
        stop();
        stopping_ = false;
        received_.clear();
        thread_ = std::thread([this, reply, delayMs] {
            const QByteArray request = readRequest();
            received_ = request;
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            if (!reply.isEmpty() && request.size() >= 8) [[maybe_unused]]
                const ssize_t w = ::write(fd_, reply.constData(), reply.size());
        });
    }
    // Bytes on the line now, unasked (another sender, or a reply still on its way).
    void inject(const QByteArray& bytes) {
        [[maybe_unused]] const ssize_t w = ::write(fd_, bytes.constData(), bytes.size());
    }
    // A byte every few milliseconds for a while, then the next request answered.
    void chatterFor(int ms, const QByteArray& reply) {
        stop();
        stopping_ = false;
        received_.clear();
        thread_ = std::thread([this, ms, reply] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!stopping_ && std::chrono::steady_clock::now() < end) {
                inject(QByteArray(1, '\x55'));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            const QByteArray request = readRequest();
            received_ = request;
            if (!reply.isEmpty() && request.size() >= 8)
                inject(reply);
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
    // The next request (8 bytes), or what came of it before stop().
    QByteArray readRequest() {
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
        return request;
    }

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
    void init();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void lateReplyIsNotTakenForTheNext();
    void replyAfterTheTimeOutIsDropped();
    void strayBytesBeforeTheRequestAreDropped();
    void busyLineSendsNothing();
    void crcErrorsInARowAreGarbled();
    void timeOutCountsTheLineTime();

private:
    // The master anew at these settings (the old one's lock released first).
    bool reopen(int baud, int timeoutMs);
    MasterResult<QVector<uint16_t>> readAnswered(int station, const QByteArray& reply);
    SocatPtyPair socat_;
    Responder responder_;
    std::unique_ptr<LibmodbusMaster> master_;
};

void TestCliRawReplies::initTestCase() {
    if (!SocatPtyPair::available())
        QSKIP("socat is not installed");
    QVERIFY(socat_.start());
    QVERIFY(responder_.open(socat_.end(0)));
    QVERIFY(reopen(9600, 200));
}

void TestCliRawReplies::cleanupTestCase() {
    master_.reset();
    responder_.close();
    socat_.stop();
}

void TestCliRawReplies::init() {
    // A sound reply between the rows: each row's CRC errors are its own.
    responder_.answerWith(withCrc("0103020000"));
    master_->setStation(1);
    master_->readRegisters(0x0021, 1);
    responder_.stop();
}

bool TestCliRawReplies::reopen(int baud, int timeoutMs) {
    master_.reset();
    LineConfig line;
    line.device = socat_.end(1);
    line.baud = baud;
    line.timeoutMs = timeoutMs;
    OpenFailure failure;
    master_ = LibmodbusMaster::open(line, &failure);
    if (!master_)
        qWarning("%s", qPrintable(failure.message));
    return master_ != nullptr;
}

MasterResult<QVector<uint16_t>> TestCliRawReplies::readAnswered(int station,
                                                                const QByteArray& reply) {
    master_->setStation(station);
    responder_.answerWith(reply);
    const auto r = master_->readRegisters(0x0021, 1);
    responder_.stop();
    return r;
}

void TestCliRawReplies::reads_data() {
    QTest::addColumn<int>("station");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("request"); // the frame expected on the line
    QTest::addColumn<MasterError::Kind>("kind");
    QTest::addColumn<int>("value");       // the register read, or the exception code
    QTest::addColumn<QString>("message"); // in the failure's description
    QTest::addColumn<int>("answeredBy");  // for a sound reply

    const QByteArray readAt250 = withCrc("FA0300210001");
    const QByteArray readAt1 = withCrc("010300210001");
    const QByteArray readAt0 = withCrc("000300210001");
    QTest::newRow("250: value") << 250 << withCrc("FA03020007") << readAt250 << MasterError::None
                                << 7 << "" << 250;
    QTest::newRow("250: exception")
        << 250 << withCrc("FA8302") << readAt250 << MasterError::Exception << 2
        << "exception 02 (illegal data address) 非法数据地址" << 250;
    QTest::newRow("250: wrong CRC") << 250 << QByteArray::fromHex("FA0302000700FF") << readAt250
                                    << MasterError::CrcError << 0 << "CRC error" << -1;
    QTest::newRow("250: another station's reply")
        << 250 << withCrc("FB03020007") << readAt250 << MasterError::BadReply << 0
        << "reply does not fit: from station 251" << -1;
    QTest::newRow("250: wrong byte count")
        << 250 << withCrc("FA030400070008") << readAt250 << MasterError::BadReply << 0
        << "reply does not fit" << -1;
    QTest::newRow("250: silent") << 250 << QByteArray() << readAt250 << MasterError::NoReply << 0
                                 << "no reply within 200 ms" << -1;
    // Station 0: libmodbus would take it for a broadcast and wait for nothing.
    QTest::newRow("0: value") << 0 << withCrc("0003021234") << readAt0 << MasterError::None
                              << 0x1234 << "" << 0;
    // A module answers a request to 0 from its own address.
    QTest::newRow("0: answered by station 7")
        << 0 << withCrc("0703021234") << readAt0 << MasterError::None << 0x1234 << "" << 7;
    QTest::newRow("1: value") << 1 << withCrc("0103021234") << readAt1 << MasterError::None
                              << 0x1234 << "" << 1;
    QTest::newRow("1: exception 03")
        << 1 << withCrc("018303") << readAt1 << MasterError::Exception << 3 << "exception 03" << 1;
    // One kind of reply, one verdict, whichever way the request went out.
    for (int station : {1, 0, 250}) {
        const QByteArray at = QByteArray::number(station, 16).rightJustified(2, '0');
        QTest::addRow("%d: exception 7F", station)
            << station << withCrc(at + "837F") << withCrc(at + "0300210001")
            << MasterError::Exception << 0x7F << "exception 7f 未知异常" << station;
    }
    QTest::newRow("1: wrong CRC") << 1 << QByteArray::fromHex("010302123400FF") << readAt1
                                  << MasterError::CrcError << 0 << "CRC error: 01 03 02 12 34 00 FF"
                                  << -1;
    QTest::newRow("1: a 3-byte fragment")
        << 1 << QByteArray::fromHex("010302") << readAt1 << MasterError::Incomplete << 0
        << "incomplete reply: 3 of 7 bytes" << -1;
    QTest::newRow("1: another function")
        << 1 << withCrc("0104021234") << readAt1 << MasterError::BadReply << 0
        << "reply does not fit: function 04 in reply to function 03" << -1;
    // libmodbus's own test would call it "not from requested slave"; its CRC tells first.
    QTest::newRow("1: garbage, as at another line speed")
        << 1 << QByteArray::fromHex("F3E91C00FE") << readAt1 << MasterError::CrcError << 0
        << "CRC error" << -1;
    // A byte count that does not fit is no length to wait for: at another
    // line speed it is any byte.
    QTest::newRow("1: garbage with a function byte 03")
        << 1 << QByteArray::fromHex("0103F01234567890") << readAt1 << MasterError::CrcError << 0
        << "CRC error: 01 03 F0 12 34 56 78 90" << -1;
}

void TestCliRawReplies::reads() {
    QFETCH(int, station);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, request);
    QFETCH(MasterError::Kind, kind);
    QFETCH(int, value);
    QFETCH(QString, message);
    QFETCH(int, answeredBy);
    master_->setStation(station);
    responder_.answerWith(reply);
    const auto r = master_->readRegisters(0x0021, 1);
    QCOMPARE(responder_.received(), request);
    QCOMPARE(r.error.kind, kind);
    if (kind == MasterError::None)
        QCOMPARE(int(r.value.value(0)), value);
    if (kind == MasterError::Exception)
        QCOMPARE(int(r.error.exceptionCode), value);
    QVERIFY2(r.error.describe(200).contains(message), qPrintable(r.error.describe(200)));
    if (answeredBy >= 0)
        QCOMPARE(master_->answeredBy(), answeredBy);
}

void TestCliRawReplies::writes_data() {
    QTest::addColumn<int>("station");
    QTest::addColumn<QByteArray>("request"); // without the CRC
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<MasterError::Kind>("kind");
    QTest::newRow("0: echo") << 0 << QByteArray("000602F8000A") << withCrc("000602F8000A")
                             << MasterError::None;
    QTest::newRow("0: echo of another value")
        << 0 << QByteArray("000602F8000A") << withCrc("000602F8000B") << MasterError::BadReply;
    QTest::newRow("254: exception")
        << 254 << QByteArray("FE0602F8000A") << withCrc("FE8602") << MasterError::Exception;
    QTest::newRow("1: echo") << 1 << QByteArray("010602F8000A") << withCrc("010602F8000A")
                             << MasterError::None;
    QTest::newRow("1: echo from station 2")
        << 1 << QByteArray("010602F8000A") << withCrc("020602F8000A") << MasterError::BadReply;
    // A module at 7 given address 9 through station 0 answers from 7 or from 9.
    QTest::newRow("0: new address 9, echo from 7")
        << 0 << QByteArray("0006001E0009") << withCrc("0706001E0009") << MasterError::None;
    QTest::newRow("0: new address 9, echo from 9")
        << 0 << QByteArray("0006001E0009") << withCrc("0906001E0009") << MasterError::None;
    QTest::newRow("7: new address 9, echo from 9")
        << 7 << QByteArray("0706001E0009") << withCrc("0906001E0009") << MasterError::None;
    QTest::newRow("7: new address 9, echo from 8")
        << 7 << QByteArray("0706001E0009") << withCrc("0806001E0009") << MasterError::BadReply;
}

void TestCliRawReplies::writes() {
    QFETCH(int, station);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(MasterError::Kind, kind);
    master_->setStation(station);
    responder_.answerWith(reply);
    const QByteArray pdu = QByteArray::fromHex(request);
    const uint16_t reg = uint16_t(uint8_t(pdu[2]) << 8 | uint8_t(pdu[3]));
    const uint16_t value = uint16_t(uint8_t(pdu[4]) << 8 | uint8_t(pdu[5]));
    const MasterError e = master_->writeRegister(reg, value);
    QCOMPARE(responder_.received().toHex(), withCrc(request).toHex());
    QCOMPARE(e.kind, kind);
}

void TestCliRawReplies::lateReplyIsNotTakenForTheNext() {
    master_->setStation(1);
    // The first request times out; its reply comes after that, before the second.
    responder_.answerWith(QByteArray());
    QCOMPARE(master_->readRegisters(0x0021, 1).error.kind, MasterError::NoReply);
    responder_.stop();
    // Two replies to the second: either may be the first request's late one,
    // so neither value is taken.
    responder_.answerWith(withCrc("0103020001") + withCrc("0103020002"));
    const auto late = master_->readRegisters(0x0021, 1);
    responder_.stop();
    QCOMPARE(late.error.kind, MasterError::BadReply);
    QVERIFY(late.value.isEmpty());
    // Nothing of that burst is taken by the next request.
    QTest::qWait(50);
    responder_.answerWith(withCrc("0103020003"));
    const auto next = master_->readRegisters(0x0021, 1);
    QCOMPARE(next.error.kind, MasterError::None);
    QCOMPARE(next.value.value(0), uint16_t(3));
}

void TestCliRawReplies::replyAfterTheTimeOutIsDropped() {
    // read id times out (500 ms), its FFFF comes 100 ms later; read address
    // must get its own reply, not 255 from the late one. The master listens
    // on for another 500 ms: room for a slow responder thread on a loaded machine.
    QVERIFY(reopen(9600, 500));
    master_->setStation(1);
    responder_.answerWith(withCrc("010302FFFF"), 600);
    const auto timedOut = master_->readRegisters(0x0021, 1);
    responder_.stop();
    QCOMPARE(timedOut.error.kind, MasterError::NoReply);
    QVERIFY2(timedOut.error.describe(500).contains(QStringLiteral("7 bytes came after it")),
             qPrintable(timedOut.error.describe(500)));
    const auto address = readAnswered(1, withCrc("0103020007"));
    QVERIFY(reopen(9600, 200));
    QCOMPARE(address.error.kind, MasterError::None);
    QCOMPARE(address.value.value(0), uint16_t(7));
}

void TestCliRawReplies::strayBytesBeforeTheRequestAreDropped() {
    master_->setStation(1);
    responder_.inject(withCrc("010302FFFF"));
    QTest::qWait(30);
    responder_.answerWith(withCrc("0103020007"));
    const auto r = master_->readRegisters(0x0021, 1);
    QCOMPARE(responder_.received(), withCrc("010300210001"));
    QCOMPARE(r.error.kind, MasterError::None);
    QCOMPARE(r.value.value(0), uint16_t(7));
}

void TestCliRawReplies::busyLineSendsNothing() {
    // At 300 bit/s the silent interval is 117 ms: far more than the chatter's
    // gaps, even on a loaded machine.
    QVERIFY(reopen(300, 200));
    // Chatter well past the 200 ms the master waits for a quiet line.
    responder_.chatterFor(1500, withCrc("0103020007"));
    QTest::qWait(20);
    const auto r = master_->readRegisters(0x0021, 1);
    QCOMPARE(r.error.kind, MasterError::LineBusy);
    QVERIFY2(r.error.describe(200).contains(QStringLiteral("the line is busy")),
             qPrintable(r.error.describe(200)));
    // Once it is quiet, the request goes out and is answered.
    QTest::qWait(1800);
    const auto after = master_->readRegisters(0x0021, 1);
    QCOMPARE(responder_.received(), withCrc("010300210001"));
    QCOMPARE(after.value.value(0), uint16_t(7));
    QVERIFY(reopen(9600, 200));
}

void TestCliRawReplies::crcErrorsInARowAreGarbled() {
    const QByteArray damaged = QByteArray::fromHex("010302123400FF");
    QCOMPARE(readAnswered(1, damaged).error.kind, MasterError::CrcError);
    const auto again = readAnswered(1, damaged);
    QCOMPARE(again.error.kind, MasterError::Garbled);
    QVERIFY2(again.error.describe(200).contains(
                 QStringLiteral("garbled reply: check the baud rate and parity")),
             qPrintable(again.error.describe(200)));
    // A sound reply ends the run of them.
    QCOMPARE(readAnswered(1, withCrc("0103020001")).error.kind, MasterError::None);
    QCOMPARE(readAnswered(1, damaged).error.kind, MasterError::CrcError);
}

void TestCliRawReplies::timeOutCountsTheLineTime() {
    // 8 request bytes and the 17 of a six-register reply, 10 bits each.
    LineConfig line;
    line.baud = 300;
    QCOMPARE(LibmodbusMaster::lineTimeUs(line, RegisterRequest::read(1, 0x28, 6)),
             int64_t{(8 + 17) * 10 * 1000000 / 300});
    line.parity = 'E';
    line.stopBits = 2;
    line.baud = 9600;
    QCOMPARE(LibmodbusMaster::lineTimeUs(line, RegisterRequest::write(1, 0x1E, 9)),
             int64_t{(8 + 8) * 12 * 1000000 / 9600});
}

QTEST_GUILESS_MAIN(TestCliRawReplies)
#include "tst_clirawreplies.moc"
