#pragma once

#include "CertificatePage.h"
#include "DeviceValues.h"
#include "ModuleSettingsRecord.h"
#include "PlanFile.h"

#include <QList>
#include <QVector>
#include <optional>

// What was read of a module for a plan; a read that failed or was not made
// is left out.
struct ModuleReadings {
    std::optional<uint16_t> id;
    std::optional<ModuleSettingsRecord> settings;
    std::optional<QVector<DeviceValues::Temperature>> temperatures; // CH1..CH6
};

// Every check the plan names, in the order of a profile (the ID, [module],
// then each channel's input type, offset and limit), with the value expected
// and the one measured. A value that was not read is "not read" and not ok;
// a broken sensor is never within a limit.
QList<CertificateRow> CompareWithPlan(const PlanFile::TestPlan& plan,
                                      const ModuleReadings& readings);
