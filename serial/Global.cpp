#include "Global.h"

#include <charconv>
#include <iterator>

namespace Global {

std::array<QString, kBaudTableSize> BaudNames;
std::array<int16_t, kBaudTableSize> BaudCodes{};
bool TablesReady = false;

void InitTables() {
    if (TablesReady) {
        return;
    }
    static const char* const names[kBaudTableSize] = {
        "50",   "75",   "110",  "134",   "150",   "300",   "600",    "1200",   "1800",   "2400",
        "4800", "7200", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
    for (int i = 0; i < kBaudTableSize; ++i) {
        BaudNames[i] = QString::fromLatin1(names[i]);
    }
    for (int i = 0; i < kBaudTableSize; ++i) {
        BaudCodes[i] = static_cast<int16_t>(i);
    }
    TablesReady = true;
}

int32_t BaudToCode(int32_t baud) {
    // The row whose name is the speed written out: the names are plain digits,
    // so comparing texts finds the row a parse of every name would, without
    // building a string per row (this runs on every open).
    char digits[12];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), baud);
    const QLatin1String text(digits, written.ptr);
    for (int i = 0; i < kBaudTableSize; ++i) {
        if (BaudNames[i] == text)
            return BaudCodes[i];
    }
    return -1;
}

int32_t CodeToBaud(int32_t code) {
    for (int i = 0; i < kBaudTableSize; ++i) {
        if (BaudCodes[i] == code && !BaudNames[i].isEmpty()) {
            return BaudNames[i].toInt();
        }
    }
    return 0;
}

} // namespace Global
