#pragma once

#include <QString>
#include <optional>

// What the command line asks of the start beyond Qt's own options.
struct StartOptions {
    // The window's language code from --lang ("zh" or "en"); empty when not given.
    QString language;
};

// Reads the program's options before the window system is touched, so that --help,
// --version and a mistyped option need no display and open no window. Gives the exit
// status when the program is to end at once (its text printed), nothing when it starts.
// options gets what the start is to use.
std::optional<int> HandleCommandLine(int argc, char* argv[], StartOptions& options);
