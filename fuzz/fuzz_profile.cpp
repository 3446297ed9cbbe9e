// The profile file that `tqm6c250-cli apply` reads: any bytes, as a file
// could hold them. Properties: a refusal carries a message and no settings;
// an accepted profile names at least one setting, every value within what
// the module can be set to, and writing it out and reading it again gives
// the same settings.

#include "DeviceValues.h"
#include "FuzzCheck.h"
#include "Profile.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

void checkSettable(const ModuleSettingsRecord& s) {
    using namespace DeviceValues;
    if (s.address)
        FUZZ_CHECK(*s.address >= kStationMin && *s.address <= kStationMax);
    if (s.baudCode) {
        const auto rate = BaudRateOfCode(*s.baudCode);
        FUZZ_CHECK(rate && IsSettableBaudRate(*rate));
    }
    if (s.stopBits)
        FUZZ_CHECK(IsSettableStopBitsCode(*s.stopBits));
    if (s.parity)
        FUZZ_CHECK(ParityText(*s.parity).has_value());
    for (int i = 0; i < 6; ++i) {
        if (s.inputType[i])
            FUZZ_CHECK(InputTypeName(*s.inputType[i]).has_value());
        if (s.offset[i])
            FUZZ_CHECK(*s.offset[i] >= kOffsetMinTenths && *s.offset[i] <= kOffsetMaxTenths);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Profile::Parsed parsed = Profile::Parse(bytes);
    if (!parsed.ok()) {
        FUZZ_CHECK(!parsed.error.isEmpty());
        FUZZ_CHECK(parsed.settings.isEmpty());
        return 0;
    }
    FUZZ_CHECK(!parsed.settings.isEmpty());
    checkSettable(parsed.settings);

    const QString text = Profile::Text(parsed.settings);
    const Profile::Parsed again = Profile::Parse(text.toUtf8());
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.settings == parsed.settings);
    FUZZ_CHECK(Profile::Text(again.settings) == text);
    return 0;
}
