#pragma once

#include "FaultInjector.h"
#include "LineEndpoint.h"
#include "SimulatedModule.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// Everything the program's command line can set.
struct SimOptions {
    std::optional<int> comNumber; // --com N; unset: the first free number from kFirstComNumber
    bool link = true;             // --no-link: serve the pty without a comN link
    QString device;               // --device PATH: serve a real port instead of a pty
    LineSettings line;            // --baud, --parity, --stop
    ModuleSettings module;        // --address, --id, --restart-ms (baud/parity/stop from line)
    QList<int> brokenChannels;    // --broken CH, 0-based
    QList<QPair<int, int32_t>> pinnedTemperatures; // --temp CH=DEG: channel, hundredths
    FaultOptions faults;
    bool checkLineSpeed = true; // --any-speed: answer a client at any line speed
    bool verbose = false;       // --verbose: every frame on stderr
    bool dumpOnExit = false;    // --dump-on-exit: the registers on stdout at the end
};

constexpr int kFirstComNumber = 90;

// Parses the arguments (program name first). On a mistake gives false with a
// message; --help and --version are answered by the parser itself.
bool ParseSimOptions(const QStringList& arguments, SimOptions& options, QString& error);
