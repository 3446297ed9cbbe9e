#pragma once

#include <optional>

// Reads the program's options before the window system is touched, so that --help,
// --version and a mistyped option need no display and open no window. Gives the exit
// status when the program is to end at once (its text printed), nothing when it starts.
std::optional<int> HandleCommandLine(int argc, char* argv[]);
