#include "CommandSupport.h"
#include "FrameCodec.h"
#include "MqttStationIds.h"
#include "MqttWatchOutput.h"
#include "StationLoop.h"

#include "StreamedReplacement.h"
#include <QDateTime>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

using namespace DeviceValues;

namespace {

std::atomic<bool> stopRequested{false};

extern "C" void requestStop(int) {
    stopRequested = true;
}

// Ctrl-C and a polite kill end the run after the row under way, so the file
// is complete; the handlers are put back afterwards.
#ifdef Q_OS_WIN
// Windows has no sigaction; its C runtime turns Ctrl-C into SIGINT.
class StopOnSignals {
public:
    using Handler = void (*)(int);
    StopOnSignals() {
        stopRequested = false;
        oldInt_ = std::signal(SIGINT, requestStop);
        oldTerm_ = std::signal(SIGTERM, requestStop);
    }
    ~StopOnSignals() {
        std::signal(SIGINT, oldInt_);
        std::signal(SIGTERM, oldTerm_);
    }

private:
    Handler oldInt_ = SIG_DFL;
    Handler oldTerm_ = SIG_DFL;
};
#else
// A closed terminal (SIGHUP) ends the run as a polite kill does. A reader
// that went away is seen as a failed write (SIGPIPE ignored), which ends the
// run with a message instead of killing it silently.
class StopOnSignals {
public:
    StopOnSignals() {
        stopRequested = false;
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
        sigaction(SIGHUP, &action, &oldHup_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &oldPipe_);
    }
    ~StopOnSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGHUP, &oldHup_, nullptr);
        sigaction(SIGPIPE, &oldPipe_, nullptr);
    }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldHup_ {};
    struct sigaction oldPipe_ {};
};
#endif

// What a row's cells say when its reply is missing.
QString missingCell(const MasterError& e) {
    switch (e.kind) {
    case MasterError::Exception:
        return QStringLiteral("exception 0x%1").arg(HexByte(e.exceptionCode).view());
    case MasterError::LineFault:
        return QStringLiteral("line fault");
    default:
        return e.shortName(); // "no reply", "CRC error", ...: as the message names it
    }
}

// Sleeps until the deadline, waking early when a stop is asked for.
void sleepUntil(std::chrono::steady_clock::time_point deadline) {
    while (!stopRequested) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            deadline - now, std::chrono::milliseconds(50)));
    }
}

} // namespace

namespace {

// One run of watch: the rows of each round to their places, the run's status.
class WatchRun {
public:
    explicit WatchRun(Session& s)
        : s_(s), o_(s.options()), console_(s.console()), several_(o_.stations.size() > 1) {}

    // The broker, then the file; the status that refuses the run, or Ok.
    int start();
    int run();

private:
    bool emitLine(const QString& text, bool isRow);
    int outputFailed();
    // One station's row of a round; false when the file failed.
    bool row(int station);
    QString rowText(const QString& stamp, int station,
                    const MasterResult<QVector<Temperature>>& r) const;
    int finish();

