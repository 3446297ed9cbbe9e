/*
 * Converts between numeric codes and the names or list positions that stand for them. The device
 * lists and the input-type conversions read the same ModuleQuantities tables, so a row's place in
 * the table is also its place in the list, and reordering rows changes both. Reply kinds and
 * channel indexes are converted both ways through one array.
 */
#include "Registers.h"

#include "ModuleQuantities.h"

#include <array>
#include <string_view>

namespace {

using ModuleQuantities::kInputTypeCodes;

// Indexed by channel. The kinds skip 26, which is rkAllChannels, so rkCh1 + ch would go wrong from
// the fifth channel on.
constexpr std::array<int32_t, kChannelCount> kChannelKinds{rkCh1, rkCh2, rkCh3,
                                                           rkCh4, rkCh5, rkCh6};

// These tie the baud code constants to their table rows at compile time, so moving a row breaks
// the build. string_view compares the characters, where plain pointers would compare addresses.
static_assert(std::string_view(ModuleQuantities::kBaudCodes[kBaudCode43000].name) == "43000");
static_assert(std::string_view(ModuleQuantities::kBaudCodes[kBaudCode56000].name) == "56000");
static_assert(std::string_view(ModuleQuantities::kBaudCodes[kBaudCode9600].name) == "9600");

template <size_t N> QStringList entries(const std::array<ModuleQuantities::Code, N>& codes) {
    QStringList list;
    for (const auto& code : codes)
        list << QString::fromLatin1(code.name);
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
    // Checked while ch is still signed; a negative index cast to size_t would become huge.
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
    return entries(ModuleQuantities::kBaudCodes);
}

QStringList DeviceStopBitEntries() {
    return entries(ModuleQuantities::kStopBitCodes);
}

QStringList DeviceParityEntries() {
    return entries(ModuleQuantities::kParityCodes);
}

QStringList InputTypeEntries() {
    return entries(kInputTypeCodes);
}

QStringList ChannelEntries() {
    // This local list hides the entries() template above. Names count from CH1, while channel
    // indexes count from 0.
    QStringList entries;
    for (int i = 1; i <= kChannelCount; ++i)
        entries << QStringLiteral("CH%1").arg(i);
    return entries;
}

// Position and code agree only up to 10; position 11 gives 0x10 and position 18 gives 0x17.
void ListIndex_to_type(uint8_t intype, uint8_t& outData) {
    if (intype < kInputTypeCodes.size())
        outData = kInputTypeCodes[intype].code;
}

// Searches by code because the codes have a gap: 0x10 gives position 11, while 0x0B matches no
// row.
void type_to_ListIndex(uint8_t intype, uint8_t& outData) {
    for (size_t i = 0; i < kInputTypeCodes.size(); ++i) {
        if (kInputTypeCodes[i].code == intype) {
            outData = static_cast<uint8_t>(i);
            return;
        }
    }
}
