// Certificates: a page from each command's production record (the records as
// the command-line guide shows them), and the PDF itself, read back with
// pdftotext (poppler-utils), replaced whole or not at all. These call the
// static PDF library directly; the program's way to it, the module loaded at
// run time, is tried by tst_clicheck and tst_clicertificatemodule.

#include "Certificate.h"
#include "CertificatePageOfRecord.h"
#include "SmallFileSystem.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Broken JSON aborts the whole run, since a typo in a test record would otherwise look like a
// fault in the page. Valid JSON that is not an object passes unnoticed as an empty object.
QJsonObject record(const char* json) {
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test record: %s", qPrintable(error.errorString()));
    return o;
}

// The -layout option keeps a label and its value on one line, which the patterns in the tests rely
// on, and "-" sends the text to stdout. Pages are separated by form feeds. Any failure gives an
// empty string, so callers skip beforehand when pdftotext is not installed.
QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// An unreadable file and an empty one look the same here, so compare the result with bytes that
// are not empty.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QFile buffers what it is given, so a full disk may show only at flush(); without it the function
// could report success for bytes that never reached the file.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// The verdict is taken as given and not worked out from the rows: the single row is ok even on a
// page marked "mismatch". Station and id are the parts that tell two pages apart, and the serial
// follows the station, so 3 gives TQ-3. The time is fixed in UTC to keep the printed text the same
// in every time zone.
CertificatePage page(int station, uint16_t id, const QString& verdict) {
    CertificatePage p;
    p.command = QStringLiteral("check line7.ini");
    p.time = QDateTime(QDate(2026, 12, 31), QTime(14, 16, 50), Qt::UTC);
    p.tool = QStringLiteral("tqm6c250-cli 1.0.0");
    p.host = QStringLiteral("bench-2");
    p.port = QStringLiteral("COM17 (/dev/ttyUSB0)");
    p.line = QStringLiteral("9600 8N1");
    p.station = station;
    p.id = id;
    p.serial = QStringLiteral("TQ-%1").arg(station);
    p.operatorName = QStringLiteral("M. Keller");
    p.rows << CertificateRow{QStringLiteral("CH1 temp"), QStringLiteral("24.90..25.10"),
                             QStringLiteral("25.04"), true};
    p.verdict = verdict;
    return p;
}

// Longer than a line of the page.
QString longReason() {
    // Words are parted by single spaces throughout, because the test compares this with page text
    // whose line breaks and runs of spaces have been reduced to single spaces.
    return QStringLiteral("id: expected 4660, measured 4661; CH1 temp: expected 24.90..25.10, "
                          "measured 25.34; CH2 temp: expected 24.90..25.10, measured 26.01; "
                          "CH3 offset: expected -1.5, measured 0");
}

} // namespace

// The first tests turn JSON records into pages and look at the fields, with no PDF involved. The
// later ones start from a page made by page(), write it as a PDF and judge the file itself, so a
// failure there does not point to the reading of records.
class TestCertificate : public QObject {
    Q_OBJECT
private slots:
    void pageOfAnApplyRecord();
    void pageOfATrimRecord();
    void aFailureTextAsVerdictIsAFailure();
    void verdictTexts_data();
    void verdictTexts();
    void pagesReadBackAsText();
    void fullDiskKeepsTheOldCertificate();
    void manyRowsGoOnOverTheNextSheet();
};

// The four writes cover the ways a row can come out: read back equal, read back different, and not
// read back at all. The rows must keep the order of the writes, and the entry under "differences"
// adds no row.
void TestCertificate::pageOfAnApplyRecord() {
    const CertificatePage p = CertificatePageOfRecord(record(R"json({"command":"apply",
        "time":"2026-12-31T14:16:50.050Z","tool":"tqm6c250-cli 1.0.0",
        "port":"COM17 (/dev/ttyUSB0)","line":"9600 8N1","station":1,"id":4660,
        "writes":[{"item":"CH2 input-type","value":"K","readBack":"K"},
                  {"item":"CH3 offset","value":"-1.5","readBack":"0"},
                  {"item":"baud","value":"19200","error":"no reply within 500 ms"},
                  {"item":"address","value":"7","readBack":"7"}],
        "differences":["CH3 offset: profile -1.5, module 0"],"verdict":"mismatch","exit":6})json"));
    QCOMPARE(p.command, QStringLiteral("apply"));
    // The fraction .050 in the record is 50 milliseconds, the last argument of QTime.
    QCOMPARE(p.time, QDateTime(QDate(2026, 12, 31), QTime(14, 16, 50, 50), Qt::UTC));
    QCOMPARE(p.port, QStringLiteral("COM17 (/dev/ttyUSB0)"));
    QCOMPARE(p.line, QStringLiteral("9600 8N1"));
    QCOMPARE(p.station, 1);
    QCOMPARE(p.id, std::optional<uint16_t>(4660));
    QCOMPARE(p.rows.size(), 4);
    QCOMPARE(p.rows[0].item, QStringLiteral("CH2 input-type"));
    QCOMPARE(p.rows[0].expected, QStringLiteral("K"));
    QCOMPARE(p.rows[0].measured, QStringLiteral("K"));
    QVERIFY(p.rows[0].ok);
    QCOMPARE(p.rows[1].measured, QStringLiteral("0"));
    QVERIFY(!p.rows[1].ok);
    // A write with an error has no value to show, so the error text takes the place of the
    // measured value and the row fails.
    QCOMPARE(p.rows[2].measured, QStringLiteral("not read back: no reply within 500 ms"));
    QVERIFY(!p.rows[2].ok);
    QVERIFY(p.rows[3].ok);
    QCOMPARE(p.verdict, QStringLiteral("mismatch"));
}