    Session& s_;
    const CliOptions& o_;
    const Console& console_;
    const bool several_;
    std::unique_ptr<MqttWatchOutput> mqtt_;
    std::unique_ptr<StreamedReplacement> file_;
    int rowsWritten_ = 0;
    int rowNumber_ = 0;
    int status_ = ExitCode::Ok;
    bool portLost_ = false;
    QString failure_; // why the rows could not go on
};

int WatchRun::start() {
    // The broker's answer before the file: a refused login leaves FILE alone.
    if (o_.mqtt.enabled) {
        int started = ExitCode::Ok;
        mqtt_ =
            MqttWatchOutput::start(o_.mqtt, o_.port, o_.stations, o_.hundredths, console_, started,
                                   [this](int station) { return ReadStationId(s_, station); });
        if (!mqtt_)
            return started;
    }
    // Rows stream into a file beside FILE, which takes its place at the end.
    if (!o_.output.isEmpty()) {
        file_ = std::make_unique<StreamedReplacement>(o_.output);
        const FileResult r = file_->open();
        if (!r.ok) {
            console_.error(QStringLiteral("%1: %2").arg(o_.output, r.reason));
            return ExitCode::Failure;
        }
    }
    return ExitCode::Ok;
}

bool WatchRun::emitLine(const QString& text, bool isRow) {
    if (!file_) {
        // --quiet keeps the rows off standard output (the broker has them); --output still
        // gets them.
        if (o_.mqtt.quiet)
            return true;
        console_.line(text);
        if (console_.outputLost()) {
            failure_ = QStringLiteral("watch: standard output is closed (its reader went away) "
                                      "after %1 rows")
                           .arg(rowsWritten_);
            return false;
        }
        if (isRow)
            ++rowsWritten_;
        return true;
    }
    const FileResult r = file_->write((text + QLatin1Char('\n')).toUtf8());
    if (!r.ok) {
        failure_ =
            QStringLiteral("%1: %2 after %3 rows").arg(o_.output, r.reason).arg(rowsWritten_);
        return false;
    }
    if (isRow)
        ++rowsWritten_;
    return true;
}

int WatchRun::outputFailed() {
    if (file_ && !file_->streamPath().isEmpty()) {
        // The rows so far are kept where they are; a file without any goes.
        if (rowsWritten_ == 0)
            QFile::remove(file_->streamPath());
        else
            failure_ += QStringLiteral("; they are in %1").arg(file_->streamPath());
    }
    console_.error(failure_);
    return ExitCode::Failure;
}

QString WatchRun::rowText(const QString& stamp, int station,
                          const MasterResult<QVector<Temperature>>& r) const {
    if (console_.json()) {
        QJsonObject row{{QStringLiteral("time"), stamp}};
        if (several_)
            row.insert(QStringLiteral("station"), station);
        if (portLost_) {
            row.insert(QStringLiteral("error"), QStringLiteral("port lost"));
        } else if (r.ok()) {
            QJsonObject temps;
            for (qsizetype i = 0; i < r.value.size(); ++i)
                temps.insert(QStringLiteral("CH%1").arg(i + 1), Shown::temperatureJson(r.value[i]));
            row.insert(QStringLiteral("temp"), temps);
        } else {
            row.insert(QStringLiteral("error"), r.error.describe(o_.line.timeoutMs));
        }
        return QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
    }
    QStringList cells{stamp};
    if (several_)
        cells << QString::number(station);
    for (int ch = 0; ch < kLastChannel; ++ch)
        cells << (portLost_ ? QStringLiteral("port lost")
                  : r.ok()  ? r.value.value(ch).text()
                            : missingCell(r.error));
    return cells.join(QLatin1Char(','));
}

bool WatchRun::row(int station) {
    ++rowNumber_;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    MasterResult<QVector<Temperature>> r;
    if (!portLost_) {
        r = s_.module().readTemperatures(0, o_.hundredths);
        if (r.error.kind == MasterError::LineFault) {
            s_.fail(QStringLiteral("watch row %1").arg(rowNumber_), r.error);
            console_.error(QStringLiteral("watch: port lost; trying it again every round"));
            s_.close();
            portLost_ = true;
        }
    }
    if (!emitLine(rowText(stamp, station, r), true))
        return false;
    if (mqtt_)
        mqtt_->add(SampleOf(stamp, station, o_.hundredths, r, portLost_, o_.line.timeoutMs));
    if (mqtt_ && !portLost_)
        mqtt_->serveWrites(station, s_.module());
    if (portLost_) {
        status_ = WorseStatus(status_, ExitCode::Port);
    } else if (!r.ok()) {
        // The run goes on; the exit status tells that a row was missing.
        status_ =
            WorseStatus(status_, s_.fail(QStringLiteral("watch row %1").arg(rowNumber_), r.error));
    }
    return true;
}

int WatchRun::run() {
    if (!console_.json() &&
        !emitLine(several_ ? QStringLiteral("time,station,CH1,CH2,CH3,CH4,CH5,CH6")
                           : QStringLiteral("time,CH1,CH2,CH3,CH4,CH5,CH6"),
                  false))
        return outputFailed();
    int rounds = 0;
    const auto interval = std::chrono::milliseconds(o_.intervalMs);
    const auto start = std::chrono::steady_clock::now();
    while (!stopRequested && !(mqtt_ && mqtt_->refused()) && (!o_.count || rounds < *o_.count)) {
        ++rounds;
        // A port that went away is tried again once a round.
        if (portLost_ && s_.reopen() == ExitCode::Ok) {
            portLost_ = false;
            console_.error(QStringLiteral("watch: %1 is back").arg(s_.port().label));
        }
        bool written = true;
        ForEachStation(
            s_,
            [&](int station) {
                written = written && row(station);
                return ExitCode::Ok; // the rows carry each failure; status_ gathers them
            },
            true);
        if (!written)
            return outputFailed();
        if (mqtt_)
            mqtt_->showNotices();
        // A steady rate: each round is due at start + rounds * interval; a late
        // round is not made up for by a burst.
        auto due = start + rounds * interval;
        const auto now = std::chrono::steady_clock::now();
        if (due < now)
            due = now;
        if (!o_.count || rounds < *o_.count)
            sleepUntil(due);
    }
    return finish();
}

int WatchRun::finish() {
    // The messages first: their count is printed before the file takes its place.
    int published = ExitCode::Ok;
    if (mqtt_)
        published = mqtt_->finish();
    if (file_) {
        const FileResult committed = file_->commit();
        if (!committed.ok) {
            failure_ = QStringLiteral("%1: %2 after %3 rows")
                           .arg(o_.output, committed.reason)
                           .arg(rowsWritten_);
            return outputFailed();
        }
    }
    return published != ExitCode::Ok ? published : status_;
}

} // namespace

int RunWatch(Session& s) {
    // The port first: a port that fails leaves an old FILE as it was.
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    WatchRun watch(s);
    const int started = watch.start();
    if (started != ExitCode::Ok)
        return started;
    StopOnSignals stopOnSignals;
    return watch.run();
}
