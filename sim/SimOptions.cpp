/*
 * Turns the command line into SimOptions and, later, those into the setup of one station. A single
 * table describes the options: declare() makes the parser's entry from a row, and apply() checks
 * the text and stores it as the row's target kind demands. Values given with a station are kept
 * apart with their station number, and checkNamedStations compares them with the final station
 * list. SetupOfStation then lays them over the common values, so parsing must have succeeded
 * before it is called. Mistakes are reported by a false return and a message in error.
 */
#include "SimOptions.h"

#include "ModuleLine.h"
#include "ModuleQuantities.h"
#include "Registers.h"

#include <QCommandLineParser>
#include <QHostAddress>
#include <cmath>
#include <variant>
#include <vector>

namespace {

// Both limits are allowed, and out is left alone on failure. With base 0 the prefix decides:
// "0x10" is 16 and "010" is octal 8, so callers that want plain decimal pass 10.
bool toInt(const QString& text, int low, int high, int& out, int base = 0) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, base); // base 0: 0x.. accepted for the ID
    if (!ok || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

bool toRate(const QString& text, double& out) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !(value >= 0.0 && value <= 1.0)) {
        return false;
    }
    out = value;
    return true;
}

QString wholeNumberError(const char* name, int low, int high) {
    return QStringLiteral("--%1 wants a whole number from %2 to %3")
        .arg(QLatin1String(name))
        .arg(low)
        .arg(high);
}

// What an option does with its value. A switch is told whether it was given;
// a whole number is checked for its range before it is stored; an
// option of its own kind checks and stores its text itself (each text in
// turn for an option that may be given more than once).
struct Switch {
    // Runs for an absent switch too, with given false, so it must set its field for both cases.
    void (*store)(SimOptions&, bool given);
};
struct WholeNumber {
    int low;
    int high;
    void (*store)(SimOptions&, int);
};
struct OwnKind {
    bool (*store)(const QString& text, SimOptions&, QString& error);
    // Where false, apply() takes parser.value(), the last text if the option was given several
    // times.
    bool repeatable = false;
};
// A fault of the replies: a whole number or a share, for every station or,
// with "@S", for station S; repeatable, so each station may get its own.
struct ReplyFault {
    double low;
    double high;
    bool whole;
    // Takes a double for both kinds, so that one StationFault can hold either value together with
    // this function and run it later.
    void (*set)(FaultOptions&, double);
};

// One option as data, read twice: by declare() before parsing and by apply() after it. The kind
// held in target decides how the text is checked.
struct OptionRow {
    const char* name;
    const char* help;
    const char* valueName;    // nullptr for a switch
    const char* defaultValue; // nullptr: SimOptions keeps its own unless the option is given
    std::variant<Switch, WholeNumber, OwnKind, ReplyFault> target;
};

constexpr int kMaxMs = 600000;
constexpr int kMaxBytes = 65536;

bool storeBaud(const QString& text, SimOptions& o, QString& error) {
    constexpr int kLowest = 1;
    constexpr int kHighest = 4000000;
    if (!toInt(text, kLowest, kHighest, o.line.baud)) {
        error = wholeNumberError("baud", kLowest, kHighest);
        return false;
    }
    // The range check lets through speeds the module has no code for, such as 9601; those are
    // refused here.
    const auto code = ModuleBaudCode(o.line.baud);
    if (!code) {
        error = QStringLiteral("--baud must be one of the module's rates: ") +
                DeviceBaudEntries().join(QLatin1Char(' '));
        return false;
    }
    // The line and the module's register must agree, or the module would start at a speed its own
    // line does not run at.
    o.module.baudCode = *code;
    return true;
}

// Upper and lower case are alike. A match sets the line's letter and the module's code together,
// so "Even" gives 'E' and 2.
bool storeParity(const QString& text, SimOptions& o, QString& error) {
    static constexpr struct {
        const char* name;
        char line;
        uint8_t code;
    } kParities[] = {{"none", 'N', 0}, {"odd", 'O', 1}, {"even", 'E', 2}};
    for (const auto& parity : kParities) {
        if (text.toLower() == QLatin1String(parity.name)) {
            o.line.parity = parity.line;
            o.module.parityCode = parity.code;
            return true;
        }
    }
    error = QStringLiteral("--parity is none, odd or even");
    return false;
}

// Station 0 stands for "no station named" in the code below, which works as long as this lower
// limit is above 0.
constexpr int kLowestStation = ModuleQuantities::kStationAddress.min;
constexpr int kHighestStation = ModuleQuantities::kStationAddress.max;

