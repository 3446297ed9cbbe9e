/*
 * Turns one parsed command line into an exit status, in two stages. planned() checks the command,
 * its options, its station count, its own arguments and the files it would replace, and hands back
 * a PlannedCommand that holds the work as a function not yet called. RunCli() then calls that
 * function, either at once for a plan that needs no port, or on a Session once the report file is
 * open and the port name is resolved. The rows of CliCommandTable() tie a command's name and help
 * lines to its plan function. A refusal is said on the console before its status is returned,
 * because RecordRefusedRun() takes the failure text from there.
 */
#include "Commands.h"

#include "CommandSupport.h"
#include "CommandTable.h"
#include "ExitCodes.h"
#include "FileTarget.h"
#include "ModuleClient.h"
#include "PortNameMap.h"
#include "PortResolver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace {

// ---- ports

// The numbers to try: the default map's and, beyond it, every comN link.
QList<int> portNumbers(const PortNameMap& names) {
#ifdef Q_OS_WIN
    Q_UNUSED(names);
    constexpr int kHighest = 256; // Windows numbers its ports up to COM256
#else
    constexpr int kHighest = 100;
#endif
    QList<int> numbers;
    for (int n = 1; n <= kHighest; ++n)
        numbers << n;
#ifndef Q_OS_WIN
    // The folder is taken from where the link of port 1 would be, so the names of the links and
    // their place stay the business of PortNameMap.
    const QDir folder = QFileInfo(names.linkPath(1)).dir();
    // No leading zero is taken, so "com07" is no second name for port 7. Nine digits at most keep
    // the number within an int: 999999999 still fits, a tenth digit might not.
    static const QRegularExpression link(QStringLiteral("^com([1-9][0-9]{0,8})$"));
    // QDir::System is needed because links to device nodes are not regular files and would be left
    // out of the listing without it.
    for (const QString& entry :
         folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const auto m = link.match(entry);
        // An entry that does not match gives 0, which the test below drops together with the
        // numbers the first loop already added. With the limit of 100, com7 adds nothing and
        // com120 is appended.
        const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (n > kHighest && !numbers.contains(n))
            numbers << n;
    }
    // The folder is listed by name, where com1000 comes before com200. Sorting puts the lines of
    // runPorts() in order of number and makes last() the highest number tried, which its error
    // message names.
    std::sort(numbers.begin(), numbers.end());
#endif
    return numbers;
}

// Probes the numbers in rising order and collects those that open twice over, as a JSON object and
// as text lines, so one pass serves both kinds of output. The probe decides alone whether a port
// is listed; the device path is looked up just for those that open.
int runPorts(const PortNameMap& names, const Console& console, const PortProbe& opens) {
    QJsonObject found;
    QStringList lines;
    const QList<int> numbers = portNumbers(names);
    for (int n : numbers) {
        if (!opens(n))
            continue;
        const QString device = names.devicePath(n);
        // QJsonObject keeps its keys sorted as strings, so in JSON COM10 comes before COM2, while
        // the text lines stay in order of number.
        found.insert(QStringLiteral("COM%1").arg(n), device);
        lines << QStringLiteral("COM%1 %2").arg(n).arg(device);
    }
    if (lines.isEmpty()) {
        // Nothing is no success: a script must not take it for a list.
        console.error(QStringLiteral("no port opens (COM1~COM%1 and the comN links tried)")
                          .arg(numbers.isEmpty() ? 0 : numbers.last()));
        return ExitCode::Port;
    }
    if (console.json())
        console.line(QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Compact)));
    else
        console.line(lines.join(QLatin1Char('\n')));
    return ExitCode::Ok;
}

// A command that takes no argument.
bool noArguments(const CliOptions& o, const Console& console) {
    if (o.arguments.isEmpty())
        return true;
    return Usage(console, QStringLiteral("%1 takes no argument").arg(o.command));
}

// Wraps work that needs a session. The status stays 0 and runWithoutPort stays empty, which is
// what sends RunCli() on to the port.
PlannedCommand onLine(std::function<int(Session&)> run) {
    PlannedCommand p;
    p.run = std::move(run);
    return p;
}

// ---- each command's plan: its arguments and values checked, nothing sent

