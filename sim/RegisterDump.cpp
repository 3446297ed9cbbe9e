/*
 * Probes every 16-bit address and prints those the module returns a value for.
 */
#include "RegisterDump.h"

QString RegisterDump(const SimulatedModule& module) {
    QString text;
    // A 16-bit counter would wrap at 0xFFFF and never end the loop.
    for (uint32_t reg = 0; reg <= 0xFFFF; ++reg) {
        const auto value = module.readRegister(static_cast<uint16_t>(reg));
        if (value) {
            // toUpper() also turns the prefix into 0X, hence the replace.
            text += QStringLiteral("0x%1 0x%2\n")
                        .arg(reg, 4, 16, QLatin1Char('0'))
                        .arg(*value, 4, 16, QLatin1Char('0'))
                        .toUpper()
                        .replace(QLatin1String("0X"), QLatin1String("0x"));
        }
    }
    return text;
}
