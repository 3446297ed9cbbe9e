/*
 * Turns the JSON records of a run into certificate pages and passes them on to be written. The
 * text is parsed into an array, each element becomes one page, and the page is filled in steps:
 * header fields, facts, table rows, verdict. The helpers append to the page they are given, so the
 * order of the calls is the order on paper. Keys that are absent read as empty values, which lets
 * one path serve the records of different commands.
 */
#include "CertificatePageOfRecord.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSysInfo>

namespace {

// Numbers take their shortest usual form, so 20.0 becomes "20" and 25.5 stays "25.5". A value that
// is neither number nor string gives an empty text.
QString text(const QJsonValue& v) {
    if (v.isDouble())
        return QString::number(v.toDouble());
    return v.toString();
}

// Two decimals for numbers, so 25.3 becomes "25.30"; a string passes through as it is.
QString degrees(const QJsonValue& v) {
    return v.isDouble() ? QString::number(v.toDouble(), 'f', 2) : text(v);
}

// "check": each check as it was judged.
void addChecks(const QJsonArray& checks, CertificatePage& page) {
    for (const QJsonValue& v : checks) {
        const QJsonObject c = v.toObject();
        page.rows << CertificateRow{
            c[QLatin1String("item")].toString(), c[QLatin1String("expected")].toString(),
            c[QLatin1String("measured")].toString(), c[QLatin1String("ok")].toBool()};
    }
}

// A write is good when it reads back as written.
void addWrites(const QJsonArray& writes, CertificatePage& page) {
    for (const QJsonValue& v : writes) {
        const QJsonObject w = v.toObject();
        const QString value = text(w[QLatin1String("value")]);
        // Tests that the key is there, not its value: without it the measured column carries the
        // error text instead of a reading.
        const bool readBack = w.contains(QLatin1String("readBack"));
        const QString measured =
            readBack
                ? text(w[QLatin1String("readBack")])
                : QStringLiteral("not read back: %1").arg(w[QLatin1String("error")].toString());
        // Both sides are compared as formatted text, so 20.0 written and 20 read back are equal.
        // An "error" key makes the row bad even when the values agree.
        page.rows << CertificateRow{w[QLatin1String("item")].toString(), value, measured,
                                    readBack && measured == value &&
                                        !w.contains(QLatin1String("error"))};
    }
}

// "trim": each channel as left against the reference (and its tolerance).
void addTrimmedChannels(const QJsonObject& record, CertificatePage& page) {
    const QString reference = degrees(record[QLatin1String("reference")]);
    const QJsonObject channels = record[QLatin1String("channels")].toObject();
    // A QJsonObject iterates in the order of its keys, not in that of the record's text, and the
    // rows follow it.
    for (auto it = channels.begin(); it != channels.end(); ++it) {
        const QJsonObject c = it.value().toObject();
        const bool refused = c.contains(QLatin1String("refused"));
        const QJsonValue asLeft = c[QLatin1String("asLeft")];
        const QJsonValue tolerance = c[QLatin1String("tolerance")];
        // A reference of 25 with a tolerance of 0.5 shows as "25.00 +/- 0.50"; without a numeric
        // tolerance the reference stands alone.
        const QString expected =
            tolerance.isDouble() ? QStringLiteral("%1 +/- %2").arg(reference, degrees(tolerance))
                                 : reference;
        // A refusal comes first: its reason takes the place of the reading, even if the channel
        // also has one.
        const QString measured = refused             ? c[QLatin1String("refused")].toString()
                                 : asLeft.isDouble() ? degrees(asLeft)
                                                     : QStringLiteral("not read");
        // The tolerance is not applied again here. The record's own "mismatch" key decides, so the
        // page cannot disagree with the run that judged the channel.
        const bool ok = !refused && asLeft.isDouble() && !c.contains(QLatin1String("mismatch"));
        page.rows << CertificateRow{it.key() + QStringLiteral(" as left"), expected, measured, ok};
    }
}

// Adds the path and the hash as two facts. A record without this file gives an empty object and
// adds neither, so callers need not check first.
void addFile(const QString& name, const QJsonValue& file, CertificatePage& page) {
    const QJsonObject f = file.toObject();
    if (f.isEmpty())
        return;
    page.facts << qMakePair(name, f[QLatin1String("path")].toString())
               << qMakePair(name + QStringLiteral(" SHA-256"),
                            f[QLatin1String("sha256")].toString());
}

void addFacts(const QJsonObject& r, CertificatePage& page) {
    addFile(QStringLiteral("Plan"), r[QLatin1String("plan")], page);
    addFile(QStringLiteral("Profile"), r[QLatin1String("profile")], page);
    // Presence and value are asked separately: false names the 0.1 degree registers, while a
    // missing key leaves the fact out altogether.
    if (r.contains(QLatin1String("hundredths")))
        page.facts << qMakePair(QStringLiteral("Temperatures"),
                                r[QLatin1String("hundredths")].toBool()
                                    ? QStringLiteral("0.01 degree registers")
                                    : QStringLiteral("0.1 degree registers"));
    if (r.contains(QLatin1String("reference")))
        page.facts << qMakePair(QStringLiteral("Reference"),
                                degrees(r[QLatin1String("reference")]) +
                                    QStringLiteral(" degrees"));
    // Gathers the settings into one fact, so keys a and b with the values 1 and "K" show as "a=1,
    // b=K".
    QStringList sets;
    const QJsonObject set = r[QLatin1String("set")].toObject();
    for (auto it = set.begin(); it != set.end(); ++it)
        sets << it.key() + QLatin1Char('=') + text(it.value());
    if (!sets.isEmpty())
        page.facts << qMakePair(QStringLiteral("--set"), sets.join(QStringLiteral(", ")));
    if (r.contains(QLatin1String("samples")))
        page.facts << qMakePair(QStringLiteral("Samples"), text(r[QLatin1String("samples")]));
    if (r.contains(QLatin1String("tolerance")))
        page.facts << qMakePair(QStringLiteral("Tolerance"),
                                degrees(r[QLatin1String("tolerance")]) +
                                    QStringLiteral(" degrees"));
}

// ok, mismatch or failed; a record that holds a failure's text as its
// verdict is a failure of that text.
void setVerdict(const QJsonObject& r, CertificatePage& page) {
    const QString verdict = r[QLatin1String("verdict")].toString();
    page.error = r[QLatin1String("error")].toString();
    // An error text of the record's own wins; the list of failures is joined with semicolons only
    // when there is none.
    if (page.error.isEmpty()) {
        QStringList failures;
        for (const QJsonValue& f : r[QLatin1String("failures")].toArray())
            failures << f.toString();
        page.error = failures.join(QStringLiteral("; "));
    }
    if (verdict == QLatin1String("ok") || verdict == QLatin1String("mismatch") ||
        verdict == QLatin1String("failed")) {
        page.verdict = verdict;
        return;
    }
    // Reached for an unknown or missing verdict. A verdict of "timeout" with no error becomes
    // "failed" with "timeout" as the reason; an error already found is kept, and the verdict's
    // text is then dropped.
    page.verdict = QStringLiteral("failed");
    if (page.error.isEmpty())
        page.error = verdict.isEmpty() ? QStringLiteral("no verdict") : verdict;
}

} // namespace