// "VALUE@S" into its value and station; station 0 where no "@" is given.
bool splitStation(const QString& text, const char* name, QString& value, int& station,
                  QString& error) {
    // "0.3@4" gives "0.3" and 4, and "0.3" gives station 0. An explicit "@0" or an empty station
    // is refused, so neither can pass for a value meant for the whole line.
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    value = at < 0 ? text : text.left(at);
    station = 0;
    if (at >= 0 && !toInt(text.mid(at + 1), kLowestStation, kHighestStation, station, 10)) {
        error = QStringLiteral("--%1: \"%2\": the station after @ is a whole number from %3 to %4")
                    .arg(QLatin1String(name), text)
                    .arg(kLowestStation)
                    .arg(kHighestStation);
        return false;
    }
    return true;
}

// "CH=DEG" into a 0-based channel and hundredths of a degree.
bool channelDegrees(const QString& text, double limit, int& channel, int32_t& hundredths) {
    // "1=25.34" gives channel 0 and 2534. Text without '=' or with two of them does not make two
    // parts and is refused before parts[1] is read.
    const QStringList parts = text.split(QLatin1Char('='));
    bool ok = parts.size() == 2;
    const double degrees = ok ? parts[1].toDouble(&ok) : 0.0;
    int ch = 0;
    // The negated comparison also refuses "nan". The limit is tested before the conversion below,
    // so the product stays within 32 bits for the limits used here: 20000 degrees become 2000000.
    if (!ok || !toInt(parts[0], 1, 6, ch) || !(std::fabs(degrees) <= limit)) {
        return false;
    }
    channel = ch - 1;
    // Rounded, not cut: a decimal such as 25.34 has no exact binary form, and the product may fall
    // just short of 2534.
    hundredths = static_cast<int32_t>(std::lround(degrees * 100));
    return true;
}

bool storeBrokenChannel(const QString& text, SimOptions& o, QString& error) {
    QString value;
    int station = 0;
    if (!splitStation(text, "broken", value, station, error)) {
        return false;
    }
    int ch = 0;
    if (!toInt(value, 1, 6, ch)) {
        error = QStringLiteral("--broken wants a channel from 1 to 6 (CH or CH@STATION)");
        return false;
    }
    // Channels count from 0 from here on: "3" adds 2 for the whole line, while "3@2" adds station
    // 2 with channel 2.
    if (station == 0) {
        o.brokenChannels.append(ch - 1);
    } else {
        o.stationBroken.append({station, ch - 1});
    }
    return true;
}

bool storePinnedTemperature(const QString& text, SimOptions& o, QString& error) {
    QString value;
    int station = 0;
    if (!splitStation(text, "temp", value, station, error)) {
        return false;
    }
    ChannelValue pin{station, 0, 0};
    if (!channelDegrees(value, 20000.0, pin.channel, pin.hundredths)) {
        error = QStringLiteral("--temp wants CH=DEG, e.g. 1=25.34 (or 1=25.34@STATION)");
        return false;
    }
    if (station == 0) {
        o.pinnedTemperatures.append({pin.channel, pin.hundredths});
    } else {
        o.stationPins.append(pin);
    }
    return true;
}

// A sensor error of up to a thousand degrees: far beyond what the offset
// register can correct, so that a refused trim can be shown too.
constexpr double kLargestBias = 1000.0;

// Unlike pinned temperatures, biases with and without a station share one list, where station 0
// marks those for the whole line. SetupOfStation therefore has to put them in order.
bool storeBias(const QString& text, SimOptions& o, QString& error) {
    QString value;
    ChannelValue bias;
    if (!splitStation(text, "bias", value, bias.station, error)) {
        return false;
    }
    if (!channelDegrees(value, kLargestBias, bias.channel, bias.hundredths)) {
        error = QStringLiteral("--bias wants CH=DEG with DEG from -%1 to %1, e.g. 3=1.25 "
                               "(or 3=1.25@STATION)")
                    .arg(kLargestBias);
        return false;
    }
    o.biases.append(bias);
    return true;
}

bool storeStations(const QString& text, SimOptions& o, QString& error) {
    return ParseStationList(text, o.stations, error);
}

bool storeSeed(const QString& text, SimOptions& o, QString& error) {
    bool ok = false;
    // Base 0 takes hexadecimal as well; a negative number or one beyond 32 bits fails.
    const uint seed = text.toUInt(&ok, 0);
    if (!ok) {
        error = QStringLiteral("--seed wants a whole number");
        return false;
    }
    o.faults.seed = seed;
    return true;
}

