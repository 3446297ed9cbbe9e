#pragma once

#include <QString>
#include <array>
#include <cstdint>

// Line-speed table shared by every serial channel: the speed code handed to the
// port layer is the row position of the speed.
namespace Global {

constexpr int kBaudTableSize = 20;

extern std::array<QString, kBaudTableSize> BaudNames;
extern std::array<int16_t, kBaudTableSize> BaudCodes;
extern bool TablesReady;

// Fills the table once; later calls change nothing.
void InitTables();

// Speed code for a speed in bits per second, or -1 when the table lacks it.
int32_t BaudToCode(int32_t baud);

// Speed in bits per second for a speed code, or 0 for a code outside the table.
int32_t CodeToBaud(int32_t code);

} // namespace Global
