#include "Commands.h"

#include "CommandSupport.h"
#include "ExitCodes.h"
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

// ---- Session and shown forms

Session::~Session() {
    if (master_ && master_->station() == 0 && master_->answeredBy() > 0)
        console_.note(
            QStringLiteral("station 0 was answered by station %1").arg(master_->answeredBy()));
}

int Session::open() {
    return open(lineConfig());
}

LineConfig Session::lineConfig() const {
    LineConfig line = options_.line;
    line.device = port_.device;
    return line;
}

int Session::open(const LineConfig& line, bool quiet) {
    master_.reset();
    client_.reset();
    OpenFailure failure;
    master_ = opener_.open(line, &failure);
    if (!master_) {
        if (!quiet)
            console_.error(QStringLiteral("%1: %2").arg(port_.label, failure.message));
        return ExitCode::Port;
    }
    master_->setStation(options_.station);
    client_ = std::make_unique<ModuleClient>(*master_);
    return ExitCode::Ok;
}

void Session::followAddress(int address) {
    if (master_->station() != 0)
        master_->setStation(address);
}

int Session::fail(const QString& what, const MasterError& error) const {
    console_.noteFailure(error.describe(options_.line.timeoutMs),
                         master_ ? master_->station() : options_.station);
    console_.error(QStringLiteral("%1: station %2 on %3: %4")
                       .arg(what)
                       .arg(master_ ? master_->station() : options_.station)
                       .arg(port_.label, error.describe(options_.line.timeoutMs)));
    return ExitCode::OfError(error);
}

bool Usage(const Console& console, const QString& text) {
    console.error(text + QStringLiteral(" (see --help)"));
    return false;
}

namespace Shown {

QJsonValue temperatureJson(const Temperature& t) {
    // A broken sensor has no number: null (the text form shows "错误").
    return t.broken ? QJsonValue(QJsonValue::Null) : QJsonValue(t.degrees());
}

QJsonValue baudJson(uint8_t code) {
    const auto rate = BaudRateOfCode(code);
    return rate ? QJsonValue(*rate) : QJsonValue(codeText(code));
}

QJsonValue stopJson(uint8_t code) {
    const auto text = StopBitsText(code);
    return text ? QJsonValue(text->toDouble()) : QJsonValue(codeText(code));
}

QJsonValue offsetJson(int16_t tenths) {
    return QJsonValue(tenths / 10.0);
}

QString registerText(uint16_t reg, uint16_t value) {
    const uint8_t code = CodeOfRegister(value);
    if (reg == REG_BAUD)
        return baudText(code);
    if (reg == REG_STOP_BITS)
        return stopText(code);
    if (reg == REG_PARITY)
        return parityText(code);
    if (IsOffsetRegister(reg))
        return OffsetText(OffsetTenthsFromRegister(value));
    if (IsInputTypeRegister(reg))
        return inputTypeText(code);
    return QString::number(code);
}

} // namespace Shown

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

int RunCli(const CliOptions& o, LineOpener& opener, const PortNameMap& names,
           const PortProbe& portOpens, const Console& console) {
    static const QStringList commands = {QStringLiteral("ports"), QStringLiteral("read"),
                                         QStringLiteral("write"), QStringLiteral("restart"),
                                         QStringLiteral("watch"), QStringLiteral("scan"),
                                         QStringLiteral("dump"),  QStringLiteral("apply")};
    if (o.command.isEmpty()) {
        Usage(console, QStringLiteral("no command given"));
        return ExitCode::Usage;
    }
    if (!commands.contains(o.command)) {
        Usage(console, QStringLiteral("unknown command '%1'").arg(o.command));
        return ExitCode::Usage;
    }

    // Every value is checked before the port is looked at.
    std::optional<ReadPlan> read;
    std::optional<WritePlan> write;
    QStringList allowed;
    int maxArguments = 0;
    if (o.command == QLatin1String("read")) {
        allowed = {QStringLiteral("--hundredths")};
        if (!checkCommandOptions(o, allowed, console) || !(read = PlanRead(o, console)))
            return ExitCode::Usage;
    } else if (o.command == QLatin1String("write")) {
        if (!checkCommandOptions(o, allowed, console) || !(write = PlanWrite(o, console)))
            return ExitCode::Usage;
    } else {
        if (o.command == QLatin1String("watch"))
            allowed = {QStringLiteral("--interval"), QStringLiteral("--count"),
                       QStringLiteral("--hundredths"), QStringLiteral("--output")};
        else if (o.command == QLatin1String("scan"))
            allowed = {QStringLiteral("--addresses"), QStringLiteral("--bauds"),
                       QStringLiteral("--parities")};
        if (o.command == QLatin1String("dump") || o.command == QLatin1String("apply"))
            maxArguments = 1;
        if (!checkCommandOptions(o, allowed, console))
            return ExitCode::Usage;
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
    ModuleSettingsRecord profile;
    if (o.command == QLatin1String("apply")) {
        const int planned = PlanApply(o.arguments.at(0), console, profile);
        if (planned != ExitCode::Ok)
            return planned;
    }

    if (o.command == QLatin1String("ports"))
        return runPorts(names, console, portOpens);

    if (o.port.isEmpty()) {
        Usage(console, QStringLiteral("--port COMn or --port DEVICE is needed"));
        return ExitCode::Usage;
    }
    const ResolvedPort port = ResolvePort(o.port, names);
    if (!port.ok()) {
        console.error(port.error);
        return ExitCode::Port;
    }
    Session session(o, opener, port, console);
    if (read)
        return RunRead(session, *read);
    if (write)
        return RunWrite(session, *write);
    if (o.command == QLatin1String("restart"))
        return RunRestart(session);
    if (o.command == QLatin1String("watch"))
        return RunWatch(session);
    if (o.command == QLatin1String("scan"))
        return RunScan(session, o);
    if (o.command == QLatin1String("dump"))
        return RunDump(session, o.arguments.value(0));
    return RunApply(session, profile);
}
