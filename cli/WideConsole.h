#pragma once

#include <QString>
#include <cstdio>

// Writes the text to a Windows console through its wide API, so Chinese texts read
// right whatever the console's code page (936 on a Chinese Windows, 437 elsewhere);
// gives whether it did. A file, a pipe or any other system gets the UTF-8 bytes
// from the caller instead, the same on every system.
bool WriteToConsole(std::FILE* stream, const QString& text);
