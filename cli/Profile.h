#pragma once

#include "ModuleSettingsRecord.h"

#include <QByteArray>
#include <QString>

// A module's configuration as a readable INI-style text file:
//
//   [module]
//   address = 1
//   baud = 9600
//   stop = 1
//   parity = none
//
//   [CH1]
//   input-type = PT100
//   offset = 0
//   ... [CH2] to [CH6]
//
// '#' and ';' start comment lines. Every item is optional when applying; a
// profile that names nothing, an unknown section or key, an item given twice
// or a value the module would not accept is refused with its line number.
// The file is only read as data: nothing in it names a path or a command.
namespace Profile {

constexpr qsizetype kMaxBytes = 64 * 1024;

// Everything the record holds, [module] first, channels in order. Values the
// module holds but could not be set to (an unknown code) are written as they
// are, e.g. "input-type = code 0x0B", which a parse refuses.
QString Text(const ModuleSettingsRecord& settings);

struct Parsed {
    ModuleSettingsRecord settings;
    QString error; // "line 7: ...", empty when the profile is sound
    bool ok() const { return error.isEmpty(); }
};
Parsed Parse(const QByteArray& bytes);

} // namespace Profile
