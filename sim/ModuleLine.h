#pragma once

#include "LineEndpoint.h"

#include <cstdint>
#include <optional>

class SimulatedModule;

// The module's baud-rate code for a speed in bits per second (the codes of the
// register map: 0 = 300 ... 11 = 115200), nullopt for a speed it lacks.
std::optional<uint8_t> ModuleBaudCode(int baud);
int ModuleBaud(uint8_t code);

// The line the module's registers ask for. The module cannot do 1.5 stop bits
// on a POSIX port; that code is served with 2.
LineSettings ModuleLineSettings(const SimulatedModule& module);

// The quiet gap that ends a request frame: 3.5 character times (11 bits each),
// never less than a few milliseconds, so that a loaded machine does not cut
// a frame that a client wrote in one piece.
int QuietGapMs(int baud);
