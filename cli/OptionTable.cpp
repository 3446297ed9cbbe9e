/*
 * Turns command line options into fields of CliOptions, driven by one static table. FindCliOption
 * looks up a row by its long or short name, and the row's take function checks the text and stores
 * the result, or returns false with a message in error. Each take function looks only at its own
 * value, so options need no order among themselves. Most range and format checks come from
 * ValueParsers, whose Checked results carry a value or an error. OptionHelpLines stands apart from
 * this path and lays out whatever rows it is given.
 */
#include "OptionTable.h"

#include "CliOptions.h"
#include "DeviceValues.h"
#include "ValueParsers.h"

#include <QRegularExpression>

using namespace ValueParsers;

namespace {

// Copies a checked number to its target, or its message to error. The target keeps its earlier
// value, such as a default, when the check fails, and c.value is read only after ok().
bool checkedInto(const Checked<int>& c, int& into, QString& error) {
    if (!c.ok()) {
        error = c.error;
        return false;
    }
    into = *c.value;
    return true;
}

// An option whose value is a name (a file, a port): anything but nothing.
bool named(const QString& value, QString& into, const QString& emptyError, QString& error) {
    if (value.isEmpty()) {
        error = emptyError;
        return false;
    }
    into = value;
    return true;
}

// The flag functions ignore the value and cannot fail. They still have the full parameter list
// because CliOption::take is one plain function pointer type for flags and valued options alike.
bool takeHelp(const QString&, CliOptions& o, QString&) {
    o.help = true;
    return true;
}

bool takeVersion(const QString&, CliOptions& o, QString&) {
    o.version = true;
    return true;
}

bool takeJson(const QString&, CliOptions& o, QString&) {
    o.json = true;
    return true;
}

bool takeHundredths(const QString&, CliOptions& o, QString&) {
    o.hundredths = true;
    return true;
}

bool takeStrict(const QString&, CliOptions& o, QString&) {
    o.strict = true;
    return true;
}

bool takeWait(const QString&, CliOptions& o, QString&) {
    o.wait = true;
    return true;
}

bool takePort(const QString& value, CliOptions& o, QString& error) {
    return named(value, o.port,
                 QStringLiteral("--port needs COMn, a device path or a network line URL"), error);
}

// The option name is put before the parser's message here because BaudRate also serves --bauds,
// which adds its own prefix.
bool takeBaud(const QString& value, CliOptions& o, QString& error) {
    const Checked<int> c = BaudRate(value);
    if (!c.ok()) {
        error = QStringLiteral("--baud: ") + c.error;
        return false;
    }
    o.line.baud = *c.value;
    return true;
}

// ParityCode yields a numeric code, while the line settings hold a letter, so the code is
// converted before it is stored.
bool takeParity(const QString& value, CliOptions& o, QString& error) {
    const Checked<uint8_t> c = ParityCode(value);
    if (!c.ok()) {
        error = QStringLiteral("--parity: ") + c.error;
        return false;
    }
    o.line.parity = ParityLetter(*c.value);
    return true;
}

// Compares the text itself, so "01", "+1" or " 1" is refused, and the toInt below cannot fail.
bool takeStop(const QString& value, CliOptions& o, QString& error) {
    if (value != QLatin1String("1") && value != QLatin1String("2")) {
        error = QStringLiteral("--stop: '%1' is not accepted (accepted: 1, 2)").arg(value);
        return false;
    }
    o.line.stopBits = value.toInt();
    return true;
}

// Stores the whole list for the commands that take several stations, and its first entry as the
// single station for the others. The two fields must be set together or they would disagree.
// first() needs a non-empty list, so an accepted StationList result must hold at least one
// station.
bool takeAddress(const QString& value, CliOptions& o, QString& error) {
    const Checked<QList<int>> c = StationList(value);
    if (!c.ok()) {
        error = c.error;
        return false;
    }
    o.stations = *c.value;
    o.station = o.stations.first();
    return true;
}

// A timeout of 0 is refused; the accepted range is 1 ms to 60000 ms, which is one minute.
bool takeTimeout(const QString& value, CliOptions& o, QString& error) {
    return checkedInto(WholeNumber(value, 1, 60000, QStringLiteral("--timeout (ms)")),
                       o.line.timeoutMs, error);
}

bool takeConnectTimeout(const QString& value, CliOptions& o, QString& error) {
    return checkedInto(WholeNumber(value, 1, 60000, QStringLiteral("--connect-timeout (ms)")),
                       o.line.connectTimeoutMs, error);
}

// Unlike the timeouts, 0 is valid here and means that a request is sent once, with no further try.
bool takeRetries(const QString& value, CliOptions& o, QString& error) {
    return checkedInto(WholeNumber(value, 0, 10, QStringLiteral("--retries")), o.line.retries,
                       error);
}

bool takeReport(const QString& value, CliOptions& o, QString& error) {
    return named(value, o.report, QStringLiteral("--report needs a file name"), error);
}

bool takeOperator(const QString& value, CliOptions& o, QString& error) {
    return named(value, o.operatorName, QStringLiteral("--operator needs a name"), error);
}

bool takeSerial(const QString& value, CliOptions& o, QString& error) {
    return named(value, o.serial, QStringLiteral("--serial needs the module's serial number"),
                 error);
}

bool takeCertificate(const QString& value, CliOptions& o, QString& error) {
    return named(value, o.certificate, QStringLiteral("--certificate needs a file name"), error);
}

// Checks only that there is an '=' somewhere; key and value are not judged here, so "=5" passes
// this step. Repeated --set options add up in the order given, where most other options overwrite
// their earlier value.
bool takeSet(const QString& value, CliOptions& o, QString& error) {
    if (!value.contains(QLatin1Char('='))) {
        error = QStringLiteral("--set wants KEY=VALUE, e.g. address=5 or baud=19200");
        return false;
    }
    o.sets << value;
    return true;
}

bool takeReference(const QString& value, CliOptions& o, QString& error) {
    const Checked<double> c = ReferenceDegrees(value);
    if (!c.ok()) {
        error = c.error;
        return false;
    }
    o.reference = *c.value;
    return true;
}

bool takeSamples(const QString& value, CliOptions& o, QString& error) {
    return checkedInto(WholeNumber(value, 1, 1000, QStringLiteral("--samples")), o.samples, error);
}

bool takeTolerance(const QString& value, CliOptions& o, QString& error) {
    bool ok = false;
    const double degrees = value.toDouble(&ok);
    if (!ok || degrees < 0 || degrees > 100 || value.trimmed() != value) {
        error =
            QStringLiteral("--tolerance: '%1' is not a number of degrees within 0~100").arg(value);
        return false;
    }
    o.tolerance = degrees;
    return true;
}

// The upper bound of 86400000 ms is 24 hours (24 * 3600 * 1000). An interval of 0 is accepted.
bool takeInterval(const QString& value, CliOptions& o, QString& error) {
    return checkedInto(WholeNumber(value, 0, 86400000, QStringLiteral("--interval (ms)")),
                       o.intervalMs, error);
}

// checkedInto writes through an int reference, so the number lands in a local first and o.count is
// set only once it has passed.
bool takeCount(const QString& value, CliOptions& o, QString& error) {
    int n = 0;
    if (!checkedInto(WholeNumber(value, 1, 999999999, QStringLiteral("--count")), n, error))
        return false;
    o.count = n;
    return true;
}

bool takeOutput(const QString& value, CliOptions& o, QString& error) {
    return named(value, o.output, QStringLiteral("--output needs a file name"), error);
}

// Takes "A-B" or a single station. The pattern settles only the shape; LineStation then judges
// each number, and its message is passed on as it is. firstAddress may already be changed when the
// second number is refused, so the options are not to be used after a false return.
bool takeAddresses(const QString& value, CliOptions& o, QString& error) {
    static const QRegularExpression range(QStringLiteral("^([0-9]+)(?:-([0-9]+))?$"));
    const auto m = range.match(value);
    if (!m.hasMatch()) {
        error = QStringLiteral("--addresses: '%1' is not a range A-B within 0~254").arg(value);
        return false;
    }
    // A single number stands for a range of one: "5" leaves the second group empty, so last is "5"
    // too and the range is 5 to 5. "1-20" gives 1 and 20.
    const QString last = m.captured(2).isEmpty() ? m.captured(1) : m.captured(2);
    if (!checkedInto(LineStation(m.captured(1)), o.firstAddress, error) ||
        !checkedInto(LineStation(last), o.lastAddress, error))
        return false;
    // Compared as numbers after both ends are stored, so "9-3" is refused here while "9-10"
    // passes, which a comparison of the texts would get wrong.
    if (o.firstAddress > o.lastAddress) {
        error =
            QStringLiteral("--addresses: %1 is above %2").arg(o.firstAddress).arg(o.lastAddress);
        return false;
    }
    return true;
}

// Clearing first makes a repeated --bauds replace the earlier list instead of adding to it. "all"
// is taken only as the whole value, not as one piece of a list.
bool takeBauds(const QString& value, CliOptions& o, QString& error) {
    o.bauds.clear();
    if (value == QLatin1String("all")) {
        o.bauds = DeviceValues::SettableBaudRates();
        return true;
    }
    // Pieces are trimmed, so "9600, 19200" in quotes works. Order and duplicates are kept:
    // "9600,9600" gives two entries. A bad piece stops the loop with the pieces before it already
    // in the list.
    for (const QString& piece : value.split(QLatin1Char(','))) {
        const Checked<int> c = BaudRate(piece.trimmed());
        if (!c.ok()) {
            error = QStringLiteral("--bauds: ") + c.error;
            return false;
        }
        o.bauds << *c.value;
    }
    return true;
}

// Works as takeBauds does, except that "all" is first spelled out as a list, so its three names go
// through the same parser and end up as the same letters as names typed by hand.
bool takeParities(const QString& value, CliOptions& o, QString& error) {
    o.parities.clear();
    const QString list = value == QLatin1String("all") ? QStringLiteral("none,odd,even") : value;
    for (const QString& piece : list.split(QLatin1Char(','))) {
        const Checked<uint8_t> c = ParityCode(piece.trimmed());
        if (!c.ok()) {
            error = QStringLiteral("--parities: ") + c.error;
            return false;
        }
        o.parities << ParityLetter(*c.value);
    }
    return true;
}

// Shared by --report, --operator and --serial, so that the three are accepted by the same
// commands. The help text of --report spells these commands out by hand and has to change along
// with this list.
QStringList reportCommands() {
    return {QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("restart"),
            QStringLiteral("dump"), QStringLiteral("apply"), QStringLiteral("trim"),
            QStringLiteral("check")};
}

} // namespace

