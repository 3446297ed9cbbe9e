#include "SimOptions.h"

#include "ModuleLine.h"
#include "Registers.h"

#include <QCommandLineParser>
#include <cmath>
#include <variant>
#include <vector>

namespace {

bool toInt(const QString& text, int low, int high, int& out) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 0); // 0x.. accepted for the ID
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
// a whole number or a share is checked for its range before it is stored; an
// option of its own kind checks and stores its text itself (each text in
// turn for an option that may be given more than once).
struct Switch {
    void (*store)(SimOptions&, bool given);
};
struct WholeNumber {
    int low;
    int high;
    void (*store)(SimOptions&, int);
};
struct Share {
    double& (*field)(SimOptions&);
};
struct OwnKind {
    bool (*store)(const QString& text, SimOptions&, QString& error);
    bool repeatable = false;
};

struct OptionRow {
    const char* name;
    const char* help;
    const char* valueName;    // nullptr for a switch
    const char* defaultValue; // nullptr: SimOptions keeps its own unless the option is given
    std::variant<Switch, WholeNumber, Share, OwnKind> target;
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
    const auto code = ModuleBaudCode(o.line.baud);
    if (!code) {
        error = QStringLiteral("--baud must be one of the module's rates: ") +
                DeviceBaudEntries().join(QLatin1Char(' '));
        return false;
    }
    o.module.baudCode = *code;
    return true;
}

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

bool storeBrokenChannel(const QString& text, SimOptions& o, QString& error) {
    int ch = 0;
    if (!toInt(text, 1, 6, ch)) {
        error = QStringLiteral("--broken wants a channel from 1 to 6");
        return false;
    }
    o.brokenChannels.append(ch - 1);
    return true;
}

bool storePinnedTemperature(const QString& text, SimOptions& o, QString& error) {
    const QStringList parts = text.split(QLatin1Char('='));
    bool ok = parts.size() == 2;
    const double degrees = ok ? parts[1].toDouble(&ok) : 0.0;
    int ch = 0;
    if (!ok || !toInt(parts[0], 1, 6, ch) || std::fabs(degrees) > 20000.0) {
        error = QStringLiteral("--temp wants CH=DEG, e.g. 1=25.34");
        return false;
    }
    o.pinnedTemperatures.append({ch - 1, static_cast<int32_t>(std::lround(degrees * 100))});
    return true;
}

bool storeSeed(const QString& text, SimOptions& o, QString& error) {
    bool ok = false;
    const uint seed = text.toUInt(&ok, 0);
    if (!ok) {
        error = QStringLiteral("--seed wants a whole number");
        return false;
    }
    o.faults.seed = seed;
    return true;
}