bool storeListenAddress(const QString& text, SimOptions& o, QString& error) {
    // A host name gives a null address, as QHostAddress does no lookup. The stored text is the one
    // it writes for the address, not the user's.
    const QHostAddress address(text);
    if (address.isNull()) {
        error = QStringLiteral("--listen takes an IPv4 or IPv6 address (0.0.0.0 for all)");
        return false;
    }
    o.listenAddress = address.toString();
    return true;
}

// In the order of --help, which is also the order they are applied in:
// --device after --no-link, since a real port is never linked.
const std::vector<OptionRow>& optionTable() {
    // Built on first use and kept, so that declaring and applying go through the same rows.
    static const std::vector<OptionRow> rows = {
        {"com",
         "Port number N of the comN link (default: the first free one from 90). A comN that is "
         "not a simulator's link (the user's link to an adapter, a file) is refused and left "
         "as it is.",
         "N", nullptr, WholeNumber{1, 255, [](SimOptions& o, int n) { o.comNumber = n; }}},
        {"no-link",
         "Make no comN link; just print the device. With --rtu-over-tcp or --modbus-tcp: no "
         "virtual port at all, the network line only.",
         nullptr, nullptr, Switch{[](SimOptions& o, bool given) { o.link = !given; }}},
        {"device", "Serve this real serial port instead of a virtual one.", "PATH", nullptr,
         OwnKind{[](const QString& path, SimOptions& o, QString&) {
             o.device = path;
             // Where --no-link is absent, its switch has already set link to true by now; run in
             // the other order, it would undo this. An empty path leaves link as it is.
             if (!path.isEmpty()) {
                 o.link = false; // the tool reaches a real port through its own adapter
             }
             return true;
         }}},
        {"rtu-over-tcp",
         "Serve the line as a serial device server does: RTU frames through TCP on this port "
         "(0: a free one, named on the first line). One client at a time.",
         "PORT", nullptr,
         WholeNumber{0, 65535, [](SimOptions& o, int n) { o.rtuOverTcpPort = n; }}},
        {"modbus-tcp",
         "Serve the line as a Modbus TCP gateway does: MBAP header, unit id = station, on this "
         "port (0: a free one). One client at a time.",
         "PORT", nullptr, WholeNumber{0, 65535, [](SimOptions& o, int n) { o.modbusTcpPort = n; }}},
        {"listen", "The address the network lines listen on (default 127.0.0.1).", "ADDRESS",
         nullptr, OwnKind{storeListenAddress}},
        {"baud", "Line speed and the module's baud setting (default 9600).", "BPS", "9600",
         OwnKind{storeBaud}},
        {"parity", "none, odd or even (default none).", "P", "none", OwnKind{storeParity}},
        {"stop", "Stop bits, 1 or 2.", "N", "1",
         WholeNumber{1, 2,
                     [](SimOptions& o, int n) {
                         o.line.stopBits = n;
                         // Module code 2 stands for two stop bits. Code 1 cannot be asked for
                         // here; ModuleLineSettings would serve it with 2 as well.
                         o.module.stopBitsCode = n == 1 ? 0 : 2;
                     }}},
        {"address", "Station address, 1-254 (default 1).", "N", "1",
         WholeNumber{
             kLowestStation, kHighestStation,
             [](SimOptions& o, int n) { o.module.stationAddress = static_cast<uint8_t>(n); }}},
        {"id", "Hardware ID, 0-65535 (default 0x1234).", "N", "0x1234",
         WholeNumber{0, 65535,
                     [](SimOptions& o, int n) { o.module.deviceId = static_cast<uint16_t>(n); }}},
        {"restart-ms", "Silence after a restart (default 1000).", "MS", "1000",
         WholeNumber{
             0, 60000,
             [](SimOptions& o, int n) { o.module.restartSilenceMs = static_cast<uint32_t>(n); }}},
        {"stations",
         "Play a line of modules on the one port, one per station of LIST, e.g. 1-4,9 "
         "(instead of --address). Replies of several modules to one frame (to 00) collide "
         "and fail the CRC check; a module at another speed than the line's stays silent.",
         "LIST", nullptr, OwnKind{storeStations}},
        {"broken", "Channel 1-6 reads as a broken sensor (repeatable).", "CH[@S]", nullptr,
         OwnKind{storeBrokenChannel, true}},
        {"temp", "Hold channel CH at DEG degrees, e.g. 1=25.34 (repeatable); others drift slowly.",
         "CH=DEG[@S]", nullptr, OwnKind{storePinnedTemperature, true}},
        {"bias",
         "Sensor error of channel CH in degrees, added to what it reads, e.g. 3=1.25 "
         "(repeatable); the module's offset corrects it.",
         "CH=DEG[@S]", nullptr, OwnKind{storeBias, true}},
        {"delay", "Wait before each reply.", "MS[@S]", nullptr,
         ReplyFault{0, kMaxMs, true,
                    [](FaultOptions& f, double v) { f.replyDelayMs = static_cast<int>(v); }}},
        {"chunk", "Send replies in pieces of N bytes.", "N[@S]", nullptr,
         ReplyFault{0, kMaxBytes, true,
                    [](FaultOptions& f, double v) { f.chunkSize = static_cast<int>(v); }}},
        {"chunk-gap", "Pause between reply pieces.", "MS[@S]", nullptr,
         ReplyFault{0, kMaxMs, true,
                    [](FaultOptions& f, double v) { f.chunkGapMs = static_cast<int>(v); }}},
        {"crc-error-rate", "Share 0-1 of replies with a wrong CRC.", "P[@S]", nullptr,
         ReplyFault{0, 1, false, [](FaultOptions& f, double v) { f.crcErrorRate = v; }}},
        {"drop-rate", "Share 0-1 of replies not sent.", "P[@S]", nullptr,
         ReplyFault{0, 1, false, [](FaultOptions& f, double v) { f.dropRate = v; }}},
        {"noise-before", "N random bytes in front of replies.", "N[@S]", nullptr,
         ReplyFault{0, kMaxBytes, true,
                    [](FaultOptions& f, double v) { f.noiseBeforeBytes = static_cast<int>(v); }}},
        {"noise-after", "N random bytes behind replies.", "N[@S]", nullptr,
         ReplyFault{0, kMaxBytes, true,
                    [](FaultOptions& f, double v) { f.noiseAfterBytes = static_cast<int>(v); }}},
        {"noise-reply-rate", "Share 0-1 of replies that get that noise (default 1).", "P[@S]",
         nullptr, ReplyFault{0, 1, false, [](FaultOptions& f, double v) { f.noiseReplyRate = v; }}},
        {"noise-interval", "A burst of noise every MS ms.", "MS", nullptr,
         WholeNumber{0, kMaxMs, [](SimOptions& o, int n) { o.faults.noiseBurstIntervalMs = n; }}},
        {"noise-bytes", "Bytes per noise burst.", "N", nullptr,
         WholeNumber{0, kMaxBytes, [](SimOptions& o, int n) { o.faults.noiseBurstBytes = n; }}},
        {"noise-for", "Stop the bursts after MS ms.", "MS", nullptr,
         WholeNumber{0, 24 * 3600 * 1000,
                     [](SimOptions& o, int n) { o.faults.noiseBurstForMs = n; }}},
        {"seed", "Seed of the fault generator (default 1).", "N", nullptr, OwnKind{storeSeed}},
        {"any-speed",
         "Answer clients at any line speed (default: a client whose end of the virtual port "
         "runs at another speed than --baud gets garbled replies, as on a real line; on a "
         "line of modules, those at another speed stay silent).",
         nullptr, nullptr, Switch{[](SimOptions& o, bool given) { o.checkLineSpeed = !given; }}},
        {"verbose", "Print every frame on stderr.", nullptr, nullptr,
         Switch{[](SimOptions& o, bool given) { o.verbose = given; }}},
        {"dump-on-exit", "Print the registers on stdout when ending.", nullptr, nullptr,
         Switch{[](SimOptions& o, bool given) { o.dumpOnExit = given; }}},
    };
    return rows;
}