PlannedCommand planPorts(const CliOptions& o, const Console& console, const CommandContext& c) {
    if (!noArguments(o, console))
        return PlannedCommand::refused(ExitCode::Usage);
    PlannedCommand p;
    // The captures bind to the objects the context refers to, not to the context itself. RunCli()
    // builds the CommandContext as a temporary that is gone when this function runs; capturing c
    // by reference would leave it dangling.
    p.runWithoutPort = [&names = c.names, &console, &opens = c.portOpens] {
        return runPorts(names, console, opens);
    };
    return p;
}

// An empty optional means refused. The plan is copied into the function because the local one ends
// with this call, long before the session exists.
PlannedCommand planRead(const CliOptions& o, const Console& console, const CommandContext&) {
    const std::optional<ReadPlan> read = PlanRead(o, console);
    if (!read)
        return PlannedCommand::refused(ExitCode::Usage);
    return onLine([plan = *read](Session& s) { return RunRead(s, plan); });
}

PlannedCommand planWrite(const CliOptions& o, const Console& console, const CommandContext&) {
    const std::optional<WritePlan> write = PlanWrite(o, console);
    if (!write)
        return PlannedCommand::refused(ExitCode::Usage);
    return onLine([plan = *write](Session& s) { return RunWrite(s, plan); });
}

PlannedCommand planRestart(const CliOptions& o, const Console& console, const CommandContext&) {
    if (!noArguments(o, console))
        return PlannedCommand::refused(ExitCode::Usage);
    // RunRestart already has the signature of a plan's work and needs no checked values, so it is
    // passed as it is.
    return onLine(RunRestart);
}

// The MQTT options are checked before the arguments, so with both wrong the MQTT message is the
// one given.
PlannedCommand planWatch(const CliOptions& o, const Console& console, const CommandContext&) {
    QString mqttError;
    if (!CheckMqttOptions(o.mqtt, o.commandOptions, mqttError)) {
        Usage(console, mqttError);
        return PlannedCommand::refused(ExitCode::Usage);
    }
    if (!noArguments(o, console))
        return PlannedCommand::refused(ExitCode::Usage);
    PlannedCommand p = onLine(RunWatch);
    // Naming the output file here lets planned() inspect it before the port is resolved. Without
    // an output file there is nothing to inspect.
    if (!o.output.isEmpty())
        p.replacedFiles << o.output;
    return p;
}

PlannedCommand planScan(const CliOptions& o, const Console& console, const CommandContext&) {
    if (!noArguments(o, console))
        return PlannedCommand::refused(ExitCode::Usage);
    // The options are held by reference, not copied. They belong to the caller of RunCli() and
    // outlive the run; a plan kept beyond that call would not be usable.
    return onLine([&o](Session& s) { return RunScan(s, o); });
}

PlannedCommand planDump(const CliOptions& o, const Console& console, const CommandContext&) {
    if (o.arguments.size() > 1) {
        Usage(console, QStringLiteral("dump takes one file"));
        return PlannedCommand::refused(ExitCode::Usage);
    }
    // value(0) gives an empty string when no file was named, where at(0) would be out of range.
    const QString file = o.arguments.value(0);
    PlannedCommand p = onLine([file](Session& s) { return RunDump(s, file); });
    // Without a file name, or with "-", no file is replaced. The test for {station} below is then
    // skipped too, so several stations are accepted here.
    if (file.isEmpty() || file == QLatin1String("-"))
        return p;
    // Without the placeholder, stations 3 and 4 would share one file name and the second dump
    // would replace the first.
    if (o.stations.size() > 1 && !file.contains(QStringLiteral("{station}"))) {
        Usage(console, QStringLiteral("dump of several stations: FILE names each with "
                                      "{station}, e.g. module-{station}.ini"));
        return PlannedCommand::refused(ExitCode::Usage);
    }
    // Each station's own file goes on the list, so one unsuitable target among them refuses the
    // whole dump before the first station is read.
    for (int station : o.stations)
        p.replacedFiles << DumpFileOf(file, station);
    return p;
}

// Needs exactly one argument. The two wrong counts are tested apart so that each gets its own
// message.
PlannedCommand planApply(const CliOptions& o, const Console& console, const CommandContext&) {
    if (o.arguments.size() > 1) {
        Usage(console, QStringLiteral("apply takes one file"));
        return PlannedCommand::refused(ExitCode::Usage);
    }
    if (o.arguments.isEmpty()) {
        Usage(console, QStringLiteral("apply needs a profile file"));
        return PlannedCommand::refused(ExitCode::Usage);
    }
    ApplyPlan plan;
    // PlanApply() gives a status instead of a yes or no, and it is passed on unchanged, so a
    // refusal here need not be a usage error.
    const int planned = PlanApply(o, console, plan);
    if (planned != ExitCode::Ok)
        return PlannedCommand::refused(planned);
    return onLine([plan](Session& s) { return RunApply(s, plan); });
}

