#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct CliOptions;

// One option of the command line: what parsing, the command checks and
// --help take from it. A new option is one row of CliOptionTable().
struct CliOption {
    QString name;      // "--baud"
    QString shortName; // "-h", or empty
    QString argument;  // "BPS" as the help shows it; empty: a flag without a value
    // The commands that take it; empty: every command (a line or program option).
    QStringList commands;
    QString help; // lines joined by '\n'; the help aligns them
    // Takes the value (empty for a flag) into the options; false with a
    // one-line message naming the option and what it accepts.
    bool (*take)(const QString& value, CliOptions& options, QString& error);
};

const QList<CliOption>& CliOptionTable();
// The row of a name or a short name; nullptr for an unknown one.
const CliOption* FindCliOption(const QString& name);

// An option as --help lists it: "  --stop N", its help lines aligned beside.
struct OptionHelp {
    QString name;
    QString argument;
    QString help;
};
// The lines of --help for these options, their texts starting at column
// `column` (as many leading spaces as `indent`).
QString OptionHelpLines(const QList<OptionHelp>& options, int indent, int column);

// The MQTT options of watch (cli/mqtt, which parses them: TakeMqttOptions),
// for the command checks and --help; their take is nullptr.
QList<CliOption> MqttOptionRows();
