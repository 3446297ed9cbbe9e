#pragma once

#include "CliOptions.h"
#include "CommandSession.h"
#include "Console.h"
#include "DeviceValues.h"
#include "ExitCodes.h"
#include "ModuleSettingsRecord.h"
#include "ShownText.h"

#include <QJsonValue>
#include <functional>
#include <optional>

// Of two exit statuses the one a script should see: the higher.
inline int WorseStatus(int a, int b) {
    return a > b ? a : b;
}

// Each command is planned from the command line first (its values checked,
// nothing sent; nullopt after a usage message), then run on the open line.
enum class ReadWhat { Id, Address, Baud, Stop, Parity, DeviceTemp, Temp, InputType, Offset, All };
struct ReadPlan {
    ReadWhat what = ReadWhat::Id;
    int channel = 0; // 0: all six
};
std::optional<ReadPlan> PlanRead(const CliOptions& options, const Console& console);
int RunRead(Session& session, const ReadPlan& plan);

struct WritePlan {
    QString what;    // "address", "offset CH1", ... for messages
    QString key;     // "address", "offset", ... as `read all` keys it
    int channel = 0; // of input-type and offset
    uint16_t reg = 0;
    uint16_t value = 0;
    QJsonValue json; // the value as shown
    QString text;
    bool newAddress = false;
};
std::optional<WritePlan> PlanWrite(const CliOptions& options, const Console& console);
int RunWrite(Session& session, const WritePlan& plan);
int RunRestart(Session& session);

// Before a write to station 0, which every module on the line takes: a read
// of the station address there must be answered soundly by one module,
// whose reply comes from the address it holds. Ok, or the failure's exit
// status after its message (nothing was written).
int GuardStationZero(Session& session);

// trim CH|all --reference T [--samples N]
struct TrimPlan {
    int channel = 0; // 0: all six
    double reference = 0;
    int samples = 5;
    // How far as left may be from the reference; unset: 0.05 degrees plus
    // the spread of the samples.
    std::optional<double> tolerance;
};
std::optional<TrimPlan> PlanTrim(const CliOptions& options, const Console& console);
int RunTrim(Session& session, const TrimPlan& plan);

int RunWatch(Session& session);
int RunScan(Session& session, const CliOptions& options);
int RunDump(Session& session, const QString& file);
// dump FILE with several stations: FILE names each with {station}.
QString DumpFileOf(const QString& file, int station);
// Reads and checks a profile file and the --set items over it; its exit
// status when refused (nothing is sent).
struct ApplyPlan {
    ModuleSettingsRecord settings; // the profile with the --set items over it
    QJsonObject profile;           // its path and SHA-256, for the record
    QJsonObject sets;              // the --set items, for the record
};
int PlanApply(const CliOptions& options, const Console& console, ApplyPlan& plan);
int RunApply(Session& session, const ApplyPlan& plan);
