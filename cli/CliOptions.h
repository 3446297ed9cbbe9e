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
    int station = 1;           // --address: the first (or only) station
    QList<int> stations = {1}; // --address: every station, in order
    bool json = false;
    bool help = false;
    bool version = false;

    bool hundredths = false;         // read temp / read all / watch
    int intervalMs = 1000;           // watch
    std::optional<int> count;        // watch
    QString output;                  // watch
    MqttOptions mqtt;                // watch --mqtt and its options
    int firstAddress = 1;            // scan
    int lastAddress = 254;           // scan
    QList<int> bauds;                // scan; empty: the line's baud
    QList<char> parities;            // scan; empty: the line's parity
    QString report;                  // read, write, restart, dump, apply, trim: JSON lines
    QString operatorName;            // --operator: who ran it, for the record
    QString serial;                  // --serial: the module's serial number, for the record
    QStringList sets;                // apply: "address=5", "baud=19200" over the profile
    bool strict = false;             // dump: a profile apply would refuse fails
    bool wait = false;               // restart: until it answers at its new settings
    std::optional<double> reference; // trim
    int samples = 5;                 // trim
    std::optional<double> tolerance; // trim
    QString certificate;             // check, apply, trim: --certificate FILE.pdf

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