// Rows are filled by position: name, short name, argument, commands, help, take. An empty {} in
// the second place means no short name, in the third a flag, in the fourth that every command
// takes it. The table is built on the first call and lives until the program ends, so references
// and pointers to its rows stay valid.
const QList<CliOption>& CliOptionTable() {
    // Must stand before the table, because the help text of --baud is put together from it while
    // the table is being built.
    static const QString rates = DeviceValues::SettableBaudRatesText();
    static const QList<CliOption> table = {
        {"--port",
         {},
         "COMn|DEVICE|URL",
         {},
         "the port: a COM number, a device path or a network line\n"
         "(the help's own lines for it differ by system)",
         takePort},
        {"--connect-timeout",
         {},
         "MS",
         {},
         "a network line: how long its connection may take (default 3000)",
         takeConnectTimeout},
        {"--baud", {}, "BPS", {}, "line speed (default 9600): " + rates, takeBaud},
        {"--parity", {}, "P", {}, "none, odd or even (default none)", takeParity},
        {"--stop", {}, "N", {}, "stop bits, 1 or 2 (default 1)", takeStop},
        {"--address",
         {},
         "N|LIST",
         {},
         "station address 0-254 (default 1); the module also answers 0.\n"
         "read, watch, dump, apply and check take a list, e.g. 1-8,12",
         takeAddress},
        {"--timeout",
         {},
         "MS",
         {},
         "wait for each reply beyond the line time (default 500)",
         takeTimeout},
        {"--retries",
         {},
         "N",
         {},
         "further tries of a request without a sound reply (default 0)",
         takeRetries},
        {"--json",
         {},
         {},
         {},
         "machine-readable output (one JSON object; watch: one per row)",
         takeJson},
        {"--report",
         {},
         "FILE",
         reportCommands(),
         "read, write, restart, dump, apply, trim, check:\n"
         "append a JSON line per module (time, version, host,\n"
         "line, ID, before/after, writes with their read-back,\n"
         "verdict ok, mismatch or failed, error, duration)",
         takeReport},
        {"--operator", {}, "NAME", reportCommands(), "who ran it, in each record", takeOperator},
        {"--serial",
         {},
         "SN",
         reportCommands(),
         "the module's serial number, in each record",
         takeSerial},
        {"--help", "-h", {}, {}, "this text", takeHelp},
        {"--version", "-V", {}, {}, "the program's version", takeVersion},
        {"--hundredths",
         {},
         {},
         {"read", "watch", "check"},
         "temperatures from the 0.01-degree registers\n(read temp, read all, watch; check's "
         "limits)",
         takeHundredths},
        {"--wait",
         {},
         {},
         {"restart"},
         "then check it goes quiet and answers again at\nthe line settings it holds",
         takeWait},
        {"--reference", {}, "T", {"trim"}, "the temperature the sensor is held at", takeReference},
        {"--samples", {}, "N", {"trim"}, "reads averaged each time (default 5)", takeSamples},
        {"--tolerance",
         {},
         "DEG",
         {"trim"},
         "how far as left may be from T (default 0.05 plus the\n"
         "samples' spread); beyond it, or an offset that does\n"
         "not move the reading: exit 6",
         takeTolerance},
        {"--interval", {}, "MS", {"watch"}, "one row every MS ms (default 1000)", takeInterval},
        {"--count",
         {},
         "N",
         {"watch"},
         "stop after N rounds, a row per station each\n(default: until Ctrl-C)",
         takeCount},
        {"--output",
         {},
         "FILE",
         {"watch"},
         "rows into FILE instead of standard output (in\n"
         "place of FILE when the run ends; a lost port\n"
         "is tried again every round: \"port lost\" rows)",
         takeOutput},
        {"--addresses", {}, "A-B", {"scan"}, "stations to try (default 1-254)", takeAddresses},
        {"--bauds",
         {},
         "LIST|all",
         {"scan"},
         "rates to try, e.g. 9600,19200 (default --baud)",
         takeBauds},
        {"--parities", {}, "LIST|all", {"scan"}, "e.g. none,even (default --parity)", takeParities},
        {"--strict", {}, {}, {"dump"}, "exit 6 when what it holds cannot be applied", takeStrict},
        {"--set",
         {},
         "KEY=VALUE",
         {"apply"},
         "address, baud, stop or parity over the profile",
         takeSet},
        {"--certificate",
         {},
         "FILE.pdf",
         {"check", "apply", "trim"},
         "a PDF certificate, one page per module (with\n"
         "--serial and --operator), replaced whole",
         takeCertificate},
    };
    return table;
}