// One write and two channels make three rows, the writes first. CH1 read 25.34, got an offset of
// -0.3 and was left at 25.04, which is 0.04 off the reference of 25 and passes. CH2 was refused
// its offset, so it has no "asLeft" value.
void TestCertificate::pageOfATrimRecord() {
    const CertificatePage p = CertificatePageOfRecord(record(R"json({"command":"trim",
        "time":"2026-12-31T14:20:00.000Z","tool":"tqm6c250-cli 1.0.0","port":"COM17",
        "line":"9600 8N1","station":7,"id":4660,"serial":"TQ-2026-00417","operator":"M. Keller",
        "reference":25,"samples":10,
        "writes":[{"item":"CH1 offset","value":"-0.3","readBack":"-0.3"}],
        "channels":{"CH1":{"offsetBefore":0,"asFound":25.34,"offsetWritten":-0.3,"asLeft":25.04,
                           "error":0.04},
                    "CH2":{"offsetBefore":0,"asFound":40,
                           "refused":"needs an offset of -15.0 (reads 40.00, reference 25.00), beyond the module's -12.8~12.7; not written"}},
        "verdict":"failed","exit":7})json"));
    QCOMPARE(p.serial, QStringLiteral("TQ-2026-00417"));
    QCOMPARE(p.operatorName, QStringLiteral("M. Keller"));
    QVERIFY(
        p.facts.contains(qMakePair(QStringLiteral("Reference"), QStringLiteral("25.00 degrees"))));
    QVERIFY(p.facts.contains(qMakePair(QStringLiteral("Samples"), QStringLiteral("10"))));
    QCOMPARE(p.rows.size(), 3);
    QCOMPARE(p.rows[0].item, QStringLiteral("CH1 offset"));
    QVERIFY(p.rows[0].ok);
    QCOMPARE(p.rows[1].item, QStringLiteral("CH1 as left"));
    // The expected value of an "as left" row is the record's reference, 25, printed with two
    // decimals.
    QCOMPARE(p.rows[1].expected, QStringLiteral("25.00"));
    QCOMPARE(p.rows[1].measured, QStringLiteral("25.04"));
    QVERIFY(p.rows[1].ok);
    QCOMPARE(p.rows[2].item, QStringLiteral("CH2 as left"));
    // The reason for the refusal stands where the reading would be, so the page says why the
    // channel has none.
    QVERIFY(p.rows[2].measured.startsWith(QStringLiteral("needs an offset of -15.0")));
    QVERIFY(!p.rows[2].ok);
    QCOMPARE(p.verdict, QStringLiteral("failed"));
}

void TestCertificate::aFailureTextAsVerdictIsAFailure() {
    // Records of old put the failure's text where the verdict goes.
    const CertificatePage p = CertificatePageOfRecord(record(
        R"json({"command":"dump","station":3,"verdict":"no reply within 50 ms","exit":4})json"));
    // A verdict that is really an error text becomes "failed", and the text moves to the error
    // field, so nothing of the old record is lost.
    QCOMPARE(p.verdict, QStringLiteral("failed"));
    QCOMPARE(p.error, QStringLiteral("no reply within 50 ms"));
    // A record without an id must leave the field unset; a 0 would read as a real module id.
    QVERIFY(!p.id);
}

// Only "ok" is shown as PASS. The other verdicts appear in brackets after FAIL, and the last row
// shows that the error text does not become part of the verdict line.
void TestCertificate::verdictTexts_data() {
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ok") << "ok"
                        << ""
                        << "PASS";
    QTest::newRow("mismatch") << "mismatch"
                              << ""
                              << "FAIL (mismatch)";
    QTest::newRow("failed") << "failed"
                            << "no reply within 500 ms"
                            << "FAIL (failed)";
}

