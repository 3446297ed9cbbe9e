#pragma once

// While it lives, a Windows console shows this program's UTF-8 output as UTF-8,
// whatever code page it had (936 on a Chinese Windows); the console gets its own
// code page back at the end. Output into a file or a pipe stays the same bytes.
// Elsewhere it does nothing: terminals take UTF-8.
class Utf8ConsoleOutput {
public:
    Utf8ConsoleOutput();
    ~Utf8ConsoleOutput();
    Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
    Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

private:
    unsigned int previous_ = 0; // 0: nothing switched
};