// Takes any object, even an empty one: fields that are missing stay empty, and the page then ends
// as failed with "no verdict".
CertificatePage CertificatePageOfRecord(const QJsonObject& r) {
    CertificatePage page;
    const QString command = r[QLatin1String("command")].toString();
    // A missing plan or profile adds an empty string, so the sum is the path of the one that is
    // there. This relies on a record naming only one of the two.
    const QString file = r[QLatin1String("plan")].toObject()[QLatin1String("path")].toString() +
                         r[QLatin1String("profile")].toObject()[QLatin1String("path")].toString();
    // Only the last part of the path is shown: "check" with "plans/plan.ini" gives "check
    // plan.ini".
    page.command = file.isEmpty() ? command : command + QLatin1Char(' ') + file.section('/', -1);
    page.time = QDateTime::fromString(r[QLatin1String("time")].toString(), Qt::ISODateWithMs);
    page.tool = r[QLatin1String("tool")].toString();
    // The fallback applies when the record has no host string; a host recorded as an empty string
    // stays empty.
    page.host = r[QLatin1String("host")].toString(QSysInfo::machineHostName());
    page.port = r[QLatin1String("port")].toString();
    page.line = r[QLatin1String("line")].toString();
    page.station = r[QLatin1String("station")].toInt();
    // Set only for a number, so that a module whose ID is absent from the record prints as "not
    // read" and not as 0.
    if (r[QLatin1String("id")].isDouble())
        page.id = static_cast<uint16_t>(r[QLatin1String("id")].toInt());
    page.serial = r[QLatin1String("serial")].toString();
    page.operatorName = r[QLatin1String("operator")].toString();
    addFacts(r, page);
    addChecks(r[QLatin1String("checks")].toArray(), page);
    addWrites(r[QLatin1String("writes")].toArray(), page);
    // Checks and writes add nothing when their arrays are absent, but the channels are read for a
    // trim only, where they are rows to be judged against the reference.
    if (command == QLatin1String("trim"))
        addTrimmedChannels(r, page);
    setVerdict(r, page);
    return page;
}

// An element that is not an object still gets its page, as a failed one, so the number of pages
// matches the number of records.
Certificate CertificateOfRecords(const QJsonArray& records) {
    Certificate certificate;
    for (const QJsonValue& record : records)
        certificate.add(CertificatePageOfRecord(record.toObject()));
    return certificate;
}

FileResult WriteCertificateOfRecords(const QByteArray& records, const QString& path) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(records, &error);
    // Valid JSON of another kind, such as a single record not wrapped in an array, is refused too.
    // This happens before write() is called, so a file already at the path is not touched.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return FileResult::Failed(
            QStringLiteral("the records handed to the PDF writer are no JSON array"));
    return CertificateOfRecords(document.array()).write(path);
}
