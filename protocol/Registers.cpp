#include "Registers.h"

#include <array>
#include <string_view>

namespace {

struct InputTypeRow {
    const char* name;
    uint8_t code;
};

// Resistance thermometers take 0x00..0x0A, thermocouples 0x10..0x17; the module
// has no types at 0x0B..0x0F.
constexpr std::array<InputTypeRow, kInputTypeCount> kInputTypes{{
    {"PT100", 0x00}, {"PT1000", 0x01}, {"PT10", 0x02},  {"PT500", 0x03}, {"PT800", 0x04},
    {"CU10", 0x05},  {"CU50", 0x06},   {"CU100", 0x07}, {"BA1", 0x08},   {"BA2", 0x09},
    {"G53", 0x0A},   {"K", 0x10},      {"J", 0x11},     {"R", 0x12},     {"S", 0x13},
    {"T", 0x14},     {"E", 0x15},      {"B", 0x16},     {"N", 0x17},
}};

constexpr std::array<int32_t, kChannelCount> kChannelKinds{rkCh1, rkCh2, rkCh3,
                                                           rkCh4, rkCh5, rkCh6};

constexpr std::array<const char*, kDeviceBaudCount> kBaudRates{"300",   "600",   "1200",  "2400",
                                                               "4800",  "9600",  "19200", "38400",
                                                               "43000", "56000", "57600", "115200"};
static_assert(std::string_view(kBaudRates[kBaudCode43000]) == "43000");
static_assert(std::string_view(kBaudRates[kBaudCode56000]) == "56000");
static_assert(std::string_view(kBaudRates[kBaudCode9600]) == "9600");

constexpr std::array<const char*, kDeviceStopBitCount> kDeviceStopBits{"1.0", "1.5", "2.0"};
constexpr std::array<const char*, kDeviceParityCount> kDeviceParities{"NONE", "ODD", "EVEN"};

template <size_t N> QStringList entries(const std::array<const char*, N>& texts) {
    QStringList list;
    for (const char* text : texts)
        list << QString::fromLatin1(text);
    return list;
}

} // namespace

QString ReplyKindName(int32_t kind) {
    switch (kind) {
    case rkNone:
        return QStringLiteral("rkNone");
    case rkInputType:
        return QStringLiteral("rkInputType");
    case rkDeviceId:
        return QStringLiteral("rkDeviceId");
    case rkOffset:
        return QStringLiteral("rkOffset");
    case rkDeviceBaud:
        return QStringLiteral("rkDeviceBaud");
    case rkStationAddr:
        return QStringLiteral("rkStationAddr");
    case rkDeviceTemp:
        return QStringLiteral("rkDeviceTemp");
    case rkCh1:
        return QStringLiteral("rkCh1");
    case rkCh2:
        return QStringLiteral("rkCh2");
    case rkCh3:
        return QStringLiteral("rkCh3");
    case rkCh4:
        return QStringLiteral("rkCh4");
    case rkAllChannels:
        return QStringLiteral("rkAllChannels");
    case rkCh5:
        return QStringLiteral("rkCh5");
    case rkCh6:
        return QStringLiteral("rkCh6");
    case rkStopBits:
        return QStringLiteral("rkStopBits");
    case rkParity:
        return QStringLiteral("rkParity");
    default:
        return QString::number(kind);
    }
}

int32_t ChannelReplyKind(int ch) {
    if (ch < 0 || ch >= kChannelCount)
        return rkNone;
    return kChannelKinds[static_cast<size_t>(ch)];
}

int ChannelOfReplyKind(int32_t kind) {
    for (size_t i = 0; i < kChannelKinds.size(); ++i) {
        if (kChannelKinds[i] == kind)
            return static_cast<int>(i);
    }
    return -1;
}

QStringList DeviceBaudEntries() {
    return entries(kBaudRates);
}

QStringList DeviceStopBitEntries() {
    return entries(kDeviceStopBits);
}

QStringList DeviceParityEntries() {
    return entries(kDeviceParities);
}

QStringList InputTypeEntries() {
    QStringList entries;
    for (const auto& row : kInputTypes)
        entries << QString::fromLatin1(row.name);
    return entries;
}

QStringList ChannelEntries() {
    QStringList entries;
    for (int i = 1; i <= kChannelCount; ++i)
        entries << QStringLiteral("CH%1").arg(i);
    return entries;
}

void ListIndex_to_type(uint8_t intype, uint8_t& outData) {
    if (intype < kInputTypes.size())
        outData = kInputTypes[intype].code;
}

void type_to_ListIndex(uint8_t intype, uint8_t& outData) {
    for (size_t i = 0; i < kInputTypes.size(); ++i) {
        if (kInputTypes[i].code == intype) {
            outData = static_cast<uint8_t>(i);
            return;
        }
    }
}