PlannedCommand planTrim(const CliOptions& o, const Console& console, const CommandContext&) {
    const std::optional<TrimPlan> trim = PlanTrim(o, console);
    if (!trim)
        return PlannedCommand::refused(ExitCode::Usage);
    return onLine([plan = *trim](Session& s) { return RunTrim(s, plan); });
}

// Compares the options given with the table rows of the same name and refuses at the first one
// whose command list lacks the current command. A name found in no row passes, and so does a
// command line without such options.
bool checkCommandOptions(const CliOptions& o, const Console& console) {
    const QList<CliOption> options = AllCliOptions();
    for (const QString& given : o.commandOptions) {
        for (const CliOption& option : options) {
            if (option.name == given && !option.commands.contains(o.command))
                return Usage(console,
                             QStringLiteral("%1 does not go with %2").arg(given, o.command));
        }
    }
    return true;
}

// A file the command will replace: anything but a regular file (or nothing)
// there is refused before the module is read, and left as it is.
bool replaceableOrSaid(const QString& path, const Console& console) {
    const FileTarget target = FileTarget::Inspect(path);
    if (target.replaceable())
        return true;
    console.error(QStringLiteral("%1: %2").arg(path, target.refusal()));
    return false;
}

// The command and its options checked and planned; a refused one says why.
PlannedCommand planned(const CliOptions& o, const Console& console, const CommandContext& c) {
    // The order matters: the option and station checks below need a known command, and the files
    // are known once the command's own plan has been made.
    if (o.command.isEmpty()) {
        Usage(console, QStringLiteral("no command given"));
        return PlannedCommand::refused(ExitCode::Usage);
    }
    const CliCommand* command = FindCliCommand(o.command);
    if (!command) {
        Usage(console, QStringLiteral("unknown command '%1'").arg(o.command));
        return PlannedCommand::refused(ExitCode::Usage);
    }
    if (!checkCommandOptions(o, console))
        return PlannedCommand::refused(ExitCode::Usage);
    // Two stations with write are refused here, while with read they go on, as the stationList
    // flag of the table row decides. A new command that takes lists must set that flag, and the
    // message below names those commands by hand.
    if (o.stations.size() > 1 && !command->stationList) {
        Usage(console, QStringLiteral("%1 goes to one station (--address N); a list goes with "
                                      "read, watch, dump and apply")
                           .arg(o.command));
        return PlannedCommand::refused(ExitCode::Usage);
    }
    // The command's own status is kept, so what the plan function chose reaches the exit status
    // and the record.
    PlannedCommand p = command->plan(o, console, c);
    if (p.status != ExitCode::Ok)
        return p;
    // Stops at the first file that cannot be replaced. This is a Failure (1) and not a Usage error
    // (2), since the command line itself was well formed.
    for (const QString& path : p.replacedFiles) {
        if (!replaceableOrSaid(path, console))
            return PlannedCommand::refused(ExitCode::Failure);
    }
    return p;
}

} // namespace

// Built at the first call and kept for the life of the program, so the references and pointers
// handed out stay valid. The order of the rows is also the order of the commands in the help text.
const QList<CliCommand>& CliCommandTable() {
    static const QList<CliCommand> table = {
        {"ports",
         {{"ports", {}, "the COM numbers that open, with their devices"}},
         false,
         planPorts},
        {"read",
         {{"read id|address|baud|stop|parity|device-temp", {}, {}},
          {"read temp [CH]", {}, "channel temperatures, all six without CH"},
          {"read input-type [CH]", {}, "input types by name (PT100, K, ...)"},
          {"read offset [CH]", {}, "offsets in degrees"},
          {"read all", {}, "the whole state of the module"}},
         true,
         planRead},
        {"write",
         {{"write address N", {}, "new station address 1-254 (read back at N)"},
          {"write baud BPS", {}, DeviceValues::SettableBaudRatesText()},
          {"write stop 1|2", {}, {}},
          {"write parity none|odd|even", {}, {}},
          {"write input-type CH TYPE",
           {},
           "CH 1-6, TYPE one of " + DeviceValues::InputTypeNames().join(QStringLiteral(", "))},
          {"write offset CH VALUE", {}, "VALUE -12.8 to 12.7 degrees"}},
         false,
         planWrite},
        {"restart", {{"restart", {}, "restart the module"}}, false, planRestart},
        {"trim",
         {{"trim CH|all --reference T",
           {},
           "offset trim: reads the channel, writes the offset\n"
           "that brings it to T, reads again (as found,\n"
           "offset written, as left)"}},
         false,
         planTrim},
        {"watch",
         {{"watch", {}, "the six temperatures as CSV rows (time in UTC)"}},
         true,
         planWatch},
        {"scan", {{"scan", {}, "which stations answer, at which settings"}}, false, planScan},
        {"dump",
         {{"dump [FILE]",
           {},
           "the configuration as a profile (INI text); with\n"
           "a station list FILE names each with {station}"}},
         true,
         planDump},
        {"apply",
         {{"apply FILE", {}, "write a profile, line settings last; read back"}},
         true,
         planApply},
    };
    return table;
}

