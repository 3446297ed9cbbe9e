#include "Commands.h"

#include "CheckCommand.h"
#include "CommandSupport.h"
#include "ExitCodes.h"
#include "FileTarget.h"
#include "ModuleClient.h"
#include "PortNameMap.h"
#include "PortResolver.h"
#include "Registers.h"
#include "ValueParsers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

using namespace DeviceValues;

namespace {

// ---- ports

int runPorts(const PortNameMap& names, const Console& console, const PortProbe& opens) {
    QJsonObject found;
    QStringList lines;
    for (int n = 1; n <= 100; ++n) {
        if (!opens(n))
            continue;
        const QString device = names.devicePath(n);
        found.insert(QStringLiteral("COM%1").arg(n), device);
        lines << QStringLiteral("COM%1 %2").arg(n).arg(device);
    }
    if (console.json())
        console.line(QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Compact)));
    else if (!lines.isEmpty())
        console.line(lines.join(QLatin1Char('\n')));
    return ExitCode::Ok;
}

bool checkCommandOptions(const CliOptions& o, const QStringList& allowed, const Console& console) {
    for (const QString& option : o.commandOptions) {
        if (!allowed.contains(option))
            return Usage(console, QStringLiteral("%1 does not go with %2").arg(option, o.command));
    }
    return true;
}

} // namespace