void TestCertificate::verdictTexts() {
    QFETCH(QString, verdict);
    QFETCH(QString, error);
    QFETCH(QString, shown);
    CertificatePage p;
    p.verdict = verdict;
    p.error = error;
    QCOMPARE(Certificate::VerdictText(p), shown);
}

// Two pages with different ids, verdicts and serials go into one file, so text that landed on the
// wrong page would be noticed.
void TestCertificate::pagesReadBackAsText() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.pdf"));
    Certificate certificate;
    certificate.add(page(3, 4660, QStringLiteral("ok")));
    CertificatePage mismatch = page(4, 4661, QStringLiteral("mismatch"));
    mismatch.error = longReason();
    certificate.add(mismatch);
    const FileResult written = certificate.write(path);
    QVERIFY2(written.ok, qPrintable(written.reason));
    QVERIFY(contents(path).startsWith("%PDF-"));
    const QString text = pdfText(path);
    // pdftotext ends each page with a form feed, which leaves an empty piece after the last one;
    // skipping empty parts makes the count equal the number of pages.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 2);
    // The id is printed in decimal and in hex: 4660 is 0x1234. The " +" in the pattern accepts
    // however many spaces the layout puts between label and value.
    QVERIFY2(pages[0].contains(QRegularExpression(QStringLiteral("Module ID +4660 \\(0x1234\\)"))),
             qPrintable(pages[0]));
    QVERIFY(pages[0].contains(QRegularExpression(QStringLiteral("Serial number +TQ-3"))));
    QVERIFY(pages[0].contains(QRegularExpression(QStringLiteral("Host +bench-2"))));
    QVERIFY(pages[0].contains(QRegularExpression(QStringLiteral("Time +2026-12-31T14:16:50Z"))));
    QVERIFY(pages[0].contains(QStringLiteral("Verdict: PASS")));
    QVERIFY(pages[1].contains(QRegularExpression(QStringLiteral("Module ID +4661 \\(0x1235\\)"))));
    QVERIFY(pages[1].contains(QStringLiteral("Verdict: FAIL (mismatch)")));
    // The reason, wrapped, in full.
    QVERIFY2(pages[1].simplified().contains(QStringLiteral("Why: ") + longReason()),
             qPrintable(pages[1]));
}

// The order matters: the old certificate is written while there is still room, then the disk is
// filled, and only then is the new one tried. A write that truncated its target before having the
// new bytes stored would lose the old file and fail the last comparison.
void TestCertificate::fullDiskKeepsTheOldCertificate() {
    SmallFileSystem fs(64);
    if (!fs.mounted())
        QSKIP(qPrintable(fs.skipReason()));
    const QString path = fs.path(QStringLiteral("old.pdf"));
    const QByteArray old("%PDF-1.4 an older certificate\n");
    QVERIFY(writeFile(path, old));
    QVERIFY(fs.fill());
    Certificate certificate;
    certificate.add(page(1, 4660, QStringLiteral("ok")));
    const FileResult written = certificate.write(path);
    QVERIFY(!written.ok);
    // The system's own words must reach the caller, so that the user learns why the write failed.
    QVERIFY2(written.reason.contains(QStringLiteral("No space left on device")),
             qPrintable(written.reason));
    QCOMPARE(contents(path), old);
}

// With the row that page() brings along, 121 rows are to be laid out, more than one sheet is
// expected to hold.
void TestCertificate::manyRowsGoOnOverTheNextSheet() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    CertificatePage p = page(1, 4660, QStringLiteral("ok"));
    for (int i = 0; i < 120; ++i)
        p.rows << CertificateRow{QStringLiteral("row %1").arg(i), QStringLiteral("1"),
                                 QStringLiteral("1"), true};
    Certificate certificate;
    certificate.add(p);
    QVERIFY(certificate.write(path).ok);
    const QString text = pdfText(path);
    // Just a lower bound, so a change of font or row height does not break the test. The loop
    // below is the stricter check: its pattern wants a space after the number, so "row 1" cannot
    // be satisfied by "row 11".
    QVERIFY(text.split(QLatin1Char('\f'), Qt::SkipEmptyParts).size() >= 2);
    // Every row is there, none cut off at the foot of a sheet.
    for (int i = 0; i < 120; ++i)
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("row %1 +1 +1 +ok").arg(i))),
                 qPrintable(QString::number(i)));
    // The verdict must still be printed when the rows run over to another sheet.
    QVERIFY(text.contains(QStringLiteral("Verdict: PASS")));
}

QTEST_MAIN(TestCertificate)
#include "tst_certificate.moc"
