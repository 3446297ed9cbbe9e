#pragma once

#include <QString>
#include <cstdint>

// A module's settings codes as the command line prints them: the name or rate
// the code stands for, "code 0xNN" for a code outside its table. Shared by the
// commands and the profile file.
namespace Shown {
QString codeText(uint8_t code);      // "code 0x0A"
QString baudText(uint8_t code);      // "9600"
QString stopText(uint8_t code);      // "1", "1.5", "2"
QString parityText(uint8_t code);    // "none", "odd", "even"
QString inputTypeText(uint8_t code); // "PT100", "K", ...
} // namespace Shown
