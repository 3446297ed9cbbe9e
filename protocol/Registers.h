#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// Register map of the TQM6C250 as this tool uses it, the value codes those
// registers hold, and the record of what the last request asked for.

// Per-channel registers are base + channel index (0..5 for CH1..CH6); the
// 0.01-degree temperatures take two registers each (base + 2 * ch).
constexpr uint16_t REG_STOP_BITS = 0x0008;
constexpr uint16_t REG_PARITY = 0x0009;
constexpr uint16_t REG_STATION_ADDR = 0x001E;
constexpr uint16_t REG_BAUD = 0x001F;
constexpr uint16_t REG_DEVICE_TEMP = 0x0020;
constexpr uint16_t REG_DEVICE_ID = 0x0021;
constexpr uint16_t REG_RESTART = 0x0025;
constexpr uint16_t REG_TEMP_0_1 = 0x0028;
constexpr uint16_t REG_INPUT_TYPE = 0x00DC;
constexpr uint16_t REG_TEMP_0_01 = 0x02A8;
constexpr uint16_t REG_OFFSET = 0x02F8;

// Written into REG_RESTART to restart the module. The value must match the
// module's firmware; the simulated module accepts exactly this value.
constexpr uint16_t RESTART_CODE = 0x55AA;

// Measurement error markers in the temperature registers (the offset has none).
constexpr int16_t TEMP_0_1_ERROR = -2048;   // 0xF800
constexpr int32_t TEMP_0_01_ERROR = -20480; // 0xFFFFB000

constexpr int kChannelCount = 6;

// Entries of the device's code lists (a code is its entry's position).
constexpr int kDeviceBaudCount = 12;   // REG_BAUD codes 0..11, "300" .. "115200"
constexpr int kDeviceStopBitCount = 3; // REG_STOP_BITS codes 0..2
constexpr int kDeviceParityCount = 3;  // REG_PARITY codes 0..2
constexpr int kInputTypeCount = 19;    // positions of IN_Type

// Baud codes of the two module speeds the PC side cannot run, and the code
// shown instead of either.
constexpr int32_t kBaudCode43000 = 8;
constexpr int32_t kBaudCode56000 = 9;
constexpr int32_t kBaudCode9600 = 5;

// What the last request asked for; replies are decoded by it.
enum ReplyKind : int32_t {
    rkNone = 0,
    rkInputType = 7,
    rkDeviceId = 8,
    rkOffset = 9,
    rkDeviceBaud = 10,
    rkStationAddr = 13,
    rkDeviceTemp = 18,
    rkCh1 = 22,
    rkCh2 = 23,
    rkCh3 = 24,
    rkCh4 = 25,
    rkAllChannels = 26,
    rkCh5 = 27,
    rkCh6 = 28,
    rkStopBits = 34,
    rkParity = 35,
};

// "rkStationAddr" etc.; "rkNone" for 0, the decimal number for any other value.
QString ReplyKindName(int32_t kind);

// rkCh1..rkCh6 for channel index 0..5 (the values are not consecutive), rkNone otherwise.
int32_t ChannelReplyKind(int ch);
// Channel index 0..5 of rkCh1..rkCh6, -1 for any other kind.
int ChannelOfReplyKind(int32_t kind);

// List entries. A device code is the entry's position, except for the input
// type, whose code comes from ListIndex_to_type.
QStringList DeviceBaudEntries();    // bt: "300" .. "115200" (12)
QStringList DeviceStopBitEntries(); // usart_stop: "1.0", "1.5", "2.0"
QStringList DeviceParityEntries();  // usart_PS: "NONE", "ODD", "EVEN"
QStringList InputTypeEntries();     // IN_Type: "PT100" .. "N" (19)
QStringList ChannelEntries();       // CHx: "CH1" .. "CH6"

// Position in IN_Type -> input-type code, and back. A value outside the table
// leaves outData unchanged, so callers that need a defined answer preset it.
void ListIndex_to_type(uint8_t intype, uint8_t& outData);
void type_to_ListIndex(uint8_t intype, uint8_t& outData);
