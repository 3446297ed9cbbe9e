#pragma once

#include "CliOptions.h"
#include "Commands.h"
#include "Console.h"
#include "OptionTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class PortNameMap;
class Session;

// What a command made of its command line before anything is sent.
struct PlannedCommand {
    int status = 0; // ExitCode: not Ok, the run is refused (its message said)
    // The work on the opened session (the line commands) ...
    std::function<int(Session&)> run;
    // ... or without a port at all (ports).
    std::function<int()> runWithoutPort;
    // Files the command will replace: anything else than a regular file (or
    // nothing) there refuses the run before the port is looked at.
    QStringList replacedFiles;

    static PlannedCommand refused(int status) {
        PlannedCommand p;
        p.status = status;
        return p;
    }
};

// What a plan may look at besides the command line.
struct CommandContext {
    const PortNameMap& names;
    const PortProbe& portOpens;
};

// One command of the command line: a new command is one row of
// CliCommandTable() (see docs/architecture.md, "A new command").
struct CliCommand {
    QString name;
    // Its lines in --help: the synopsis and what it does, aligned.
    QList<OptionHelp> usage;
    bool stationList; // takes a list of stations in --address
    // Checks the arguments and every value (usage errors are said here).
    PlannedCommand (*plan)(const CliOptions& options, const Console& console,
                           const CommandContext& context);
};

const QList<CliCommand>& CliCommandTable();
const CliCommand* FindCliCommand(const QString& name);

// Every option --help lists: the command line's own and the MQTT ones.
QList<CliOption> AllCliOptions();
