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
// A temperature register's value as shown: "错误" when it holds the sensor's
// error value, else tenths or hundredths of a degree.
QString TemperatureText(int32_t raw, bool hundredths, bool broken);
