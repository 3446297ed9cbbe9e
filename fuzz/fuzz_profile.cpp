// The profile file that `tqm6c250-cli apply` reads: any bytes, as a file
// could hold them. Properties: a refusal carries a message and no settings;
// an accepted profile names at least one setting, every value within what
// the module can be set to, and writing it out and reading it again gives
// the same settings.

#include "FuzzCheck.h"
#include "Profile.h"
#include "SettableSettings.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Profile::Parsed parsed = Profile::Parse(bytes);
    if (!parsed.ok()) {
        FUZZ_CHECK(!parsed.error.isEmpty());
        FUZZ_CHECK(parsed.settings.isEmpty());
        return 0;
    }
    FUZZ_CHECK(!parsed.settings.isEmpty());
    CheckSettable(parsed.settings);

    const QString text = Profile::Text(parsed.settings);
    const Profile::Parsed again = Profile::Parse(text.toUtf8());
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.settings == parsed.settings);
    FUZZ_CHECK(Profile::Text(again.settings) == text);
    return 0;
}
