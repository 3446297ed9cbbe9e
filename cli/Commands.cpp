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

int Session::fail(const QString& what, const MasterError& error) const {
    console_.error(QStringLiteral("%1: station %2 on %3: %4")
                       .arg(what)
                       .arg(master_ ? master_->station() : options_.station)
                       .arg(port_.label, error.describe(options_.line.timeoutMs)));
    return ExitCode::OfError(error);
}

namespace Shown {

QJsonValue temperatureJson(const Temperature& t) {
    // A broken sensor has no number: null (the text form shows "错误").
    return t.broken ? QJsonValue(QJsonValue::Null) : QJsonValue(t.degrees());
}

QString codeText(uint8_t code) {
    return QStringLiteral("code 0x") +
           QString::number(code, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

QString baudText(uint8_t code) {
    const auto rate = BaudRateOfCode(code);
    return rate ? QString::number(*rate) : codeText(code);
}

QJsonValue baudJson(uint8_t code) {
    const auto rate = BaudRateOfCode(code);
    return rate ? QJsonValue(*rate) : QJsonValue(codeText(code));
}

QString stopText(uint8_t code) {
    return StopBitsText(code).value_or(codeText(code));
}

QJsonValue stopJson(uint8_t code) {
    const auto text = StopBitsText(code);
    return text ? QJsonValue(text->toDouble()) : QJsonValue(codeText(code));
}

QString parityText(uint8_t code) {
    return ParityText(code).value_or(codeText(code));
}

QString inputTypeText(uint8_t code) {
    return InputTypeName(code).value_or(codeText(code));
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
    if (reg >= OffsetRegister(kFirstChannel) && reg <= OffsetRegister(kLastChannel))
        return OffsetText(OffsetTenthsFromRegister(value));
    if (reg >= InputTypeRegister(kFirstChannel) && reg <= InputTypeRegister(kLastChannel))
        return inputTypeText(code);
    return QString::number(code);
}

} // namespace Shown

namespace {

bool usage(const Console& console, const QString& text) {
    console.error(text + QStringLiteral(" (see --help)"));
    return false;
}

// ---- read

enum class ReadWhat { Id, Address, Baud, Stop, Parity, DeviceTemp, Temp, InputType, Offset, All };

struct ReadPlan {
    ReadWhat what = ReadWhat::Id;
    int channel = 0; // 0: all six
};

std::optional<ReadPlan> planRead(const CliOptions& o, const Console& console) {
    static const QList<QPair<QString, ReadWhat>> names = {
        {QStringLiteral("id"), ReadWhat::Id},
        {QStringLiteral("address"), ReadWhat::Address},
        {QStringLiteral("baud"), ReadWhat::Baud},
        {QStringLiteral("stop"), ReadWhat::Stop},
        {QStringLiteral("parity"), ReadWhat::Parity},
        {QStringLiteral("device-temp"), ReadWhat::DeviceTemp},
        {QStringLiteral("temp"), ReadWhat::Temp},
        {QStringLiteral("input-type"), ReadWhat::InputType},
        {QStringLiteral("offset"), ReadWhat::Offset},
        {QStringLiteral("all"), ReadWhat::All},
    };
    if (o.arguments.isEmpty()) {
        usage(console, QStringLiteral("read what? id, address, baud, stop, parity, device-temp, "
                                      "temp [CH], input-type [CH], offset [CH] or all"));
        return std::nullopt;
    }
    ReadPlan plan;
    bool known = false;
    for (const auto& [name, what] : names) {
        if (o.arguments.at(0) == name) {
            plan.what = what;
            known = true;
        }
    }
    if (!known) {
        usage(console, QStringLiteral("cannot read '%1'").arg(o.arguments.at(0)));
        return std::nullopt;
    }
    const bool perChannel = plan.what == ReadWhat::Temp || plan.what == ReadWhat::InputType ||
                            plan.what == ReadWhat::Offset;
    const int maxArgs = perChannel ? 2 : 1;
    if (o.arguments.size() > maxArgs) {
        usage(console,
              QStringLiteral("read %1 takes %2")
                  .arg(o.arguments.at(0), perChannel ? QStringLiteral("at most a channel 1~6")
                                                     : QStringLiteral("no further argument")));
        return std::nullopt;
    }
    if (o.arguments.size() == 2) {
        const Checked<int> ch = ValueParsers::Channel(o.arguments.at(1));
        if (!ch.ok()) {
            usage(console, ch.error);
            return std::nullopt;
        }
        plan.channel = *ch.value;
    }
    if (o.hundredths && plan.what != ReadWhat::Temp && plan.what != ReadWhat::All) {
        usage(console, QStringLiteral("--hundredths goes with read temp, read all and watch"));
        return std::nullopt;
    }
    return plan;
}

// Fills the report with one quantity; the failure's exit status, or Ok.
int readInto(Session& s, ReadWhat what, int channel, Report& report) {
    ModuleClient& m = s.module();
    const bool hundredths = s.options().hundredths;
    auto channelOf = [channel](qsizetype i) { return channel ? channel : static_cast<int>(i) + 1; };
    switch (what) {
    case ReadWhat::Id: {
        const auto r = m.readId();
        if (!r.ok())
            return s.fail(QStringLiteral("read id"), r.error);
        report.add(QStringLiteral("id"), r.value, QString::number(r.value));
        return ExitCode::Ok;
    }
    case ReadWhat::Address: {
        const auto r = m.readAddress();
        if (!r.ok())
            return s.fail(QStringLiteral("read address"), r.error);
        report.add(QStringLiteral("address"), r.value, QString::number(r.value));
        return ExitCode::Ok;
    }
    case ReadWhat::Baud: {
        const auto r = m.readBaudCode();
        if (!r.ok())
            return s.fail(QStringLiteral("read baud"), r.error);
        report.add(QStringLiteral("baud"), Shown::baudJson(r.value), Shown::baudText(r.value));
        return ExitCode::Ok;
    }
    case ReadWhat::Stop: {
        const auto r = m.readStopBitsCode();
        if (!r.ok())
            return s.fail(QStringLiteral("read stop"), r.error);
        report.add(QStringLiteral("stop"), Shown::stopJson(r.value), Shown::stopText(r.value));
        return ExitCode::Ok;
    }
    case ReadWhat::Parity: {
        const auto r = m.readParityCode();
        if (!r.ok())
            return s.fail(QStringLiteral("read parity"), r.error);
        report.add(QStringLiteral("parity"), Shown::parityText(r.value),
                   Shown::parityText(r.value));
        return ExitCode::Ok;
    }
    case ReadWhat::DeviceTemp: {
        const auto r = m.readDeviceTemperature();
        if (!r.ok())
            return s.fail(QStringLiteral("read device-temp"), r.error);
        report.add(QStringLiteral("device-temp"), Shown::temperatureJson(r.value), r.value.text());
        return ExitCode::Ok;
    }
    case ReadWhat::Temp: {
        const auto r = m.readTemperatures(channel, hundredths);
        if (!r.ok())
            return s.fail(QStringLiteral("read temp"), r.error);
        for (qsizetype i = 0; i < r.value.size(); ++i)
            report.addChannel(QStringLiteral("temp"), channelOf(i),
                              Shown::temperatureJson(r.value[i]), r.value[i].text());
        return ExitCode::Ok;
    }
    case ReadWhat::InputType: {
        const auto r = m.readInputTypes(channel);
        if (!r.ok())
            return s.fail(QStringLiteral("read input-type"), r.error);
        for (qsizetype i = 0; i < r.value.size(); ++i)
            report.addChannel(QStringLiteral("input-type"), channelOf(i),
                              Shown::inputTypeText(r.value[i]), Shown::inputTypeText(r.value[i]));
        return ExitCode::Ok;
    }
    case ReadWhat::Offset: {
        const auto r = m.readOffsets(channel);
        if (!r.ok())
            return s.fail(QStringLiteral("read offset"), r.error);
        for (qsizetype i = 0; i < r.value.size(); ++i)
            report.addChannel(QStringLiteral("offset"), channelOf(i), Shown::offsetJson(r.value[i]),
                              OffsetText(r.value[i]));
        return ExitCode::Ok;
    }
    case ReadWhat::All:
        break;
    }
    // The whole state: an item the module refuses is named and the rest
    // still read; a silent line ends it at once.
    int status = ExitCode::Ok;
    for (ReadWhat item :
         {ReadWhat::Id, ReadWhat::Address, ReadWhat::Baud, ReadWhat::Stop, ReadWhat::Parity,
          ReadWhat::DeviceTemp, ReadWhat::Temp, ReadWhat::InputType, ReadWhat::Offset}) {
        const int r = readInto(s, item, 0, report);
        if (r == ExitCode::Ok)
            continue;
        if (status == ExitCode::Ok)
            status = r;
        if (r != ExitCode::Exception)
            break;
    }
    return status;
}

int runRead(Session& s, const ReadPlan& plan) {
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    Report report;
    const int status = readInto(s, plan.what, plan.channel, report);
    if (!report.isEmpty())
        report.print(s.console());
    return status;
}

// ---- write

struct WritePlan {
    QString what; // "address", "offset CH1", ... for messages
    uint16_t reg = 0;
    uint16_t value = 0;
    QJsonValue json; // the value as shown
    QString text;
    bool newAddress = false;
};

std::optional<WritePlan> planWrite(const CliOptions& o, const Console& console) {
    using namespace ValueParsers;
    const QStringList& a = o.arguments;
    if (a.isEmpty()) {
        usage(console, QStringLiteral("write what? address N, baud BPS, stop 1|2, parity "
                                      "none|odd|even, input-type CH TYPE or offset CH VALUE"));
        return std::nullopt;
    }
    const QString what = a.at(0);
    const bool perChannel = what == QLatin1String("input-type") || what == QLatin1String("offset");
    const int wanted = perChannel ? 3 : 2;
    if (a.size() != wanted) {
        usage(console, QStringLiteral("write %1 takes %2")
                           .arg(what, perChannel ? QStringLiteral("a channel 1~6 and a value")
                                                 : QStringLiteral("one value")));
        return std::nullopt;
    }
    auto refused = [&console](const QString& error) {
        usage(console, error);
        return std::optional<WritePlan>();
    };
    WritePlan p;
    p.what = what;
    if (what == QLatin1String("address")) {
        const auto c = StationAddress(a.at(1));
        if (!c.ok())
            return refused(c.error);
        p.reg = REG_STATION_ADDR;
        p.value = static_cast<uint16_t>(*c.value);
        p.json = *c.value;
        p.text = QString::number(*c.value);
        p.newAddress = true;
    } else if (what == QLatin1String("baud")) {
        const auto c = BaudCode(a.at(1));
        if (!c.ok())
            return refused(c.error);
        p.reg = REG_BAUD;
        p.value = *c.value;
        p.json = Shown::baudJson(*c.value);
        p.text = Shown::baudText(*c.value);
    } else if (what == QLatin1String("stop")) {
        const auto c = StopBitsCode(a.at(1));
        if (!c.ok())
            return refused(c.error);
        p.reg = REG_STOP_BITS;
        p.value = *c.value;
        p.json = Shown::stopJson(*c.value);
        p.text = Shown::stopText(*c.value);
    } else if (what == QLatin1String("parity")) {
        const auto c = ParityCode(a.at(1));
        if (!c.ok())
            return refused(c.error);
        p.reg = REG_PARITY;
        p.value = *c.value;
        p.json = Shown::parityText(*c.value);
        p.text = p.json.toString();
    } else if (perChannel) {
        const auto ch = Channel(a.at(1));
        if (!ch.ok())
            return refused(ch.error);
        p.what = QStringLiteral("%1 CH%2").arg(what).arg(*ch.value);
        if (what == QLatin1String("input-type")) {
            const auto c = InputTypeCode(a.at(2));
            if (!c.ok())
                return refused(c.error);
            p.reg = InputTypeRegister(*ch.value);
            p.value = *c.value;
            p.text = Shown::inputTypeText(*c.value);
            p.json = p.text;
        } else {
            const auto c = OffsetTenths(a.at(2));
            if (!c.ok())
                return refused(c.error);
            p.reg = OffsetRegister(*ch.value);
            p.value = static_cast<uint16_t>(*c.value);
            p.json = Shown::offsetJson(*c.value);
            p.text = OffsetText(*c.value);
        }
    } else {
        return refused(QStringLiteral("cannot write '%1'").arg(what));
    }
    return p;
}

// Writes one register and reads it back; what the register holds must equal
// what was written (codes and the address compare by their low byte).
int writeVerified(Session& s, const QString& what, uint16_t reg, uint16_t value, bool newAddress,
                  QString* heldText = nullptr) {
    const MasterError written = s.master().writeRegister(reg, value);
    if (!written.ok())
        return s.fail(QStringLiteral("write %1").arg(what), written);
    // A new station address is answered from the echo on; station 0 is always answered.
    if (newAddress && s.master().station() != 0)
        s.master().setStation(value);
    const auto held = s.module().readRegister(reg);
    if (!held.ok())
        return s.fail(QStringLiteral("read back %1").arg(what), held.error);
    const bool offset = reg >= OffsetRegister(kFirstChannel) && reg <= OffsetRegister(kLastChannel);
    const uint16_t mask = offset ? 0xFFFF : 0x00FF;
    if ((held.value & mask) != (value & mask)) {
        if (heldText)
            *heldText = Shown::registerText(reg, held.value);
        return ExitCode::Mismatch;
    }
    return ExitCode::Ok;
}

int runWrite(Session& s, const WritePlan& p) {
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    QString held;
    const int status = writeVerified(s, p.what, p.reg, p.value, p.newAddress, &held);
    if (status == ExitCode::Mismatch) {
        s.console().error(
            QStringLiteral("write %1: wrote %2, the module holds %3").arg(p.what, p.text, held));
    }
    if (status != ExitCode::Ok)
        return status;
    if (s.console().json()) {
        Report json;
        json.add(QStringLiteral("written"), p.what, QString());
        json.add(QStringLiteral("value"), p.json, QString());
        json.add(QStringLiteral("verified"), true, QString());
        json.print(s.console());
    } else {
        s.console().line(QStringLiteral("%1 %2: written and read back").arg(p.what, p.text));
    }
    return ExitCode::Ok;
}

// ---- restart

int runRestart(Session& s) {
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    const MasterError e = s.master().writeRegister(REG_RESTART, RESTART_CODE);
    if (!e.ok())
        return s.fail(QStringLiteral("restart"), e);
    Report report;
    report.add(QStringLiteral("restart"), true,
               QStringLiteral("restarting (the module is silent while it starts again)"));
    report.print(s.console());
    return ExitCode::Ok;
}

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
            return usage(console, QStringLiteral("%1 does not go with %2").arg(option, o.command));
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
        usage(console, QStringLiteral("no command given"));
        return ExitCode::Usage;
    }
    if (!commands.contains(o.command)) {
        usage(console, QStringLiteral("unknown command '%1'").arg(o.command));
        return ExitCode::Usage;
    }

    // Every value is checked before the port is looked at.
    std::optional<ReadPlan> read;
    std::optional<WritePlan> write;
    QStringList allowed;
    int maxArguments = 0;
    if (o.command == QLatin1String("read")) {
        allowed = {QStringLiteral("--hundredths")};
        if (!checkCommandOptions(o, allowed, console) || !(read = planRead(o, console)))
            return ExitCode::Usage;
    } else if (o.command == QLatin1String("write")) {
        if (!checkCommandOptions(o, allowed, console) || !(write = planWrite(o, console)))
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
            usage(console, QStringLiteral("%1 takes %2")
                               .arg(o.command, maxArguments ? QStringLiteral("one file")
                                                            : QStringLiteral("no argument")));
            return ExitCode::Usage;
        }
        if (o.command == QLatin1String("apply") && o.arguments.isEmpty()) {
            usage(console, QStringLiteral("apply needs a profile file"));
            return ExitCode::Usage;
        }
    }

    if (o.command == QLatin1String("ports"))
        return runPorts(names, console, portOpens);

    if (o.port.isEmpty()) {
        usage(console, QStringLiteral("--port COMn or --port DEVICE is needed"));
        return ExitCode::Usage;
    }
    const ResolvedPort port = ResolvePort(o.port, names);
    if (!port.ok()) {
        console.error(port.error);
        return ExitCode::Port;
    }
    Session session(o, opener, port, console);
    if (read)
        return runRead(session, *read);
    if (write)
        return runWrite(session, *write);
    if (o.command == QLatin1String("restart"))
        return runRestart(session);
    if (o.command == QLatin1String("watch"))
        return RunWatch(session);
    if (o.command == QLatin1String("scan"))
        return RunScan(session, o);
    if (o.command == QLatin1String("dump"))
        return RunDump(session, o.arguments.value(0));
    return RunApply(session, o.arguments.at(0));
}
