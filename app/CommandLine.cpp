/*
 * Turns the raw argument list into either an exit status or a filled StartOptions.
 * HandleCommandLine declares the program's own options and Qt's to one parser, then goes through
 * the outcomes in a fixed order: parse error, help, version, stray argument, language, recorded
 * run. The first that ends the program decides the status: 0 for help or version, 2 for a refused
 * command line, 1 for a record that cannot be read. An empty result means that the start goes on
 * with what options then holds.
 */
#include "CommandLine.h"

#include "UiLanguage.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>

namespace {

// Stands in messages and help in place of the application's name, as no application object exists
// yet.
const QString kProgram = QStringLiteral("tqm6c250");

// Qt's own options, which QApplication takes off the command line later; known here so that
// they are not refused. Not listed in the help.
const char* const kQtOptionsWithValue[] = {
    "platform",     "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "qwindowicon",        "display",       "style",  "stylesheet",      "session",
    "qmljsdebugger"};
// These take no value, so a word after one of them still counts as a positional argument and is
// refused.
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void print(FILE* stream, const QString& text) {
    // The converted bytes are a temporary that lives until fputs returns, so the pointer must not
    // be kept beyond this statement.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Read before the window system: a file that is no record needs no display.
std::optional<int> readTrendRecord(const QString& path, StartOptions& options) {
    TrendRecord record = ReadTrendRecord(path);
    if (!record.ok()) {
        // One arg() call fills all three places in a single pass, so a path that itself contains
        // "%3" is printed as it is.
        print(stderr, QStringLiteral("%1: %2: %3\n").arg(kProgram, path, record.error));
        return 1;
    }
    // Reached only with a good record: after a failure options.trendRecord stays unset.
    options.trendRecord = std::move(record);
    return std::nullopt;
}

} // namespace

std::optional<int> HandleCommandLine(int argc, char* argv[], StartOptions& options) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The parser takes the first entry as the program's name and needs one even when argc is 0.
    if (arguments.isEmpty())
        arguments << kProgram;

    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform, -style); so are ours, in either form.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Configuration and test tool for the TQM6C250 temperature transmitter\n"
                       "(Modbus RTU on a serial port). Without options it opens its window."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Print the version and exit."));
    const QCommandLineOption language(
        QStringLiteral("lang"),
        QStringLiteral("The window's language: zh (Chinese) or en (English).\n"
                       "Without it the one chosen in the window, else Chinese."),
        QStringLiteral("language"));
    const QCommandLineOption trend(
        QStringLiteral("trend"),
        QStringLiteral("Show a recorded run (the trend's record or export, or the CSV of\n"
                       "tqm6c250-cli watch --output) for review: no port is opened."),
        QStringLiteral("file"));
    parser.addOption(help);
    parser.addOption(trend);
    parser.addOption(version);
    parser.addOption(language);
    for (const char* name : kQtOptionsWithValue) {
        // Naming a value makes the parser take the next word with the option. Without it,
        // "offscreen" in "-platform offscreen" would be left over as a positional argument and
        // refused below.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    const auto refuse = [](const QString& why) {
        print(stderr, QStringLiteral("%1: %2 (see %1 --help)\n").arg(kProgram, why));
        return 2;
    };
    // parse() only reports, whereas process() would need an application object and end the program
    // itself. As errors come first, "--help --bogus" is refused with 2 and prints no help.
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // Without an application object Qt cannot name the program itself.
        text.replace(QStringLiteral("<executable_name>"), kProgram);
        print(stdout, text);
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("%1 %2\n").arg(kProgram, QStringLiteral(TQM_VERSION)));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    if (parser.isSet(language)) {
        // When the option is repeated the last value counts: "--lang en --lang zh" gives zh.
        const QString code = parser.value(language);
        if (!UiLanguageFromCode(code))
            return refuse(QStringLiteral("unknown language '%1' for --lang (zh or en)").arg(code));
        options.language = code;
    }
    // Comes last, so that a command line refused for another reason never has its file read.
    if (parser.isSet(trend))
        return readTrendRecord(parser.value(trend), options);
    return std::nullopt;
}
