#pragma once

#include "CommandSession.h"
#include "PlanFile.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// check PLAN: the plan read and checked before the port is looked at.
struct CheckRun {
    QString path;         // as given
    QJsonObject planFile; // its absolute path and SHA-256, for the record
    PlanFile::TestPlan plan;
};

// A plan that cannot be read or parsed is a usage error naming the file (and
// the line); nullopt after the message.
std::optional<CheckRun> PlanCheck(const CliOptions& options, const Console& console);

// Reads each station of --address and compares it with the plan: one line
// per check, then PASS or FAIL (and a summary for a list). Exit 0 when every
// station passed, 6 for a mismatch, the failure's status when a module could
// not be read.
int RunCheck(Session& session, const CheckRun& run);
