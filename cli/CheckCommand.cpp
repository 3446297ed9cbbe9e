/*
 * Compares modules with a plan file and turns the outcome into text, JSON, records and an exit
 * status. PlanCheck reads and parses the plan without touching the line; RunCheck then opens the
 * line and, for each station it reaches, reads what the plan needs, builds the rows, makes the
 * record and prints. StationCheck carries one station's readings, rows, status and failure text
 * through these steps, so the printed lines, the JSON and the record come from the same data.
 */
#include "CheckCommand.h"

#include "CheckComparison.h"
#include "CommandSupport.h"
#include "SafeFile.h"
#include "StationLoop.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// One station's run: what was read, the checks, and how it ended.
struct StationCheck {
    ModuleReadings readings;
    QList<CertificateRow> rows;
    // Stays Ok until a read fails, which puts that request's status here, or a row does not match,
    // which makes it Mismatch.
    int status = ExitCode::Ok;
    QString failure; // the failed request's text

    QString verdict() const {
        // The failure is looked at first because a failed read also leaves status other than Ok;
        // by status alone it would be called a mismatch.
        if (!failure.isEmpty())
            return QStringLiteral("failed");
        return status == ExitCode::Ok ? QStringLiteral("ok") : QStringLiteral("mismatch");
    }
    bool passed() const { return status == ExitCode::Ok; }
};

// Reads what the plan needs, the ID always; the first failure ends the reads.
StationCheck checkStation(Session& s, const PlanFile::TestPlan& plan) {
    StationCheck c;
    // Session::fail prints the full message and keeps the short text, so lastFailure is copied
    // right after it, before another request can replace it. A failure text that is not empty is
    // also what stops the later reads.
    auto failed = [&](const QString& what, const MasterError& e) {
        c.status = s.fail(what, e);
        c.failure = s.lastFailure();
    };
    const auto id = s.module().readId();
    if (id.ok())
        c.readings.id = id.value;
    else
        failed(QStringLiteral("check: read id"), id.error);
    // A read is made only when the plan has something to compare with it: a plan that names just
    // an ID leads to the ID read and nothing more.
    if (c.failure.isEmpty() && !plan.settings.isEmpty()) {
        const auto settings = s.module().readSettings();
        if (settings.ok())
            c.readings.settings = settings.value;
        else
            failed(QStringLiteral("check: read settings"), settings.error);
    }
    if (c.failure.isEmpty() && plan.hasLimits()) {
        const auto temps = s.module().readTemperatures(0, s.options().hundredths);
        if (temps.ok())
            c.readings.temperatures = temps.value;
        else
            failed(QStringLiteral("check: read temp"), temps.error);
    }
    // The rows are built after a failed read too. What was not read shows as "not read" and not
    // ok, so the output still lists the whole plan.
    c.rows = CompareWithPlan(plan, c.readings);
    // After a failed read some rows may be not ok as well; without this test Mismatch would
    // overwrite the status of the request that failed.
    if (c.status == ExitCode::Ok) {
        for (const CertificateRow& row : c.rows) {
            if (!row.ok)
                c.status = ExitCode::Mismatch;
        }
    }
    return c;
}

QString rowText(const CertificateRow& row) {
    return QStringLiteral("%1: expected %2, measured %3, %4")
        .arg(row.item, row.expected, row.measured,
             row.ok ? QStringLiteral("ok") : QStringLiteral("not ok"));
}

QJsonArray rowsJson(const QList<CertificateRow>& rows) {
    QJsonArray out;
    for (const CertificateRow& row : rows)
        out.append(QJsonObject{{QStringLiteral("item"), row.item},
                               {QStringLiteral("expected"), row.expected},
                               {QStringLiteral("measured"), row.measured},
                               {QStringLiteral("ok"), row.ok}});
    return out;
}

QJsonObject resultJson(const StationCheck& c) {
    QJsonObject out{{QStringLiteral("checks"), rowsJson(c.rows)},
                    {QStringLiteral("verdict"), c.verdict()},
                    {QStringLiteral("pass"), c.passed()}};
    if (c.readings.id)
        out.insert(QStringLiteral("id"), *c.readings.id);
    // Only a failed request adds "error" and "exit"; a mismatch is told by its verdict and the
    // rows that are not ok.
    if (!c.failure.isEmpty()) {
        out.insert(QStringLiteral("error"), c.failure);
        out.insert(QStringLiteral("exit"), c.status);
    }
    return out;
}

// A mismatch's error names the checks that failed.
QString failedChecks(const StationCheck& c) {
    // With a failed request the rows that were not read are left out of the text: the request's
    // failure is the cause, and they only follow from it.
    if (!c.failure.isEmpty())
        return c.failure;
    QStringList failed;
    for (const CertificateRow& row : c.rows) {
        if (!row.ok)
            failed << QStringLiteral("%1: expected %2, measured %3")
                          .arg(row.item, row.expected, row.measured);
    }
    return failed.join(QStringLiteral("; "));
}

