/*
 * Serves the read command in two stages: PlanRead turns the arguments into a plan without touching
 * the line, and RunRead opens the session and carries the plan out per station. There readInto
 * passes the quantity to readSetting, readChannels or readAll, and readAll calls readInto back
 * item by item. Values collect in a Report that lives for one station, while failures travel up as
 * exit statuses and their text is fetched from the session. The report then goes to the session's
 * record, the console or the StationTurn handed back.
 */
#include "CommandSupport.h"
#include "StationLoop.h"
#include "ValueParsers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>

using namespace DeviceValues;

// A plan comes back only when name, argument count, channel and --hundredths all agree; otherwise
// Usage gets the reason and the result is nullopt. So "temp 3" gives Temp with channel 3, "id 3"
// is refused for its extra argument, and "offset --hundredths" fails the last check.
std::optional<ReadPlan> PlanRead(const CliOptions& o, const Console& console) {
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
        Usage(console, QStringLiteral("read what? id, address, baud, stop, parity, device-temp, "
                                      "temp [CH], input-type [CH], offset [CH] or all"));
        return std::nullopt;
    }
    ReadPlan plan;
    bool known = false;
    // The match is exact and case-sensitive. The loop runs on after a hit, so names in the table
    // must stay unique: of two equal ones the later would win.
    for (const auto& [name, what] : names) {
        if (o.arguments.at(0) == name) {
            plan.what = what;
            known = true;
        }
    }
    if (!known) {
        Usage(console, QStringLiteral("cannot read '%1'").arg(o.arguments.at(0)));
        return std::nullopt;
    }
    const bool perChannel = plan.what == ReadWhat::Temp || plan.what == ReadWhat::InputType ||
                            plan.what == ReadWhat::Offset;
    const int maxArgs = perChannel ? 2 : 1;
    if (o.arguments.size() > maxArgs) {
        Usage(console,
              QStringLiteral("read %1 takes %2")
                  .arg(o.arguments.at(0), perChannel ? QStringLiteral("at most a channel 1~6")
                                                     : QStringLiteral("no further argument")));
        return std::nullopt;
    }
    // Two arguments can only mean a per-channel quantity here, since the count check has turned
    // the others away.
    if (o.arguments.size() == 2) {
        const Checked<int> ch = ValueParsers::Channel(o.arguments.at(1));
        if (!ch.ok()) {
            Usage(console, ch.error);
            return std::nullopt;
        }
        plan.channel = *ch.value;
    }
    // All is let through because readAll includes the channel temperatures, the one read in this
    // file that is given the option.
    if (o.hundredths && plan.what != ReadWhat::Temp && plan.what != ReadWhat::All) {
        Usage(console, QStringLiteral("--hundredths goes with read temp, read all and watch"));
        return std::nullopt;
    }
    return plan;
}

namespace {

// One of the module's single values into the report; the failure's exit status, or Ok.
int readSetting(Session& s, ReadWhat what, Report& report) {
    ModuleClient& m = s.module();
    // Each case adds to the report only after its call has succeeded, so a failed read leaves no
    // entry behind.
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
    // readInto sends All and the per-channel quantities elsewhere. A new ReadWhat without a case
    // in either switch would land here and return Ok with nothing in the report.
    default:
        break;
    }
    return ExitCode::Ok;
}

// A value of each channel (or of one) into the report.
int readChannels(Session& s, ReadWhat what, int channel, Report& report) {
    ModuleClient& m = s.module();
    const bool hundredths = s.options().hundredths;
    // Channel 0 stands for all channels, and then the position gives the number: index 0 is
    // channel 1, index 5 is channel 6. With channel 3 named, the value at index 0 is labelled 3.
    auto channelOf = [channel](qsizetype i) { return channel ? channel : static_cast<int>(i) + 1; };
    switch (what) {
    case ReadWhat::Temp: {
        // One call fetches the whole list, so a failure leaves none of the channels in the report
        // rather than some of them.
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
    default:
        break;
    }
    return ExitCode::Ok;
}

// Declared ahead because readAll and readInto call each other. The recursion goes no deeper than
// one round, as the list in readAll does not hold All.
int readInto(Session& s, ReadWhat what, int channel, Report& report);

// The whole state: an item the module refuses is named and the rest still
// read; a silent line ends it at once.
int readAll(Session& s, Report& report) {
    int status = ExitCode::Ok;
    for (ReadWhat item :
         {ReadWhat::Id, ReadWhat::Address, ReadWhat::Baud, ReadWhat::Stop, ReadWhat::Parity,
          ReadWhat::DeviceTemp, ReadWhat::Temp, ReadWhat::InputType, ReadWhat::Offset}) {
        const int r = readInto(s, item, 0, report);
        if (r == ExitCode::Ok)
            continue;
        // The first failure decides the status: a refused address followed by a silent line still
        // returns Exception.
        if (status == ExitCode::Ok)
            status = r;
        // Exception means the module did answer, so the next item may still succeed. After other
        // failures each further item could cost one more time-out.
        if (r != ExitCode::Exception)
            break;
    }
    return status;
}

// Fills the report with one quantity; the failure's exit status, or Ok.
int readInto(Session& s, ReadWhat what, int channel, Report& report) {
    switch (what) {
    case ReadWhat::All:
        return readAll(s, report);
    case ReadWhat::Temp:
    case ReadWhat::InputType:
    case ReadWhat::Offset:
        return readChannels(s, what, channel, report);
    default:
        return readSetting(s, what, report);
    }
}

} // namespace

int RunRead(Session& s, const ReadPlan& plan) {
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    const Console& console = s.console();
    const bool several = s.options().stations.size() > 1;
    return ForEachStationResult(s, [&](int station) {
        Report report;
        QJsonObject entry = s.reportHeader();
        const int status = readInto(s, plan.what, plan.channel, report);
        StationTurn turn{status, {}};
        // Recording comes before the output branches, each of which returns, so it covers them
        // all, failed reads included.
        if (s.recording()) {
            const QJsonObject values = report.json();
            entry.insert(QStringLiteral("values"), values);
            // An id already in the report, from read id or read all, saves asking the module for
            // it again.
            if (values.contains(QStringLiteral("id")))
                entry.insert(QStringLiteral("id"), values.value(QStringLiteral("id")));
            else if (status == ExitCode::Ok || status == ExitCode::Exception)
                s.addModuleId(entry); // a silent module is not asked again
            // What record returns replaces the status of the turn, while the error output below
            // still goes by the status of the read itself.
            turn.status = s.record(entry, status);
        }
        // With one station the report is printed here and turn.json stays empty. After a partly
        // refused read all, the values that did come are still shown.
        if (!several) {
            if (!report.isEmpty())
                report.print(console);
            return turn;
        }
        // Nothing is printed in JSON mode with several stations: the object leaves with the turn,
        // and values read before a failure stay in it beside "error" and "exit".
        if (console.json()) {
            turn.json = report.json();
            if (status != ExitCode::Ok) {
                turn.json.insert(QStringLiteral("error"), s.lastFailure());
                turn.json.insert(QStringLiteral("exit"), status);
            }
            return turn;
        }
        const QString prefix = QStringLiteral("station %1: ").arg(station);
        for (const QString& line : report.textLines())
            console.line(prefix + line);
        if (status != ExitCode::Ok)
            console.line(prefix + s.lastFailure());
        return turn;
    });
}