QCommandLineOption declare(const OptionRow& row) {
    const QString name = QLatin1String(row.name);
    const QString help = QString::fromUtf8(row.help);
    if (!row.valueName) {
        return QCommandLineOption(name, help);
    }
    // The default goes to the parser too, so parser.value() returns it when the option is absent;
    // apply() depends on that.
    return QCommandLineOption(name, help, QLatin1String(row.valueName),
                              row.defaultValue ? QLatin1String(row.defaultValue) : QString());
}

// Stores what the command line says for one option; false with a message on a mistake.
bool apply(const OptionRow& row, const QCommandLineParser& parser, SimOptions& options,
           QString& error) {
    const QString name = QLatin1String(row.name);
    // Switches come before the test for absent options, because they have to be told of absence as
    // well.
    if (const auto* flag = std::get_if<Switch>(&row.target)) {
        flag->store(options, parser.isSet(name));
        return true;
    }
    // With no default, SimOptions keeps its own value. With one, the option runs through its store
    // even when absent: "9600" sets both line.baud and module.baudCode.
    if (!parser.isSet(name) && !row.defaultValue) {
        return true;
    }
    if (const auto* number = std::get_if<WholeNumber>(&row.target)) {
        int value = 0;
        if (!toInt(parser.value(name), number->low, number->high, value)) {
            error = wholeNumberError(row.name, number->low, number->high);
            return false;
        }
        number->store(options, value);
        return true;
    }
    if (const auto* fault = std::get_if<ReplyFault>(&row.target)) {
        // --delay 50 --delay 200@4 stores 50 in the common faults and a StationFault for station
        // 4. Their order does not matter, but of two common values the later one stays.
        for (const QString& text : parser.values(name)) {
            QString valueText;
            int station = 0;
            if (!splitStation(text, row.name, valueText, station, error)) {
                return false;
            }
            double value = 0.0;
            int whole = 0;
            const bool ok = fault->whole ? toInt(valueText, static_cast<int>(fault->low),
                                                 static_cast<int>(fault->high), whole)
                                         : toRate(valueText, value);
            if (!ok) {
                error =
                    (fault->whole ? wholeNumberError(row.name, static_cast<int>(fault->low),
                                                     static_cast<int>(fault->high))
                                  : QStringLiteral("--%1 wants a share from 0 to 1").arg(name)) +
                    QStringLiteral(", for one station VALUE@STATION");
                return false;
            }
            if (fault->whole) {
                value = whole;
            }
            if (station == 0) {
                fault->set(options.faults, value);
            } else {
                // Put off, as the station's own copy of the faults does not exist before
                // SetupOfStation; the setter goes along with the value.
                options.stationFaults.append({row.name, station, fault->set, value});
            }
        }
        return true;
    }
    const auto& own = std::get<OwnKind>(row.target);
    const QStringList texts =
        own.repeatable ? parser.values(name) : QStringList{parser.value(name)};
    for (const QString& text : texts) {
        if (!own.store(text, options, error)) {
            return false;
        }
    }
    return true;
}