// The record begun (its header) before the station's first request.
int recordStation(Session& s, const CheckRun& run, const StationCheck& c, QJsonObject entry) {
    if (c.readings.id)
        entry.insert(QStringLiteral("id"), *c.readings.id);
    entry.insert(QStringLiteral("plan"), run.planFile);
    entry.insert(QStringLiteral("hundredths"), s.options().hundredths);
    entry.insert(QStringLiteral("checks"), rowsJson(c.rows));
    return s.record(entry, c.status, failedChecks(c));
}

// "8 stations: 6 passed, 2 failed (3, 4)"
QString summaryOf(const QList<int>& passed, const QList<int>& failed) {
    QStringList failedText;
    for (int station : failed)
        failedText << QString::number(station);
    // The last part is empty when no station failed, as in "3 stations: 3 passed, 0 failed".
    return QStringLiteral("%1 stations: %2 passed, %3 failed%4")
        .arg(passed.size() + failed.size())
        .arg(passed.size())
        .arg(failed.size())
        .arg(failed.isEmpty() ? QString()
                              : QStringLiteral(" (%1)").arg(failedText.join(QStringLiteral(", "))));
}

void printStation(const Console& console, const StationCheck& c, int station, bool several) {
    const QString prefix = several ? QStringLiteral("station %1: ").arg(station) : QString();
    for (const CertificateRow& row : c.rows)
        console.line(prefix + rowText(row));
    console.line(prefix + (c.passed() ? QStringLiteral("PASS") : QStringLiteral("FAIL")));
}

} // namespace

std::optional<CheckRun> PlanCheck(const CliOptions& o, const Console& console) {
    if (o.arguments.size() != 1) {
        Usage(console, o.arguments.isEmpty() ? QStringLiteral("check needs a plan file")
                                             : QStringLiteral("check takes one plan file"));
        return std::nullopt;
    }
    CheckRun run;
    run.path = o.arguments.at(0);
    QByteArray bytes;
    const FileResult read = ReadRegularFile(run.path, PlanFile::MaxBytes(), bytes);
    if (!read.ok) {
        Usage(console, QStringLiteral("%1: %2").arg(run.path, read.reason));
        return std::nullopt;
    }
    const PlanFile::Parsed parsed = PlanFile::Parse(bytes);
    if (!parsed.ok()) {
        Usage(console, QStringLiteral("%1: %2").arg(run.path, parsed.error));
        return std::nullopt;
    }
    run.plan = parsed.plan;
    // The bytes that were parsed are passed on, so the record describes the plan that was used
    // even if the file changes during the run.
    run.planFile = RecordedFile(run.path, bytes);
    return run;
}

int RunCheck(Session& s, const CheckRun& run) {
    // When the line does not open, its status is returned before any station is tried: no rows, no
    // record and no summary.
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    const Console& console = s.console();
    const QList<int>& stations = s.options().stations;
    const bool several = stations.size() > 1;
    QList<int> passed;
    const int worst = ForEachStationResult(s, [&](int station) {
        // Taken before the first request because it starts the clock of the record; taken later,
        // the time recorded would leave out the reads.
        const QJsonObject entry = s.reportHeader();
        const StationCheck c = checkStation(s, run.plan);
        if (c.passed())
            passed << station;
        // recordStation gives back c.status, or Failure when the station passed but its record
        // could not be written. When nothing takes records, the check's status is used as it is.
        const StationTurn turn{s.recording() ? recordStation(s, run, c, entry) : c.status,
                               resultJson(c)};
        // For a list in JSON nothing is printed at this point; the station's object goes back in
        // the turn.
        if (!console.json()) {
            printStation(console, c, station, several);
        } else if (!several) {
            console.line(
                QString::fromUtf8(QJsonDocument(turn.json).toJson(QJsonDocument::Compact)));
            console.failuresShown();
        }
        return turn;
    });
    if (!several)
        return worst;
    // A station the run did not reach (the line failed before it) did not pass.
    QList<int> failed;
    // Going through the requested list keeps its order. With stations 1, 2 and 3 and a line lost
    // after 1 passed, the summary is "3 stations: 1 passed, 2 failed (2, 3)".
    for (int station : stations) {
        if (!passed.contains(station))
            failed << station;
    }
    const QString summary = summaryOf(passed, failed);
    // line is what carries the JSON result of a single station, so in a JSON run the summary goes
    // through note instead.
    if (console.json())
        console.note(summary);
    else
        console.line(summary);
    return worst;
}
