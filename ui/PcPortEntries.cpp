/*
 * Fills the PC port panel's lists, passing on DeviceBaudEntries for the rates, so both baud lists
 * agree.
 */
#include "PcPortEntries.h"

#include "Registers.h"

QStringList PcBaudEntries() {
    return DeviceBaudEntries();
}

QStringList PcStopBitEntries() {
    return {QStringLiteral("1"), QStringLiteral("2")};
}

QStringList PcParityEntries() {
    return {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")};
}
