#pragma once

#include "LineConfig.h"
#include "MqttOptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Everything on the command line, parsed but not yet checked against the
// command: options may stand before or after the command and its arguments.
struct CliOptions {
    QString port; // --port: COMn or a device path
    LineConfig line;
    int station = 1; // --address
    bool json = false;
    bool help = false;
    bool version = false;

    bool hundredths = false;  // read temp / read all / watch
    int intervalMs = 1000;    // watch
    std::optional<int> count; // watch
    QString output;           // watch
    MqttOptions mqtt;         // watch --mqtt and its options
    int firstAddress = 1;     // scan
    int lastAddress = 254;    // scan
    QList<int> bauds;         // scan; empty: the line's baud
    QList<char> parities;     // scan; empty: the line's parity

    QString command;
    QStringList arguments;
    // Command options that were given, so a command can refuse the others'.
    QStringList commandOptions;
};

// Parses the arguments (program name excluded). On a mistake: false, with a
// one-line message naming the option and what it accepts.
bool ParseCliOptions(const QStringList& arguments, CliOptions& options, QString& error);

// The usage text of --help.
QString HelpText();
