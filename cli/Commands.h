#pragma once

#include "CliOptions.h"
#include "Console.h"
#include "LineOpener.h"

#include <QString>
#include <functional>

class PortNameMap;

// Whether port number N opens, as the window's port list decides it.
using PortProbe = std::function<bool(int)>;

// Runs one command line: checks the command and its values (nothing goes on
// the line when one is refused), opens the port and does the work. Gives the
// exit status (ExitCode).
int RunCli(const CliOptions& options, LineOpener& opener, const PortNameMap& names,
           const PortProbe& portOpens, const Console& console);

// With --report: the record of a run refused before its first frame (a
// usage error, a port or file that failed), with the console's first failure.
void RecordRefusedRun(const CliOptions& options, const Console& console, int status);
