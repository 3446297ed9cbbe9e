#pragma once

#include "SimulatedModule.h"

#include <QString>

// Every readable register of the module, one "0xRRRR 0xVVVV" line each, in
// register order: what a test or a user reads back after a session.
QString RegisterDump(const SimulatedModule& module);
