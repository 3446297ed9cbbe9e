#pragma once

#include "CliOptions.h"
#include "Console.h"
#include "DeviceValues.h"
#include "ExitCodes.h"
#include "LineOpener.h"
#include "ModuleClient.h"
#include "PortResolver.h"
#include "RunReport.h"
#include "ShownText.h"

#include <QJsonValue>
#include <functional>
#include <memory>
#include <optional>

// What every command that talks to the module needs: the opened line, the
// messages in one form, and the exit status of a failed request.
class Session {
public:
    Session(const CliOptions& options, LineOpener& opener, const ResolvedPort& port,
            const Console& console, RunReport* report = nullptr, const PortNameMap* names = nullptr)
        : options_(options), opener_(opener), port_(port), console_(console), report_(report),
          names_(names), station_(options.station) {}
    // Names the station that answered a request to 0.
    ~Session();

    // Opens the line with the options' settings (or these); ExitCode::Port on failure.
    int open();
    int open(const LineConfig& line, bool quiet = false);
    // Opens the port again after it went away: --port looked up afresh (a
    // COMn link may name a new device now), no message when it fails.
    int reopen();
    void close() {
        client_.reset();
        master_.reset();
    }
    bool isOpen() const { return master_ != nullptr; }
    // The station the next requests go to (one of --address's list).
    void useStation(int station);
    int station() const { return station_; }
    const ResolvedPort& port() const { return port_; }
    // The production record, when --report names one.
    RunReport* report() const { return report_; }
    // A record's first fields for this command at the current station.
    QJsonObject reportHeader() const;
    // Appends a record; a failed write is named and gives ExitCode::Failure.
    int record(const QJsonObject& entry) const;
    RegisterMaster& master() { return *master_; }
    ModuleClient& module() { return *client_; }
    const CliOptions& options() const { return options_; }
    const Console& console() const { return console_; }
    LineConfig lineConfig() const;

    // After the station address is written: the module answers at the new
    // address from the echo on; a master talking to station 0 is always answered.
    void followAddress(int address);

    // Names the failed request and gives its exit status.
    int fail(const QString& what, const MasterError& error) const;
    // What the last failed request was told ("no reply within 500 ms").
    const QString& lastFailure() const { return lastFailure_; }

private:
    const CliOptions& options_;
    LineOpener& opener_;
    ResolvedPort port_;
    const Console& console_;
    RunReport* report_;
    const PortNameMap* names_;
    int station_;
    mutable QString lastFailure_;
    std::unique_ptr<RegisterMaster> master_;
    std::unique_ptr<ModuleClient> client_;
};

// Shown forms shared by the commands (the texts in ShownText.h).
namespace Shown {
QJsonValue temperatureJson(const DeviceValues::Temperature& t);
QJsonValue baudJson(uint8_t code);
QJsonValue stopJson(uint8_t code);
QJsonValue offsetJson(int16_t tenths);
// A register of the settings shown as its quantity: "K", "9600", "-1.5", "7".
QString registerText(uint16_t reg, uint16_t value);
} // namespace Shown

// A refused command line: the message with a pointer to --help; false.
bool Usage(const Console& console, const QString& text);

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
    QString what; // "address", "offset CH1", ... for messages
    uint16_t reg = 0;
    uint16_t value = 0;
    QJsonValue json; // the value as shown
    QString text;
    bool newAddress = false;
};
std::optional<WritePlan> PlanWrite(const CliOptions& options, const Console& console);
int RunWrite(Session& session, const WritePlan& plan);
int RunRestart(Session& session);

// trim CH|all --reference T [--samples N]
struct TrimPlan {
    int channel = 0; // 0: all six
    double reference = 0;
    int samples = 5;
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
int PlanApply(const CliOptions& options, const Console& console, ModuleSettingsRecord& settings);
int RunApply(Session& session, const ModuleSettingsRecord& settings);