// Every station an option names with "@S" must be on the line.
bool checkNamedStations(const SimOptions& o, QString& error) {
    // Needs the final list, so it runs after the whole table has been applied; without --stations
    // the list holds just the --address value.
    const QList<int> line = StationAddresses(o);
    QList<QPair<QString, int>> named;
    for (const auto& broken : o.stationBroken) {
        named.append({QStringLiteral("--broken"), broken.first});
    }
    for (const ChannelValue& pin : o.stationPins) {
        named.append({QStringLiteral("--temp"), pin.station});
    }
    for (const ChannelValue& bias : o.biases) {
        // Station 0 means the whole line and would not be found in the list.
        if (bias.station != 0) {
            named.append({QStringLiteral("--bias"), bias.station});
        }
    }
    for (const StationFault& fault : o.stationFaults) {
        named.append({QStringLiteral("--") + QLatin1String(fault.option), fault.station});
    }
    for (const auto& [option, station] : named) {
        if (!line.contains(station)) {
            error = QStringLiteral("%1 names station %2, which is not on the line")
                        .arg(option)
                        .arg(station);
            return false;
        }
    }
    return true;
}

} // namespace

// On false, options may be half filled and should not be used.
bool ParseSimOptions(const QStringList& arguments, SimOptions& options, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays a TQM6C250 temperature module (Modbus RTU slave), or a line of them\n"
        "(--stations), on a virtual serial port, linked as comN in the tool's ports folder,\n"
        "or on a real port (--device). Channel and reply-fault options take @S to name\n"
        "one station (--drop-rate 0.3@4); without it they hold for every station."));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const OptionRow& row : optionTable()) {
        parser.addOption(declare(row));
    }
    // parse() hands mistakes back to the caller where process() would end the program. It also
    // leaves --help and --version to the code below.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(); // exits
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion(); // exits
    }
    // The table's order counts, not the command line's, so the outcome does not depend on how the
    // user arranges different options.
    for (const OptionRow& row : optionTable()) {
        if (!apply(row, parser, options, error)) {
            return false;
        }
    }
    // Two zeros are no clash: the system picks a free port for each. An option that is absent
    // holds no port and cannot clash.
    if (options.rtuOverTcpPort && options.modbusTcpPort && *options.rtuOverTcpPort != 0 &&
        options.rtuOverTcpPort == options.modbusTcpPort) {
        error = QStringLiteral("--rtu-over-tcp and --modbus-tcp need two ports");
        return false;
    }
    // isSet() is needed here, since --address has a default and value() would return it even when
    // the user gave none.
    if (parser.isSet(QStringLiteral("address")) && parser.isSet(QStringLiteral("stations"))) {
        error = QStringLiteral("--address and --stations: give one (a line of one: --stations N)");
        return false;
    }
    return checkNamedStations(options, error);
}