// In the order of --help, which is also the order they are applied in:
// --device after --no-link, since a real port is never linked.
const std::vector<OptionRow>& optionTable() {
    static const std::vector<OptionRow> rows = {
        {"com", "Port number N of the comN link (default: the first free one from 90).", "N",
         nullptr, WholeNumber{1, 255, [](SimOptions& o, int n) { o.comNumber = n; }}},
        {"no-link", "Make no comN link; just print the device.", nullptr, nullptr,
         Switch{[](SimOptions& o, bool given) { o.link = !given; }}},
        {"device", "Serve this real serial port instead of a virtual one.", "PATH", nullptr,
         OwnKind{[](const QString& path, SimOptions& o, QString&) {
             o.device = path;
             if (!path.isEmpty()) {
                 o.link = false; // the tool reaches a real port through its own adapter
             }
             return true;
         }}},
        {"baud", "Line speed and the module's baud setting (default 9600).", "BPS", "9600",
         OwnKind{storeBaud}},
        {"parity", "none, odd or even (default none).", "P", "none", OwnKind{storeParity}},
        {"stop", "Stop bits, 1 or 2.", "N", "1",
         WholeNumber{1, 2,
                     [](SimOptions& o, int n) {
                         o.line.stopBits = n;
                         o.module.stopBitsCode = n == 1 ? 0 : 2;
                     }}},
        {"address", "Station address, 1-254 (default 1).", "N", "1",
         WholeNumber{
             1, 254,
             [](SimOptions& o, int n) { o.module.stationAddress = static_cast<uint8_t>(n); }}},
        {"id", "Hardware ID, 0-65535 (default 0x1234).", "N", "0x1234",
         WholeNumber{0, 65535,
                     [](SimOptions& o, int n) { o.module.deviceId = static_cast<uint16_t>(n); }}},
        {"restart-ms", "Silence after a restart (default 1000).", "MS", "1000",
         WholeNumber{
             0, 60000,
             [](SimOptions& o, int n) { o.module.restartSilenceMs = static_cast<uint32_t>(n); }}},
        {"broken", "Channel 1-6 reads as a broken sensor (repeatable).", "CH", nullptr,
         OwnKind{storeBrokenChannel, true}},
        {"temp", "Hold channel CH at DEG degrees, e.g. 1=25.34 (repeatable); others drift slowly.",
         "CH=DEG", nullptr, OwnKind{storePinnedTemperature, true}},
        {"delay", "Wait before each reply.", "MS", nullptr,
         WholeNumber{0, kMaxMs, [](SimOptions& o, int n) { o.faults.replyDelayMs = n; }}},
        {"chunk", "Send replies in pieces of N bytes.", "N", nullptr,
         WholeNumber{0, kMaxBytes, [](SimOptions& o, int n) { o.faults.chunkSize = n; }}},
        {"chunk-gap", "Pause between reply pieces.", "MS", nullptr,
         WholeNumber{0, kMaxMs, [](SimOptions& o, int n) { o.faults.chunkGapMs = n; }}},
        {"crc-error-rate", "Share 0-1 of replies with a wrong CRC.", "P", nullptr,
         Share{[](SimOptions& o) -> double& { return o.faults.crcErrorRate; }}},
        {"drop-rate", "Share 0-1 of replies not sent.", "P", nullptr,
         Share{[](SimOptions& o) -> double& { return o.faults.dropRate; }}},
        {"noise-before", "N random bytes in front of replies.", "N", nullptr,
         WholeNumber{0, kMaxBytes, [](SimOptions& o, int n) { o.faults.noiseBeforeBytes = n; }}},
        {"noise-after", "N random bytes behind replies.", "N", nullptr,
         WholeNumber{0, kMaxBytes, [](SimOptions& o, int n) { o.faults.noiseAfterBytes = n; }}},
        {"noise-reply-rate", "Share 0-1 of replies that get that noise (default 1).", "P", nullptr,
         Share{[](SimOptions& o) -> double& { return o.faults.noiseReplyRate; }}},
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
         "runs at another speed than --baud gets garbled replies, as on a real line).",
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
    return QCommandLineOption(name, help, QLatin1String(row.valueName),
                              row.defaultValue ? QLatin1String(row.defaultValue) : QString());
}

// Stores what the command line says for one option; false with a message on a mistake.
bool apply(const OptionRow& row, const QCommandLineParser& parser, SimOptions& options,
           QString& error) {
    const QString name = QLatin1String(row.name);
    if (const auto* flag = std::get_if<Switch>(&row.target)) {
        flag->store(options, parser.isSet(name));
        return true;
    }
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
    if (const auto* share = std::get_if<Share>(&row.target)) {
        if (!toRate(parser.value(name), share->field(options))) {
            error = QStringLiteral("--%1 wants a share from 0 to 1").arg(name);
            return false;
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

} // namespace

bool ParseSimOptions(const QStringList& arguments, SimOptions& options, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays a TQM6C250 temperature module (Modbus RTU slave) on a virtual serial port,\n"
        "linked as comN in the tool's ports folder, or on a real port (--device)."));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const OptionRow& row : optionTable()) {
        parser.addOption(declare(row));
    }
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
    for (const OptionRow& row : optionTable()) {
        if (!apply(row, parser, options, error)) {
            return false;
        }
    }
    return true;
}
