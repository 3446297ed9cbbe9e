/*
 * Keeps the open line, the module client on it and the last failure for the commands of a run.
 * open makes the master and then the client that works through it, so master() and module() may be
 * used only after an open that succeeded. reportHeader starts the clock that record reads, and
 * fail and failWith keep the text that record falls back on. The station is kept apart from the
 * master, so it outlasts a closed line.
 */
#include "CommandSession.h"

#include "ExitCodes.h"
#include "PortNameMap.h"

Session::~Session() {
    if (master_ && master_->station() == 0 && master_->answeredBy() > 0)
        console_.note(
            QStringLiteral("station 0 was answered by station %1").arg(master_->answeredBy()));
}

int Session::open() {
    return open(lineConfig());
}

LineConfig Session::lineConfig() const {
    LineConfig line = options_.line;
    line.device = port_.device;
    return line;
}

int Session::open(const LineConfig& line, bool quiet) {
    // The old line is let go before the opener is called, since the same port may be asked for
    // again and could refuse a second open while still held.
    master_.reset();
    client_.reset();
    OpenFailure failure;
    master_ = opener_.open(line, &failure);
    if (!master_) {
        if (!quiet)
            console_.error(QStringLiteral("%1: %2").arg(port_.label, failure.message));
        return ExitCode::Port;
    }
    master_->setStation(station_);
    client_ = std::make_unique<ModuleClient>(*master_);
    return ExitCode::Ok;
}

int Session::reopen() {
    close();
    if (names_) {
        // Without a name map the device found earlier is opened again. A failed lookup leaves
        // port_ as it was, so a later try starts from the same port.
        const ResolvedPort again = ResolvePort(options_.port, *names_);
        if (!again.ok())
            return ExitCode::Port;
        port_ = again;
    }
    return open(lineConfig(), true);
}

void Session::useStation(int station) {
    station_ = station;
    if (master_)
        master_->setStation(station);
}

QJsonObject Session::reportHeader() const {
    recordStart_ = std::chrono::steady_clock::now();
    return RunReport::Header(
        ReportContext(options_, port_.label, lineConfig().describe(), station_));
}

int Session::record(QJsonObject entry, int status, const QString& error) const {
    if (!recording())
        return status;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - recordStart_);
    FinishRecord(entry, status, error.isEmpty() ? lastFailure_ : error,
                 static_cast<qint64>(took.count()));
    ++records_;
    // The listener gets the finished record before the file is tried, so a failed append does not
    // keep the record from it.
    if (recordListener_)
        recordListener_(entry);
    if (!report_)
        return status;
    const FileResult written = report_->append(entry);
    if (written.ok)
        return status;
    console_.error(QStringLiteral("%1: %2").arg(report_->path(), written.reason));
    return status == ExitCode::Ok ? ExitCode::Failure : status;
}

void Session::addModuleId(QJsonObject& entry) {
    const auto id = client_->readId();
    // A failed read leaves the entry without an ID; it prints nothing and does not replace the
    // last failure.
    if (id.ok())
        entry.insert(QStringLiteral("id"), id.value);
}

int Session::failWith(const QString& failure, int status) const {
    lastFailure_ = failure;
    console_.noteFailure(failure, master_ ? master_->station() : station_);
    console_.error(failure);
    return status;
}

void Session::followAddress(int address) {
    // Only the master is moved; station_, which open and reportHeader use, keeps its value.
    if (master_->station() != 0)
        master_->setStation(address);
}

int Session::fail(const QString& what, const MasterError& error) const {
    // The short text is kept for the record, while the console gets the request, station and port
    // as well: "no reply within 500 ms" against "check: read id: station 3 on COM4: no reply
    // within 500 ms".
    lastFailure_ = error.describe(options_.line.timeoutMs);
    console_.noteFailure(lastFailure_, master_ ? master_->station() : station_);
    console_.error(QStringLiteral("%1: station %2 on %3: %4")
                       .arg(what)
                       .arg(master_ ? master_->station() : station_)
                       .arg(port_.label, error.describe(options_.line.timeoutMs)));
    return ExitCode::OfError(error);
}

bool Usage(const Console& console, const QString& text) {
    console.error(text + QStringLiteral(" (see --help)"));
    return false;
}