// Gives at least one station: an empty list means a single module at the --address value.
QList<int> StationAddresses(const SimOptions& options) {
    return options.stations.isEmpty() ? QList<int>{options.module.stationAddress}
                                      : options.stations;
}

// The common values are copied first and the station's own laid over them. A station that is not
// on the line is not noticed here; it would get a setup like the rest.
StationSetup SetupOfStation(const SimOptions& options, int station) {
    StationSetup setup;
    setup.module = options.module;
    setup.module.stationAddress = static_cast<uint8_t>(station);
    setup.brokenChannels = options.brokenChannels;
    setup.pinnedTemperatures = options.pinnedTemperatures;
    setup.faults = options.faults;
    for (const auto& broken : options.stationBroken) {
        if (broken.first == station) {
            setup.brokenChannels.append(broken.second);
        }
    }
    // A station's own value comes last, so it wins over the line's.
    for (const ChannelValue& pin : options.stationPins) {
        if (pin.station == station) {
            setup.pinnedTemperatures.append({pin.channel, pin.hundredths});
        }
    }
    // biases holds both sorts in the order given, so two passes put the common ones first. With
    // 3=1.25@2 before 3=0.5, station 2 gets 0.5 and then 1.25.
    for (int pass = 0; pass < 2; ++pass) {
        for (const ChannelValue& bias : options.biases) {
            if (bias.station == (pass == 0 ? 0 : station)) {
                setup.biases.append({bias.channel, bias.hundredths});
            }
        }
    }
    for (const StationFault& fault : options.stationFaults) {
        if (fault.station == station) {
            // Runs the stored setter on this station's copy, so options.faults stays as it was for
            // the others.
            fault.set(setup.faults, fault.value);
        }
    }
    // With one seed for the whole line the modules' fault generators would start alike. Seed 1
    // gives station 4 seed 5; a line of one keeps the seed as given.
    if (options.stations.size() > 1) {
        setup.faults.seed = options.faults.seed + static_cast<uint32_t>(station);
    }
    return setup;
}

// "1-4,9" gives 1, 2, 3, 4, 9 in the order written. On failure the list is left empty, not half
// filled.
bool ParseStationList(const QString& text, QList<int>& stations, QString& error) {
    stations.clear();
    auto refuse = [&](const QString& why) {
        error = QStringLiteral("--stations \"%1\": %2; LIST is stations and ranges from %3 to %4, "
                               "e.g. 1-4,9")
                    .arg(text, why)
                    .arg(kLowestStation)
                    .arg(kHighestStation);
        stations.clear();
        return false;
    };
    for (const QString& part : text.split(QLatin1Char(','))) {
        // A single number makes one part, so front() and back() are the same and "9" is the range
        // 9 to 9. An empty part, as after a trailing comma, fails the number check.
        const QStringList ends = part.split(QLatin1Char('-'));
        int first = 0;
        int last = 0;
        // Decimal only: "08" is station 8, not a bad octal number.
        if (ends.size() > 2 || !toInt(ends.front(), kLowestStation, kHighestStation, first, 10) ||
            !toInt(ends.back(), kLowestStation, kHighestStation, last, 10)) {
            return refuse(QStringLiteral("\"%1\" is not a station or a range").arg(part));
        }
        if (last < first) {
            return refuse(QStringLiteral("the range %1 runs backwards").arg(part));
        }
        for (int station = first; station <= last; ++station) {
            // Overlapping ranges are caught too: "1-4,3" stops at 3.
            if (stations.contains(station)) {
                return refuse(QStringLiteral("station %1 is given twice").arg(station));
            }
            stations.append(station);
        }
    }
    return true;
}