// Compares the whole name with its case, so "Read" finds nothing. The pointer leads into the
// static table: callers must not delete it, and must expect null for an unknown name.
const CliCommand* FindCliCommand(const QString& name) {
    for (const CliCommand& command : CliCommandTable()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

QList<CliOption> AllCliOptions() {
    return CliOptionTable() + MqttOptionRows();
}

// Does nothing without a report file. The failure text comes from the console, so the error must
// have been said before this is called.
void RecordRefusedRun(const CliOptions& o, const Console& console, int status) {
    if (o.report.isEmpty())
        return;
    RunReport report;
    if (!report.open(o.report).ok)
        return; // its own failure was said, or it is the refusal itself
    // The port is recorded as it was typed, since a refusal may come before it is resolved. A
    // station is named when there is exactly one; with a list the field is left unset.
    QJsonObject entry = RunReport::Header(
        ReportContext(o, o.port, o.line.describe(),
                      o.stations.size() == 1 ? std::optional<int>(o.station) : std::nullopt));
    FinishRecord(entry, status, console.firstFailure(), 0);
    if (!report.append(entry).ok)
        console.note(
            QStringLiteral("%1: the record of the refused run could not be written").arg(o.report));
}

int RunCli(const CliOptions& o, LineOpener& opener, const PortNameMap& names,
           const PortProbe& portOpens, const Console& console) {
    // The refusals below go through this, so that the record and the returned status agree.
    auto refused = [&](int status) {
        RecordRefusedRun(o, console, status);
        return status;
    };
    const PlannedCommand plan = planned(o, console, CommandContext{names, portOpens});
    if (plan.status != ExitCode::Ok)
        return refused(plan.status);
    // A plan without a port ends here, so the ports command asks for no --port and creates no
    // session.
    if (plan.runWithoutPort)
        return plan.runWithoutPort();
    if (o.port.isEmpty()) {
        Usage(console, QStringLiteral(
                           "--port COMn, --port DEVICE or --port URL of a network line is needed"));
        return refused(ExitCode::Usage);
    }
    // The report is opened before the port is resolved, so a report that cannot be written ends
    // the run while nothing has been sent. That failure skips refused(), which would need the same
    // file.
    RunReport report;
    if (!o.report.isEmpty()) {
        const FileResult opened = report.open(o.report);
        if (!opened.ok) {
            console.error(QStringLiteral("%1: %2").arg(o.report, opened.reason));
            return ExitCode::Failure;
        }
    }
    const ResolvedPort port = ResolvePort(o.port, names);
    // Two kinds of failure are kept apart: a port text that is itself wrong ends as Usage (2), one
    // that is well formed but cannot be resolved as Port (3).
    if (!port.ok() && port.usage) {
        Usage(console, port.error);
        return refused(ExitCode::Usage);
    }
    if (!port.ok()) {
        console.error(port.error);
        return refused(ExitCode::Port);
    }
    Session session(o, opener, port, console, report.isOpen() ? &report : nullptr, &names);
    // plan.run is set here: a plan that was not refused sets either run or runWithoutPort, and the
    // second kind has already returned. A new plan function must keep to this, as calling an empty
    // std::function throws.
    const int status = plan.run(session);
    // A run that ended before its first record (the port did not open) leaves one too.
    if (status != ExitCode::Ok && report.isOpen() && session.records() == 0)
        return refused(status);
    return status;
}
