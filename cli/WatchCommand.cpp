#include "CommandSupport.h"
#include "FrameCodec.h"
#include "MqttStationIds.h"
#include "MqttWatchOutput.h"

#include "SafeFile.h"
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
class StopOnSignals {
public:
    StopOnSignals() {
        stopRequested = false;
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~StopOnSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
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

int RunWatch(Session& s) {
    const CliOptions& o = s.options();
    const Console& console = s.console();
    const QList<int>& stations = o.stations;
    const bool several = stations.size() > 1;

    // The port first: a port that fails leaves an old FILE as it was.
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    // The broker's answer before the file: a refused login leaves FILE alone.
    std::unique_ptr<MqttWatchOutput> mqtt;
    if (o.mqtt.enabled) {
        int started = ExitCode::Ok;
        mqtt = MqttWatchOutput::start(o.mqtt, o.port, stations, o.hundredths, console, started,
                                      [&s](int station) { return ReadStationId(s, station); });
        if (!mqtt)
            return started;
    }
    // --quiet keeps the rows off standard output (the broker has them); --output still gets them.
    const bool rowsToConsole = !o.mqtt.quiet;
    // Rows stream into a file beside FILE, which takes its place at the end.
    std::unique_ptr<FileReplacer> file;
    if (!o.output.isEmpty()) {
        file = std::make_unique<FileReplacer>(o.output);
        const FileResult r = file->open();
        if (!r.ok) {
            console.error(QStringLiteral("%1: %2").arg(o.output, r.reason));
            return ExitCode::Failure;
        }
    }
    int rowsWritten = 0;
    QString fileError;
    auto emitLine = [&](const QString& text, bool isRow) {
        if (!file) {
            if (rowsToConsole)
                console.line(text);
            return true;
        }
        const FileResult r = file->write((text + QLatin1Char('\n')).toUtf8());
        if (!r.ok) {
            fileError = r.reason;
            return false;
        }
        if (isRow)
            ++rowsWritten;
        return true;
    };
    auto fileFailed = [&]() {
        console.error(
            QStringLiteral("%1: %2 after %3 rows").arg(o.output, fileError).arg(rowsWritten));
        file->cancel();
        return ExitCode::Failure;
    };

    StopOnSignals stopOnSignals;
    if (!console.json() &&
        !emitLine(several ? QStringLiteral("time,station,CH1,CH2,CH3,CH4,CH5,CH6")
                          : QStringLiteral("time,CH1,CH2,CH3,CH4,CH5,CH6"),
                  false))
        return fileFailed();
    int status = ExitCode::Ok;
    int rounds = 0;
    int rowNumber = 0;
    bool portLost = false;
    const auto interval = std::chrono::milliseconds(o.intervalMs);
    const auto start = std::chrono::steady_clock::now();
    while (!stopRequested && !(mqtt && mqtt->refused()) && (!o.count || rounds < *o.count)) {
        ++rounds;
        // A port that went away is tried again once a round.
        if (portLost && s.reopen() == ExitCode::Ok) {
            portLost = false;
            console.error(QStringLiteral("watch: %1 is back").arg(s.port().label));
        }
        for (int station : stations) {
            ++rowNumber;
            const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
            MasterResult<QVector<Temperature>> r;
            if (!portLost) {
                s.useStation(station);
                r = s.module().readTemperatures(0, o.hundredths);
                if (r.error.kind == MasterError::LineFault) {
                    s.fail(QStringLiteral("watch row %1").arg(rowNumber), r.error);
                    console.error(QStringLiteral("watch: port lost; trying it again every round"));
                    s.close();
                    portLost = true;
                }
            }
            QString line;
            if (console.json()) {
                QJsonObject row{{QStringLiteral("time"), stamp}};
                if (several)
                    row.insert(QStringLiteral("station"), station);
                if (portLost) {
                    row.insert(QStringLiteral("error"), QStringLiteral("port lost"));
                } else if (r.ok()) {
                    QJsonObject temps;
                    for (qsizetype i = 0; i < r.value.size(); ++i)
                        temps.insert(QStringLiteral("CH%1").arg(i + 1),
                                     Shown::temperatureJson(r.value[i]));
                    row.insert(QStringLiteral("temp"), temps);
                } else {
                    row.insert(QStringLiteral("error"), r.error.describe(o.line.timeoutMs));
                }
                line = QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
            } else {
                QStringList cells{stamp};
                if (several)
                    cells << QString::number(station);
                for (int ch = 0; ch < kLastChannel; ++ch)
                    cells << (portLost ? QStringLiteral("port lost")
                              : r.ok() ? r.value.value(ch).text()
                                       : missingCell(r.error));
                line = cells.join(QLatin1Char(','));
            }
            if (!emitLine(line, true))
                return fileFailed();
            if (mqtt)
                mqtt->add(SampleOf(stamp, station, o.hundredths, r, portLost, o.line.timeoutMs));
            if (mqtt && !portLost)
                mqtt->serveWrites(station, s.module());
            if (portLost) {
                status = WorseStatus(status, ExitCode::Port);
            } else if (!r.ok()) {
                // The run goes on; the exit status tells that a row was missing.
                status = WorseStatus(
                    status, s.fail(QStringLiteral("watch row %1").arg(rowNumber), r.error));
            }
        }
        if (mqtt)
            mqtt->showNotices();
        // A steady rate: each round is due at start + rounds * interval; a late
        // round is not made up for by a burst.
        auto due = start + rounds * interval;
        const auto now = std::chrono::steady_clock::now();
        if (due < now)
            due = now;
        if (!o.count || rounds < *o.count)
            sleepUntil(due);
    }
    // The messages first: their count is printed before the file takes its place.
    int published = ExitCode::Ok;
    if (mqtt)
        published = mqtt->finish();
    if (file) {
        const FileResult committed = file->commit();
        if (!committed.ok) {
            fileError = committed.reason;
            return fileFailed();
        }
    }
    return published != ExitCode::Ok ? published : status;
}
