#pragma once

#include <QString>
#include <cstdint>

// How the PC's end of the line is set up: the device, the module's line
// settings (eight data bits always), and how long to wait for each reply.
// The module's parity codes (0 none, 1 odd, 2 even) as the line's letter, and back.
inline char ParityLetter(uint8_t code) {
    return code == 1 ? 'O' : code == 2 ? 'E' : 'N';
}
inline uint8_t ParityCodeOfLetter(char letter) {
    return letter == 'O' ? 1 : letter == 'E' ? 2 : 0;
}

struct LineConfig {
    QString device;
    int baud = 9600;
    char parity = 'N'; // 'N', 'O' or 'E'
    int stopBits = 1;  // 1 or 2
    int timeoutMs = 500;
    int retries = 0;             // further tries after a request got no (sound) reply
    int connectTimeoutMs = 3000; // a network line: how long its connection may take

    // "9600 8N1"
    QString describe() const;
    // Bits on the line per byte: start, eight data, parity, stop.
    int bitsPerByte() const { return 1 + 8 + (parity == 'N' ? 0 : 1) + stopBits; }
};
