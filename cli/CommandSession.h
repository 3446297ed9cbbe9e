#pragma once

#include "CliOptions.h"
#include "Console.h"
#include "LineOpener.h"
#include "ModuleClient.h"
#include "PortResolver.h"
#include "RunReport.h"

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

// What the commands share: the session on the line and the usage message.
// The shown forms of the module's values are in ShownText.h.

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
    // Whether the commands make records: --report names a file, or
    // something else takes them (onRecord).
    bool recording() const { return report_ != nullptr || recordListener_ != nullptr; }
    // Each record is also given to this (a certificate made of the run's
    // records), with or without --report.
    void onRecord(std::function<void(const QJsonObject&)> listener) {
        recordListener_ = std::move(listener);
    }
    // A record's first fields for this command at the current station; the
    // record's time starts here.
    QJsonObject reportHeader() const;
    // Appends a record with the verdict of status (RunReport::Verdict), the
    // failure in "error" (what the last failed request was told when error
    // is empty), the exit status and the time since reportHeader(). Gives
    // status, or ExitCode::Failure when the record could not be written
    // (named) and status was Ok.
    int record(QJsonObject entry, int status, const QString& error = QString()) const;
    // How many records this session appended.
    int records() const { return records_; }
    // The module's ID into a record, when it answers.
    void addModuleId(QJsonObject& entry);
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
    // A failure that is no request's: said, kept as the last failure; status.
    int failWith(const QString& failure, int status) const;

private:
    const CliOptions& options_;
    LineOpener& opener_;
    ResolvedPort port_;
    const Console& console_;
    RunReport* report_;
    const PortNameMap* names_;
    int station_;
    mutable QString lastFailure_;
    mutable int records_ = 0;
    std::function<void(const QJsonObject&)> recordListener_;
    mutable std::chrono::steady_clock::time_point recordStart_ = std::chrono::steady_clock::now();
    std::unique_ptr<RegisterMaster> master_;
    std::unique_ptr<ModuleClient> client_;
};

// A refused command line: the message with a pointer to --help; false.
bool Usage(const Console& console, const QString& text);
