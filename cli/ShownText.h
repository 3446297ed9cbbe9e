#pragma once

#include "DeviceValues.h"

#include <QJsonValue>
#include <QString>
#include <cstdint>

// The module's values as the command line shows them, shared by the commands
// and the profile file. A settings code as the name or rate it stands for,
// "code 0xNN" for a code outside its table.
namespace Shown {
QString codeText(uint8_t code);      // "code 0x0A"
QString baudText(uint8_t code);      // "9600"
QString stopText(uint8_t code);      // "1", "1.5", "2"
QString parityText(uint8_t code);    // "none", "odd", "even"
QString inputTypeText(uint8_t code); // "PT100", "K", ...

// The values in the commands' JSON output; baud and stop are numbers, null
// for a code outside their table.
QJsonValue temperatureJson(const DeviceValues::Temperature& t);
QJsonValue baudJson(uint8_t code);
QJsonValue stopJson(uint8_t code);
QJsonValue offsetJson(int16_t tenths);
// A register of the settings shown as its quantity: "K", "9600", "-1.5", "7".
QString registerText(uint16_t reg, uint16_t value);
// The same in the JSON form `read all` gives it: "K", 9600, -1.5, 7.
QJsonValue registerJson(uint16_t reg, uint16_t value);
} // namespace Shown
