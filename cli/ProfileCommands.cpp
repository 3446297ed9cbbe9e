/*
 * Carries out dump and apply for one station or a list. Dump reads a module's settings and gives
 * them out as a profile, as JSON or both. Apply has two stages: PlanApply() checks the file and
 * the --set items without a session, then RunApply() opens the port and has each station written,
 * read back and compared. A station's turn returns its exit status and JSON to
 * ForEachStationResult(), while the record entry is built up along the way and handed to the
 * session last.
 */
#include "CommandSupport.h"
#include "Profile.h"
#include "Registers.h"
#include "StationLoop.h"

#include "SafeFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace DeviceValues;

namespace {

// The settings as one JSON object, keyed as `read all` keys them.
QJsonObject settingsJson(const ModuleSettingsRecord& p) {
    // Unset values are not added, so a partly filled record gives an object with just the keys it
    // holds.
    Report report;
    if (p.address)
        report.add(QStringLiteral("address"), *p.address, QString());
    if (p.baudCode)
        report.add(QStringLiteral("baud"), Shown::baudJson(*p.baudCode), QString());
    if (p.stopBits)
        report.add(QStringLiteral("stop"), Shown::stopJson(*p.stopBits), QString());
    if (p.parity)
        report.add(QStringLiteral("parity"), Shown::parityText(*p.parity), QString());
    for (int i = 0; i < kLastChannel; ++i) {
        if (p.inputType[i])
            report.addChannel(QStringLiteral("input-type"), i + 1,
                              Shown::inputTypeText(*p.inputType[i]), QString());
        if (p.offset[i])
            report.addChannel(QStringLiteral("offset"), i + 1, Shown::offsetJson(*p.offset[i]),
                              QString());
    }
    return report.json();
}

// QJsonDocument takes an array or an object; a value of any other kind ends up as an empty object,
// "{}".
QString compact(const QJsonValue& v) {
    return QString::fromUtf8(v.isArray()
                                 ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

// For station 12, "mod-{station}.ini" becomes "mod-12.ini"; a name without the mark comes back
// unchanged.
QString DumpFileOf(const QString& file, int station) {
    QString path = file;
    return path.replace(QStringLiteral("{station}"), QString::number(station));
}

namespace {

// One station's dump: its profile to the file or standard output, and its record.
StationTurn dumpStation(Session& s, const QString& file, int station) {
    const Console& console = s.console();
    const bool several = s.options().stations.size() > 1;
    const bool toStdout = file.isEmpty() || file == QLatin1String("-");
    QJsonObject entry = s.reportHeader();
    if (s.recording())
        s.addModuleId(entry);
    // The result is dropped on purpose: notes left by earlier requests, such as the module id's,
    // must not appear among this dump's warnings. Keep this call directly before the read.
    s.module().takeHighByteNotes();
    const auto settings = s.module().readSettings();
    StationTurn turn;
    // Refers into turn, so each later change of status reaches the returned value.
    int& status = turn.status;
    QStringList warnings;
    if (!settings.ok()) {
        status = s.fail(QStringLiteral("dump"), settings.error);
    } else {
        // A profile would give the module its low byte alone: not what it holds.
        warnings = Profile::Unappliable(settings.value) + s.module().takeHighByteNotes();
        for (const QString& w : warnings)
            console.error(QStringLiteral("dump: station %1 holds what apply refuses: %2")
                              .arg(station)
                              .arg(w));
        // Without strict, warnings leave the status alone. The profile is written either way, with
        // the values that apply would refuse.
        if (!warnings.isEmpty() && s.options().strict)
            status = ExitCode::Mismatch;
    }
    QString fileError;
    if (settings.ok()) {
        const QByteArray text = Profile::Text(settings.value).toUtf8();
        if (!toStdout) {
            // Written whole or not at all: an earlier profile is never left half replaced.
            const QString path = DumpFileOf(file, station);
            const FileResult written = ReplaceFile(path, text);
            if (!written.ok) {
                fileError = QStringLiteral("%1: %2").arg(path, written.reason);
                console.error(fileError);
                status = WorseStatus(status, ExitCode::Failure);
            }
        }
        // JSON takes the place of the profile on standard output, even when no file is named. For
        // a list of stations nothing is printed here; the object goes back in turn.json.
        if (console.json()) {
            turn.json = settingsJson(settings.value);
            if (!several)
                console.line(compact(turn.json));
        } else if (toStdout) {
            if (several)
                console.line(QStringLiteral("# station %1").arg(station));
            // The profile text ends with a newline, which is cut off because the console prints by
            // whole lines.
            console.line(QString::fromUtf8(text.chopped(1)));
        }
    } else if (several) {
        // In a list, a station that could not be read still leaves its own entry, so the output
        // shows which one failed and why.
        if (console.json())
            turn.json = QJsonObject{{QStringLiteral("error"), s.lastFailure()},
                                    {QStringLiteral("exit"), status}};
        else
            console.line(QStringLiteral("# station %1: %2").arg(station).arg(s.lastFailure()));
    }
    if (s.recording()) {
        if (settings.ok())
            entry.insert(QStringLiteral("values"), settingsJson(settings.value));
        if (!warnings.isEmpty())
            entry.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
        // One reason is recorded: a failed read comes before a failed file, and that before the
        // warnings.
        const QString error = !settings.ok()         ? s.lastFailure()
                              : !fileError.isEmpty() ? fileError
                                                     : QStringLiteral("not applicable as it is: ") +
                                                           warnings.join(QStringLiteral("; "));
        // The session may answer with another status, so this stays the last step before
        // returning.
        status = s.record(entry, status, error);
    }
    return turn;
}

} // namespace

int RunDump(Session& s, const QString& file) {
    // The port is opened once for all stations; if that fails, no station is tried.
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    return ForEachStationResult(s, [&](int station) { return dumpStation(s, file, station); });
}

namespace {

// One setting of a profile, as a register write.
struct Item {
    QString name;  // "CH3 input-type", "baud"
    QString shown; // "K", "9600"
    uint16_t reg;
    uint16_t value;
};

// The order of this list is the order of the writes. The station address is left out: applyTo()
// writes it by itself, since the requests after it need the new address.
QList<Item> itemsOf(const ModuleSettingsRecord& p) {
    QList<Item> items;
    for (int i = 0; i < kLastChannel; ++i) {
        const int ch = i + 1;
        if (p.inputType[i])
            items << Item{QStringLiteral("CH%1 input-type").arg(ch),
                          Shown::inputTypeText(*p.inputType[i]), InputTypeRegister(ch),
                          *p.inputType[i]};
        // The cast keeps the two's complement bits: -1.5 is held as -15 and goes out as 0xFFF1.
        if (p.offset[i])
            items << Item{QStringLiteral("CH%1 offset").arg(ch), OffsetText(*p.offset[i]),
                          OffsetRegister(ch), static_cast<uint16_t>(*p.offset[i])};
    }
    // The line settings last, so the module stays reachable to the end; the
    // station address, which it answers at once, after everything else.
    if (p.stopBits)
        items << Item{QStringLiteral("stop"), Shown::stopText(*p.stopBits), REG_STOP_BITS,
                      *p.stopBits};
    if (p.parity)
        items << Item{QStringLiteral("parity"), Shown::parityText(*p.parity), REG_PARITY,
                      *p.parity};
    if (p.baudCode)
        items << Item{QStringLiteral("baud"), Shown::baudText(*p.baudCode), REG_BAUD, *p.baudCode};
    return items;
}

// How one station took a profile.
struct Applied {
    // The worst status met so far; WorseStatus() merges each new failure into it.
    int status = ExitCode::Ok;
    int confirmed = 0;       // written and read back as written
    QStringList differences; // "CH2 offset: profile -1.5, module 0"
    QStringList failures;    // "write baud 19200: no reply within 500 ms"
    QJsonArray writes;       // for the record
};

// Works in three steps: write the items, read back those that went out, then write and check the
// address. Results are gathered in a, which is expected to come in fresh.
void applyTo(Session& s, const ModuleSettingsRecord& settings, Applied& a) {
    const QList<Item> items = itemsOf(settings);
    // fail() has to run before lastFailure(), which then gives the text of this very error.
    auto failed = [&](const QString& what, const MasterError& e) {
        a.status = WorseStatus(a.status, s.fail(what, e));
        a.failures << QStringLiteral("%1: %2").arg(what, s.lastFailure());
    };
    // Writes stop at the first one that fails: the line may be gone.
    qsizetype written = 0;
    for (const Item& item : items) {
        const MasterError e = s.master().writeRegister(item.reg, item.value);
        if (!e.ok()) {
            failed(QStringLiteral("apply %1 %2").arg(item.name, item.shown), e);
            a.writes.append(QJsonObject{{QStringLiteral("item"), item.name},
                                        {QStringLiteral("value"), item.shown},
                                        {QStringLiteral("error"), s.lastFailure()}});
            // Items after the failed one are neither sent nor listed in writes.
            break;
        }
        ++written;
    }
    // Every write that went out is read back, whatever failed after it.
    for (qsizetype i = 0; i < written; ++i) {
        const Item& item = items.at(i);
        QJsonObject w{{QStringLiteral("item"), item.name}, {QStringLiteral("value"), item.shown}};
        const auto held = s.module().readRegister(item.reg);
        if (!held.ok()) {
            failed(QStringLiteral("read back %1").arg(item.name), held.error);
            w.insert(QStringLiteral("error"), s.lastFailure());
        } else {
            const QString heldText = Shown::registerText(item.reg, held.value);
            w.insert(QStringLiteral("readBack"), heldText);
            // HoldsWritten() judges by register whether the held value counts as the written one;
            // do not replace it with a plain comparison.
            if (HoldsWritten(item.reg, held.value, item.value))
                ++a.confirmed;
            else
                a.differences << QStringLiteral("%1: profile %2, module %3")
                                     .arg(item.name, item.shown, heldText);
        }
        // Inserting at i keeps the entries in write order. If the fourth write failed, its error
        // entry is already at index 0; inserting at 0, 1 and 2 moves it to index 3.
        a.writes.insert(i, w);
    }
    // The address is written only if all other writes went out. A failed or differing read-back
    // does not hold it back.
    if (!settings.address || written < items.size())
        return;
    const int address = *settings.address;
    QJsonObject w{{QStringLiteral("item"), QStringLiteral("address")},
                  {QStringLiteral("value"), QString::number(address)}};
    // This request still goes to the old address.
    const MasterError e =
        s.master().writeRegister(REG_STATION_ADDR, static_cast<uint16_t>(address));
    if (!e.ok()) {
        failed(QStringLiteral("apply address %1").arg(address), e);
        w.insert(QStringLiteral("error"), s.lastFailure());
    } else {
        // From here on the module answers at its new address, so the switch must come before the
        // read-back. A master set to station 0 stays there.
        s.followAddress(address);
        if (s.master().station() != 0)
            s.useStation(address);
        const auto held = s.module().readAddress();
        if (!held.ok()) {
            failed(QStringLiteral("read back address"), held.error);
            w.insert(QStringLiteral("error"), s.lastFailure());
        } else {
            w.insert(QStringLiteral("readBack"), QString::number(held.value));
            if (held.value == address)
                ++a.confirmed;
            else
                a.differences << QStringLiteral("address: profile %1, module %2")
                                     .arg(address)
                                     .arg(held.value);
        }
    }
    a.writes.append(w);
}

} // namespace

// Fills the plan from the profile file, then lays the --set items over it. A file that cannot be
// read returns Failure; faulty content or a faulty --set returns Usage. The plan may be partly
// filled after an error, so use it only on Ok.
int PlanApply(const CliOptions& o, const Console& console, ApplyPlan& plan) {
    // An alias, so each change below lands in the plan itself.
    ModuleSettingsRecord& settings = plan.settings;
    // The whole profile is read and checked before the port is looked at.
    const QString fileName = o.arguments.at(0);
    // Too large is one refusal, however large (the read below stops there too).
    const QFileInfo info(fileName);
    // Anything that is not a plain file passes by here and is left to ReadRegularFile() to judge.
    if (info.isFile() && info.size() > Profile::kMaxBytes) {
        console.error(QStringLiteral("%1: longer than %2 bytes; not a profile")
                          .arg(fileName)
                          .arg(Profile::kMaxBytes));
        return ExitCode::Usage;
    }
    QByteArray bytes;
    // Asks for one byte beyond the limit, 65537. A file that grew since the check above then still
    // arrives too long and is refused by Parse(), instead of being cut to a beginning that might
    // pass.
    const FileResult read = ReadRegularFile(fileName, Profile::kMaxBytes + 1, bytes);
    if (!read.ok) {
        console.error(QStringLiteral("%1: %2").arg(fileName, read.reason));
        return ExitCode::Failure;
    }
    const Profile::Parsed profile = Profile::Parse(bytes);
    if (!profile.ok()) {
        console.error(QStringLiteral("%1: %2").arg(fileName, profile.error));
        return ExitCode::Usage;
    }
    settings = profile.settings;
    plan.profile = RecordedFile(fileName, bytes);
    const bool several = o.stations.size() > 1;
    if (several && settings.address) {
        // One address for every module on the line would make them collide.
        console.error(QStringLiteral("%1: address = %2 is not applied to a list of stations; each "
                                     "keeps its own")
                          .arg(fileName)
                          .arg(*settings.address));
        // After this reset, an address found in the settings of a list can only come from --set,
        // which the loop below relies on.
        settings.address.reset();
    }
    for (const QString& item : o.sets) {
        // Normalised the way SetItem() does it, so "Baud=9600" and "baud = 19200" count as the
        // same key.
        const QString key = item.left(item.indexOf(QLatin1Char('='))).trimmed().toLower();
        if (plan.sets.contains(key)) {
            Usage(console, QStringLiteral("--set %1 is given twice").arg(key));
            return ExitCode::Usage;
        }
        const QString refused = Profile::SetItem(item, settings);
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Entered before the refusal is looked at, so a refused item is in plan.sets too.
        plan.sets.insert(item.left(eq).trimmed().toLower(), item.mid(eq + 1).trimmed());
        if (!refused.isEmpty()) {
            Usage(console, QStringLiteral("--set %1: %2").arg(item, refused));
            return ExitCode::Usage;
        }
        // Unlike an address in the file, which is dropped with a message, one given by --set ends
        // the command.
        if (several && settings.address) {
            Usage(console, QStringLiteral("--set address goes with one station, not a list"));
            return ExitCode::Usage;
        }
    }
    return ExitCode::Ok;
}

namespace {

// One station's apply: the writes, their read-back, what is told and recorded.
StationTurn applyStation(Session& s, const ApplyPlan& plan, int station) {
    const ModuleSettingsRecord& settings = plan.settings;
    const Console& console = s.console();
    const bool several = s.options().stations.size() > 1;
    QJsonObject entry = s.reportHeader();
    entry.insert(QStringLiteral("profile"), plan.profile);
    if (!plan.sets.isEmpty())
        entry.insert(QStringLiteral("set"), plan.sets);
    // Has to come before any request to the module. The profile and the sets are already in the
    // entry, so a station refused here is still recorded with what was meant for it.
    const int guarded = GuardStationZero(s);
    if (guarded != ExitCode::Ok)
        return {s.record(entry, guarded), {}};
    if (s.recording()) {
        s.addModuleId(entry);
        // Read for the record alone: if it fails, the error is noted in the entry, and the apply
        // goes on with its status untouched.
        const auto before = s.module().readSettings();
        if (before.ok())
            entry.insert(QStringLiteral("before"), settingsJson(before.value));
        else
            entry.insert(QStringLiteral("before"),
                         QJsonObject{{QStringLiteral("error"),
                                      before.error.describe(s.options().line.timeoutMs)}});
    }
    Applied a;
    applyTo(s, settings, a);
    // Every difference is told, also when a later step failed.
    for (const QString& d : a.differences)
        console.error(QStringLiteral("differs after apply: ") +
                      (several ? QStringLiteral("station %1: ").arg(station) : QString()) + d);
    // Merged, not assigned, so a worse status from a failed request is kept.
    if (!a.differences.isEmpty())
        a.status = WorseStatus(a.status, ExitCode::Mismatch);
    // Counts the attempted writes, not the items of the plan. With five items and the third
    // failing, two entries were read back and one holds the error: total is 3, and the line below
    // may say "2 of 3 settings confirmed".
    const int total = a.writes.size();

    if (s.recording()) {
        entry.insert(QStringLiteral("writes"), a.writes);
        // After a port failure there is no line left to read from. If the address was changed,
        // this read already goes to the new one. A failed read just leaves "after" out.
        if (a.status != ExitCode::Port) {
            const auto after = s.module().readSettings();
            if (after.ok())
                entry.insert(QStringLiteral("after"), settingsJson(after.value));
        }
        entry.insert(QStringLiteral("differences"), QJsonArray::fromStringList(a.differences));
        if (!a.failures.isEmpty())
            entry.insert(QStringLiteral("failures"), QJsonArray::fromStringList(a.failures));
        // A failed request outweighs a difference, whatever the exit status says.
        if (!a.failures.isEmpty())
            entry.insert(QStringLiteral("verdict"), QStringLiteral("failed"));
        a.status =
            s.record(entry, a.status, (a.failures + a.differences).join(QStringLiteral("; ")));
    }

    StationTurn turn{a.status, {}};
    // "applied" counts the settings confirmed by read-back, not those merely sent. In plain text,
    // a single station that did not end with Ok gets no summary line here.
    if (console.json()) {
        turn.json =
            QJsonObject{{QStringLiteral("applied"), a.confirmed},
                        {QStringLiteral("differences"), QJsonArray::fromStringList(a.differences)}};
        if (!a.failures.isEmpty()) {
            turn.json.insert(QStringLiteral("error"), a.failures.join(QStringLiteral("; ")));
            turn.json.insert(QStringLiteral("exit"), a.status);
        }
        if (!several)
            console.line(compact(turn.json));
    } else if (a.status == ExitCode::Ok) {
        console.line((several ? QStringLiteral("station %1: ").arg(station) : QString()) +
                     QStringLiteral("%1 settings written and read back").arg(total));
    } else if (several) {
        console.line(QStringLiteral("station %1: %2 of %3 settings confirmed")
                         .arg(station)
                         .arg(a.confirmed)
                         .arg(total));
    }
    return turn;
}

} // namespace

// The same plan goes to each station unchanged. It must come from PlanApply(), which keeps an
// address out of it when there are several stations; otherwise they would all be given the same
// one.
int RunApply(Session& s, const ApplyPlan& plan) {
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    return ForEachStationResult(s, [&](int station) { return applyStation(s, plan, station); });
}
