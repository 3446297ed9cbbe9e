/*
 * Runs JudgeReply on gathered bytes and checks the ReplyVerdict it returns: the kind, the reason
 * for a misfit, the station that answered and the differing numbers. Common rows run under both
 * framings, and further rows pin down where Announced, which takes the length from the start of
 * the frame, and Whole, which takes the gathering as one frame, part ways. Two more tests look at
 * the register values of a reading and at an echo judged without its register and value.
 */
#include "HexBytes.h"
#include "ReplyJudge.h"

#include <QtTest>

// Both types are column types of the verdict table, so Qt's metatype system has to know them.
Q_DECLARE_METATYPE(RegisterRequest)
Q_DECLARE_METATYPE(ReplyFraming)

// The one judge of gathered bytes against a request. Replies and CRCs are
// worked examples (CRC-16/MODBUS computed bitwise, apart from the code).
class TestReplyJudge : public QObject {
    Q_OBJECT
private slots:
    void verdict_data();
    void verdict();
    void readingCarriesTheRegisters();
    void windowsRecordJudgesAnEchoByItsLength();
};

namespace {

// One register at 0x0020 of station 1: a fitting reply has 2 data bytes and 7 bytes in all.
const RegisterRequest kReadTemp = RegisterRequest::read(1, 0x0020, 1);

} // namespace

void TestReplyJudge::verdict_data() {
    QTest::addColumn<ReplyFraming>("framing");
    QTest::addColumn<RegisterRequest>("request");
    QTest::addColumn<QByteArray>("gathered");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("why");
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("got");
    QTest::addColumn<int>("wanted");

    using V = ReplyVerdict;
    // The rows below state their framing through these two, so a row can be read as framing,
    // request, bytes and then the expected verdict.
    const auto A = ReplyFraming::Announced;
    const auto W = ReplyFraming::Whole;
    const RegisterRequest readAt3 = RegisterRequest::read(3, 0x0020, 1);
    const RegisterRequest readAt0 = RegisterRequest::read(0, 0x0020, 1);
    const RegisterRequest newAddress = RegisterRequest::write(1, 0x001E, 9);
    const RegisterRequest baud6 = RegisterRequest::write(1, 0x001F, 6);

    // Both framings alike.
    for (auto [framing, name] : {std::pair{A, "announced"}, std::pair{W, "whole"}}) {
        // The copy is needed because a lambda in C++17 cannot capture a structured binding by
        // itself. The prefix keeps the names of the two passes apart, and the returned reference
        // lets the row be streamed into.
        const auto row = [name = name](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(name, what)));
        };
        // Until a frame has passed its CRC no station is known, hence -1 in this row and the next
        // two.
        row("nothing") << framing << kReadTemp << QByteArray() << int(V::Nothing) << int(V::Fits)
                       << -1 << 0 << 0;
        row("one byte") << framing << kReadTemp << HexBytes("01") << int(V::Fragment)
                        << int(V::Fits) << -1 << 0 << 0;
        row("CRC wrong") << framing << kReadTemp << HexBytes("01 03 02 00 FA 38 08")
                         << int(V::BadCrc) << int(V::Fits) << -1 << 0 << 0;
        row("reading") << framing << kReadTemp << HexBytes("01 03 02 00 FA 38 07")
                       << int(V::Reading) << int(V::Fits) << 1 << 0 << 0;
        row("exception") << framing << kReadTemp << HexBytes("01 83 02 C0 F1") << int(V::Exception)
                         << int(V::Fits) << 1 << 0 << 0;
        row("another station") << framing << readAt3 << HexBytes("04 03 02 00 FA F4 07")
                               << int(V::OtherStation) << int(V::Fits) << 4 << 0 << 0;
        row("any station for 0") << framing << readAt0 << HexBytes("04 03 02 00 FA F4 07")
                                 << int(V::Reading) << int(V::Fits) << 4 << 0 << 0;
        row("new address answers") << framing << newAddress << HexBytes("09 06 00 1E 00 09 28 82")
                                   << int(V::Echo) << int(V::Fits) << 9 << 0 << 0;
        // A write of a new address may be answered by that address, 9, but this does not open the
        // check to others: 8 is refused.
        row("third address") << framing << newAddress << HexBytes("08 06 00 1E 00 09 29 53")
                             << int(V::OtherStation) << int(V::Fits) << 8 << 0 << 0;
        row("echo of another value") << framing << baud6 << HexBytes("01 06 00 1F 00 05 78 0F")
                                     << int(V::Misfit) << int(V::EchoValue) << 1 << 5 << 6;
        // Got and wanted are 4 and 2 data bytes. The frame is complete by its own count, so
        // neither framing sees a fragment.
        row("byte count") << framing << kReadTemp << HexBytes("01 03 04 00 00 09 E6 7D E9")
                          << int(V::Misfit) << int(V::ByteCount) << 1 << 4 << 2;
        row("function 04") << framing << kReadTemp << HexBytes("01 04 02 00 FA 39 73")
                           << int(V::Misfit) << int(V::Function) << 1 << 0x04 << 0x03;
    }
    // Read to the announced length: the frame is what its start announces.
    QTest::newRow("announced: under way") << A << kReadTemp << HexBytes("01 03 02 00")
                                          << int(V::Fragment) << int(V::Fits) << -1 << 0 << 0;
    // The frame ends where its count says, after 7 bytes, and the rest is counted: got 1, wanted
    // 0.
    QTest::newRow("announced: a byte after it")
        << A << kReadTemp << HexBytes("01 03 02 00 FA 38 07 00") << int(V::Misfit)
        << int(V::Trailing) << 1 << 1 << 0;
    // The function is compared with its exception bit still set, so got is 0x86 and not 0x06. The
    // Whole framing takes the same bytes as an exception, as a later row shows.
    QTest::newRow("announced: exception to another function")
        << A << kReadTemp << HexBytes("01 86 02 C3 A1") << int(V::Misfit) << int(V::Function) << 1
        << 0x86 << 0x03;
    // The gathering as one frame, as the window reads its line.
    QTest::newRow("whole: a byte after it") << W << kReadTemp << HexBytes("01 03 02 00 FA 38 07 FF")
                                            << int(V::BadCrc) << int(V::Fits) << -1 << 0 << 0;
    QTest::newRow("whole: one byte beyond its count")
        << W << kReadTemp << HexBytes("01 03 02 00 FA 00 06 D2") << int(V::Misfit) << int(V::Length)
        << 1 << 8 << 7;
    // The CRC is right, so the length is what fails: 4 bytes against 7.
    QTest::newRow("whole: four bytes") << W << kReadTemp << HexBytes("01 03 40 21")
                                       << int(V::Misfit) << int(V::Length) << 1 << 4 << 7;
    QTest::newRow("whole: exception to another function")
        << W << kReadTemp << HexBytes("01 86 02 C3 A1") << int(V::Exception) << int(V::Fits) << 1
        << 0 << 0;
    // Function 0 in the request means that nothing was asked; a reply in good order must not be
    // accepted on that ground.
    QTest::newRow("whole: nothing asked")
        << W << RegisterRequest{1, 0, 0, 0} << HexBytes("01 03 02 00 FA 38 07") << int(V::Misfit)
        << int(V::NotAsked) << 1 << 0 << 0;
}

