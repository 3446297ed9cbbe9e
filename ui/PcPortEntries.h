#pragma once

#include <QStringList>

// The entries of the PC port panel's lists: the line this computer opens, not
// settings of the module (those are the Device*Entries of the register map).
QStringList PcBaudEntries();    // Combt: the same twelve rates as bt
QStringList PcStopBitEntries(); // StopBit: "1", "2" (the PC side has no 1.5)
QStringList PcParityEntries();  // Parity: "None", "Odd", "Even"
