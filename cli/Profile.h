#pragma once

#include "ModuleSettingsRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// What apply would refuse in a record as the module holds it (an offset of
// -3276.8, an input-type code outside the names): one line per item, e.g.
// "CH2 offset: offset -3276.8 is outside -12.8~12.7". Empty when it applies.
QStringList Unappliable(const ModuleSettingsRecord& settings);

// One [module] item ("address=5", "baud = 19200") over a record, as --set
// gives it; the refusal, or empty.
QString SetItem(const QString& item, ModuleSettingsRecord& settings);

} // namespace Profile