void TestReplyJudge::verdict() {
    QFETCH(ReplyFraming, framing);
    QFETCH(RegisterRequest, request);
    QFETCH(QByteArray, gathered);
    QFETCH(int, kind);
    QFETCH(int, why);
    QFETCH(int, station);
    QFETCH(int, got);
    QFETCH(int, wanted);
    const ReplyVerdict v = JudgeReply(request, gathered, ReplyRules{framing, true});
    QCOMPARE(int(v.kind), kind);
    QCOMPARE(int(v.why), why);
    QCOMPARE(v.station, station);
    // The numbers have a meaning for a misfit alone, so the zeros that other rows carry are
    // fillers and are not compared.
    if (v.kind == ReplyVerdict::Misfit) {
        QCOMPARE(v.got, got);
        QCOMPARE(v.wanted, wanted);
    }
    // The reason Fits is no sign of success: it also accompanies Nothing, BadCrc and Exception.
    // Callers need fits() or the kind to decide.
    QCOMPARE(v.fits(), kind == ReplyVerdict::Reading || kind == ReplyVerdict::Echo);
}

void TestReplyJudge::readingCarriesTheRegisters() {
    const ReplyVerdict v =
        JudgeReply(RegisterRequest::read(1, 0x0028, 6),
                   HexBytes("01 03 0C 00 FA 00 FB FF FB F8 00 00 00 01 2C D6 A1"));
    QCOMPARE(v.kind, ReplyVerdict::Reading);
    // The registers arrive as raw unsigned words, high byte first: FFFB is not yet -5 and F800 not
    // yet an error. The outer parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    QCOMPARE(v.registers, (QVector<uint16_t>{0x00FA, 0x00FB, 0xFFFB, 0xF800, 0x0000, 0x012C}));
    QCOMPARE(JudgeReply(kReadTemp, HexBytes("01 83 02 C0 F1")).exceptionCode, uint8_t(0x02));
}

// Without the register and value of the write, its echo fits by function and length.
void TestReplyJudge::windowsRecordJudgesAnEchoByItsLength() {
    // The request names register 0 and value 0 while the echo says 001F and 0005. With false in
    // the rules this difference is not judged; with true it would be, as in the row "echo of
    // another value".
    const ReplyVerdict v =
        JudgeReply(RegisterRequest{0, RegisterRequest::kWrite, 0, 0},
                   HexBytes("01 06 00 1F 00 05 78 0F"), ReplyRules{ReplyFraming::Whole, false});
    QCOMPARE(v.kind, ReplyVerdict::Echo);
}

// Builds a main() without an application object; the moc include must follow because the test
// class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestReplyJudge)
#include "tst_replyjudge.moc"
