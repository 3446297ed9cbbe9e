#pragma once

#include "ModuleSettingsRecord.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// A test plan for `check PLAN`: what a module must hold and read. A plan is a
// profile (as `dump` writes it; every key it names is compared, none is
// written) with one more section:
//
//   [limits]
//   id = 4660          # the module's ID (decimal, or 0x1234)
//   CH1 = 20.0..30.0   # degrees, LOW..HIGH, both inclusive
//
// The profile's sections go through the profile reader, so a plan refuses
// exactly what a profile refuses, with the same line numbers.
namespace PlanFile {

// A channel's reading must lie within low..high (hundredths of a degree).
struct Limit {
    int32_t lowHundredths = 0;
    int32_t highHundredths = 0;
    QString text; // "20.0..30.0", as the plan writes it
};

struct TestPlan {
    ModuleSettingsRecord settings;
    std::optional<uint16_t> id;
    std::array<std::optional<Limit>, 6> limits; // CH1..CH6

    bool hasLimits() const {
        for (const auto& l : limits) {
            if (l)
                return true;
        }
        return false;
    }
    bool isEmpty() const { return settings.isEmpty() && !id && !hasLimits(); }
};

// As large as a profile may be.
qsizetype MaxBytes();

struct Parsed {
    TestPlan plan;
    QString error; // "line 7: ...", empty when the plan is sound
    bool ok() const { return error.isEmpty(); }
};
Parsed Parse(const QByteArray& bytes);

// A reading in hundredths within a limit.
inline bool Within(const Limit& limit, int32_t hundredths) {
    return hundredths >= limit.lowHundredths && hundredths <= limit.highHundredths;
}

} // namespace PlanFile
