// Where the bytes gathered for a request stand: the replies are Part 2.3's
// examples and libmodbus's frames of the same requests (their CRCs worked out
// apart from the tool, by the CRC-16/MODBUS definition).

#include "Registers.h"
#include "ReplyGathering.h"
#include "Requests.h"

#include <QtTest>

// Lets the enum travel through QVariant as a column of the test table.
Q_DECLARE_METATYPE(Gathering)

class TestReplyGathering : public QObject {
    Q_OBJECT

private slots:
    void state_data();
    void state();
    void otherStation_data();
    void otherStation();
};

namespace {

// The count of registers fixes the length of the reply: a count byte of twice the registers and
// that much data, in 3 + 2n + 2 bytes. One register makes 7 bytes, six make 17.
ReplyExpectation Read(uint16_t registers) {
    return ReplyExpectation{rkDeviceId, 0x03, registers, false};
}

} // namespace

// Prefix means that the bytes can still grow into the expected reply, Complete that they are it,
// CRC included, and Impossible that no further byte can help.
void TestReplyGathering::state_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("station");
    QTest::addColumn<ReplyExpectation>("expects");
    QTest::addColumn<Gathering>("state");
    const ReplyExpectation id = Read(1);
    const ReplyExpectation all = Read(6);
    const ReplyExpectation write{0, 0x06, 0, false};
    QTest::newRow("nothing") << QByteArray() << 1 << id << Gathering::Nothing;
    QTest::newRow("the station byte") << QByteArray::fromHex("01") << 1 << id << Gathering::Prefix;
    QTest::newRow("up to the count") << QByteArray::fromHex("010302") << 1 << id << Gathering::Prefix;
    QTest::newRow("all but the CRC's last byte")
        << QByteArray::fromHex("0103021234B5") << 1 << id << Gathering::Prefix;
    QTest::newRow("whole") << QByteArray::fromHex("0103021234B533") << 1 << id
                           << Gathering::Complete;
    // Seven bytes are the full length, so a wrong CRC cannot be mended by waiting for more.
    QTest::newRow("whole, wrong CRC")
        << QByteArray::fromHex("0103021234B534") << 1 << id << Gathering::Impossible;
    QTest::newRow("a byte beyond")
        << QByteArray::fromHex("0103021234B53300") << 1 << id << Gathering::Impossible;
    // Decided by the first byte alone, since station 3 was asked; with station 0 in the next row
    // any station's reply is accepted.
    QTest::newRow("another station") << QByteArray::fromHex("04") << 3 << id
                                     << Gathering::Impossible;
    QTest::newRow("any station for 0")
        << QByteArray::fromHex("0103021234B533") << 0 << id << Gathering::Complete;
    QTest::newRow("another function") << QByteArray::fromHex("0104") << 1 << id
                                      << Gathering::Impossible;
    // 0C announces 12 data bytes where one register takes 2, so the reply is refused at its third
    // byte.
    QTest::newRow("another count") << QByteArray::fromHex("01030C") << 1 << id
                                   << Gathering::Impossible;
    QTest::newRow("the start of read all")
        << QByteArray::fromHex("01030C00FA00FBFFFB") << 1 << all << Gathering::Prefix;
    QTest::newRow("read all, whole")
        << QByteArray::fromHex("01030C00FA00FBFFFBF8000000012CD6A1") << 1 << all
        << Gathering::Complete;
    // 0x83 is function 0x03 with its top bit set, the Modbus mark of an exception. Such a reply
    // has 5 bytes whatever was asked, so the first three are still a start.
    QTest::newRow("exception, its start") << QByteArray::fromHex("018302") << 1 << id
                                          << Gathering::Prefix;
    QTest::newRow("exception, whole") << QByteArray::fromHex("018302C0F1") << 1 << id
                                      << Gathering::Complete;
    QTest::newRow("a write's echo") << QByteArray::fromHex("0106001F0005780F") << 1 << write
                                    << Gathering::Complete;
    // An empty ReplyExpectation matches no reply, so even one byte from the right station is
    // refused.
    QTest::newRow("nothing was asked") << QByteArray::fromHex("01") << 1 << ReplyExpectation{}
                                       << Gathering::Impossible;
}

void TestReplyGathering::state() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, station);
    QFETCH(ReplyExpectation, expects);
    QFETCH(Gathering, state);
    QCOMPARE(GatheringState(bytes, static_cast<uint8_t>(station), expects), state);
}

void TestReplyGathering::otherStation_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("other");
    // 04 03 02 12 34 with its CRC: station 4's ID.
    const QByteArray fromFour = QByteArray::fromHex("04030212347933");
    QTest::newRow("another station") << fromFour << 3 << 4;
    QTest::newRow("the one asked") << QByteArray::fromHex("0103021234B533") << 1 << -1;
    QTest::newRow("asked any") << fromFour << 0 << -1;
    QTest::newRow("wrong CRC: no station of its own")
        << QByteArray::fromHex("04030212347934") << 3 << -1;
}

void TestReplyGathering::otherStation() {
    QFETCH(QByteArray, reply);
    QFETCH(int, asked);
    QFETCH(int, other);
    // OtherStation() gives the number of a station that answered in place of the one asked, else
    // -1, which an int column can hold and a uint8_t could not.
    QCOMPARE(OtherStation(reply, static_cast<uint8_t>(asked)), other);
}

QTEST_GUILESS_MAIN(TestReplyGathering)
#include "tst_replygathering.moc"
