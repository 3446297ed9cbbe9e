// The test plan that `tqm6c250-cli check` reads: any bytes, as a file could
// hold them. Properties: a refusal carries a message and an empty plan; an
// accepted plan names at least one check, its settings within what the
// module can be set to, each limit's low end not above its high end. A plan
// that is a profile alone reads as that profile (the profile reader is the
// independent side: it knows no [limits]), with no ID and no limit; a plan
// stays the same with a [limits] section of its own put in front of it.

#include "FuzzCheck.h"
#include "PlanFile.h"
#include "Profile.h"
#include "SettableSettings.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

bool samePlan(const PlanFile::TestPlan& a, const PlanFile::TestPlan& b) {
    for (int i = 0; i < 6; ++i) {
        if (a.limits[i].has_value() != b.limits[i].has_value())
            return false;
        if (a.limits[i] && (a.limits[i]->lowHundredths != b.limits[i]->lowHundredths ||
                            a.limits[i]->highHundredths != b.limits[i]->highHundredths))
            return false;
    }
    return a.settings == b.settings && a.id == b.id;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const PlanFile::Parsed parsed = PlanFile::Parse(bytes);
    const Profile::Parsed profile = Profile::Parse(bytes);
    if (profile.ok()) {
        FUZZ_CHECK(parsed.ok());
        FUZZ_CHECK(parsed.plan.settings == profile.settings);
        FUZZ_CHECK(!parsed.plan.id && !parsed.plan.hasLimits());
    }
    if (!parsed.ok()) {
        FUZZ_CHECK(!parsed.error.isEmpty());
        FUZZ_CHECK(parsed.plan.isEmpty());
        return 0;
    }
    FUZZ_CHECK(!parsed.plan.isEmpty());
    CheckSettable(parsed.plan.settings);
    for (const auto& limit : parsed.plan.limits) {
        if (!limit)
            continue;
        FUZZ_CHECK(limit->lowHundredths <= limit->highHundredths);
        FUZZ_CHECK(PlanFile::Within(*limit, limit->lowHundredths));
        FUZZ_CHECK(PlanFile::Within(*limit, limit->highHundredths));
        FUZZ_CHECK(!PlanFile::Within(*limit, limit->highHundredths + 1));
        FUZZ_CHECK(limit->text.contains(QLatin1String("..")));
    }

    // An empty [limits] in front: nothing changes, unless the plan has its own.
    if (bytes.size() + 10 <= PlanFile::MaxBytes() && !bytes.toLower().contains("limits")) {
        QByteArray body = bytes;
        if (body.startsWith("\xEF\xBB\xBF"))
            body.remove(0, 3);
        const PlanFile::Parsed prefixed = PlanFile::Parse("[limits]\n" + body);
        // The plan's first lines were outside any section: in front of them a
        // section now stands, so only a plan that starts with one is compared.
        if (body.trimmed().startsWith('['))
            FUZZ_CHECK(prefixed.ok() && samePlan(prefixed.plan, parsed.plan));
    }
    return 0;
}
