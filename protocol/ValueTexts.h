#pragma once

#include <QString>
#include <cstdint>

// The shown forms of the module's values, one vocabulary for the window's
// fields, the trend and the command line. Always with '.' as separator,
// whatever the locale.

QString TenthsText(int32_t v);      // 250 -> "25.0", -5 -> "-0.5"
QString HundredthsText(int32_t v);  // 2534 -> "25.34", -1 -> "-0.01"
QString PlainTenthsText(int32_t v); // 15 -> "1.5", -10 -> "-1", 0 -> "0", -3 -> "-0.3"
QString BrokenSensorText();         // "错误": a temperature with the error value
