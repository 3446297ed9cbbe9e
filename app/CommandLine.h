#pragma once

#include "TrendRecordFile.h"

#include <QString>
#include <optional>

// What the command line asks of the start beyond Qt's own options.
struct StartOptions {
    // The window's language code from --lang ("zh" or "en"); empty when not given.
    QString language;
    // --trend FILE: a recorded run, read already, shown for review instead of the main window.
    std::optional<TrendRecord> trendRecord;
};

// Reads the program's options before the window system is touched, so that --help,
// --version and a mistyped option need no display and open no window. Gives the exit
// status when the program is to end at once (its text printed), nothing when it starts.
// options gets what the start is to use. A --trend FILE that cannot be read as a record
// ends the program with status 1, before any window.
std::optional<int> HandleCommandLine(int argc, char* argv[], StartOptions& options);