// Names must match exactly, including case: "-V" finds --version, "-v" finds nothing. The first
// matching row wins, so names must be unique. Rows from MqttOptionRows are not searched here.
const CliOption* FindCliOption(const QString& name) {
    for (const CliOption& option : CliOptionTable()) {
        // Without the isEmpty test, an empty name would match the first row that has no short
        // name.
        if (option.name == name || (!option.shortName.isEmpty() && option.shortName == name))
            return &option;
    }
    return nullptr;
}

// Builds one head per option (indent, name, argument) and puts the help text beside or below it.
// With indent 2, "--stop N" gives a head of 10 characters; at column 12 it is padded by two spaces
// before its text. The result has no newline at its end, and an empty list gives an empty string.
QString OptionHelpLines(const QList<OptionHelp>& options, int indent, int column) {
    QStringList lines;
    for (const OptionHelp& o : options) {
        QString head = QString(indent, QLatin1Char(' ')) + o.name;
        if (!o.argument.isEmpty())
            head += QLatin1Char(' ') + o.argument;
        // Splitting an empty string would yield one empty line, and the head would then be padded
        // with trailing spaces; an empty list leaves the head bare.
        QStringList help = o.help.isEmpty() ? QStringList() : o.help.split(QLatin1Char('\n'));
        // A head too long for the column stands on a line of its own.
        if (!help.isEmpty() && head.size() < column)
            lines << head.leftJustified(column) + help.takeFirst();
        else
            lines << head;
        // takeFirst has removed a line that went beside the head, so this writes just the
        // remaining ones. When the head stands alone, it writes the whole help text.
        for (const QString& more : help)
            lines << QString(column, QLatin1Char(' ')) + more;
    }
    return lines.join(QLatin1Char('\n'));
}