namespace {

// What each command takes beyond the line options, and whether it goes
// through a list of stations.
struct CommandRules {
    QString name;
    QStringList options;
    bool stationList;
};

const QList<CommandRules>& Rules() {
    static const QList<CommandRules> rules = {
        {QStringLiteral("ports"), {}, false},
        {QStringLiteral("read"),
         {QStringLiteral("--hundredths"), QStringLiteral("--report")},
         true},
        {QStringLiteral("write"), {QStringLiteral("--report")}, false},
        {QStringLiteral("restart"), {QStringLiteral("--wait"), QStringLiteral("--report")}, false},
        {QStringLiteral("watch"),
         QStringList{QStringLiteral("--interval"), QStringLiteral("--count"),
                     QStringLiteral("--hundredths"), QStringLiteral("--output")} +
             MqttOptionNames(),
         true},
        {QStringLiteral("scan"),
         {QStringLiteral("--addresses"), QStringLiteral("--bauds"), QStringLiteral("--parities")},
         false},
        {QStringLiteral("dump"), {QStringLiteral("--strict"), QStringLiteral("--report")}, true},
        {QStringLiteral("apply"), {QStringLiteral("--set"), QStringLiteral("--report")}, true},
        {QStringLiteral("trim"),
         {QStringLiteral("--reference"), QStringLiteral("--samples"), QStringLiteral("--report")},
         false},
        {QStringLiteral("check"),
         QStringList{QStringLiteral("--hundredths"), QStringLiteral("--report")} +
             CertificateOptionNames(),
         true},
    };
    return rules;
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

} // namespace

int RunCli(const CliOptions& o, LineOpener& opener, const PortNameMap& names,
           const PortProbe& portOpens, const Console& console) {
    if (o.command.isEmpty()) {
        Usage(console, QStringLiteral("no command given"));
        return ExitCode::Usage;
    }
    const CommandRules* rules = nullptr;
    for (const CommandRules& r : Rules()) {
        if (r.name == o.command)
            rules = &r;
    }
    if (!rules) {
        Usage(console, QStringLiteral("unknown command '%1'").arg(o.command));
        return ExitCode::Usage;
    }
    if (!checkCommandOptions(o, rules->options, console))
        return ExitCode::Usage;
    QString mqttError;
    if (o.command == QLatin1String("watch") &&
        !CheckMqttOptions(o.mqtt, o.commandOptions, mqttError)) {
        Usage(console, mqttError);
        return ExitCode::Usage;
    }
    if (o.stations.size() > 1 && !rules->stationList) {
        Usage(console, QStringLiteral("%1 goes to one station (--address N); a list goes with "
                                      "read, watch, dump and apply")
                           .arg(o.command));
        return ExitCode::Usage;
    }

    // Every value is checked before the port is looked at.
    std::optional<ReadPlan> read;
    std::optional<WritePlan> write;
    std::optional<TrimPlan> trim;
    std::optional<CheckRun> check;
    ModuleSettingsRecord profile;
    if (o.command == QLatin1String("read")) {
        if (!(read = PlanRead(o, console)))
            return ExitCode::Usage;
    } else if (o.command == QLatin1String("write")) {
        if (!(write = PlanWrite(o, console)))
            return ExitCode::Usage;
    } else if (o.command == QLatin1String("trim")) {
        if (!(trim = PlanTrim(o, console)))
            return ExitCode::Usage;
    } else if (o.command == QLatin1String("check")) {
        if (!(check = PlanCheck(o, console)))
            return ExitCode::Usage;
    } else {
        const bool takesFile =
            o.command == QLatin1String("dump") || o.command == QLatin1String("apply");
        const int maxArguments = takesFile ? 1 : 0;
        if (o.arguments.size() > maxArguments) {
            Usage(console, QStringLiteral("%1 takes %2")
                               .arg(o.command, maxArguments ? QStringLiteral("one file")
                                                            : QStringLiteral("no argument")));
            return ExitCode::Usage;
        }
        if (o.command == QLatin1String("apply") && o.arguments.isEmpty()) {
            Usage(console, QStringLiteral("apply needs a profile file"));
            return ExitCode::Usage;
        }
    }
    if (o.command == QLatin1String("apply")) {
        const int planned = PlanApply(o, console, profile);
        if (planned != ExitCode::Ok)
            return planned;
    }

    // Files to be written: what stands there is looked at before the port.
    QStringList replaced;
    if (o.command == QLatin1String("watch") && !o.output.isEmpty())
        replaced << o.output;
    if (!o.certificate.file.isEmpty())
        replaced << o.certificate.file;
    const QString dumpFile = o.command == QLatin1String("dump") ? o.arguments.value(0) : QString();
    if (!dumpFile.isEmpty() && dumpFile != QLatin1String("-")) {
        if (o.stations.size() > 1 && !dumpFile.contains(QStringLiteral("{station}"))) {
            Usage(console, QStringLiteral("dump of several stations: FILE names each with "
                                          "{station}, e.g. module-{station}.ini"));
            return ExitCode::Usage;
        }
        for (int station : o.stations)
            replaced << DumpFileOf(dumpFile, station);
    }
    for (const QString& path : replaced) {
        if (!replaceableOrSaid(path, console))
            return ExitCode::Failure;
    }

    if (o.command == QLatin1String("ports"))
        return runPorts(names, console, portOpens);

    if (o.port.isEmpty()) {
        Usage(console, QStringLiteral("--port COMn or --port DEVICE is needed"));
        return ExitCode::Usage;
    }
    RunReport report;
    if (!o.report.isEmpty()) {
        const FileResult opened = report.open(o.report);
        if (!opened.ok) {
            console.error(QStringLiteral("%1: %2").arg(o.report, opened.reason));
            return ExitCode::Failure;
        }
    }
    const ResolvedPort port = ResolvePort(o.port, names);
    if (!port.ok()) {
        console.error(port.error);
        return ExitCode::Port;
    }
    Session session(o, opener, port, console, report.isOpen() ? &report : nullptr, &names);
    if (read)
        return RunRead(session, *read);
    if (write)
        return RunWrite(session, *write);
    if (trim)
        return RunTrim(session, *trim);
    if (check)
        return RunCheck(session, *check);
    if (o.command == QLatin1String("restart"))
        return RunRestart(session);
    if (o.command == QLatin1String("watch"))
        return RunWatch(session);
    if (o.command == QLatin1String("scan"))
        return RunScan(session, o);
    if (o.command == QLatin1String("dump"))
        return RunDump(session, dumpFile);
    return RunApply(session, profile);
}
