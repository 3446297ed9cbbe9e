#include "CommandSupport.h"
#include "FrameCodec.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <chrono>
#include <csignal>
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
    QFile file;
    if (!o.output.isEmpty()) {
        file.setFileName(o.output);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            console.error(QStringLiteral("cannot write %1: %2").arg(o.output, file.errorString()));
            return ExitCode::Failure;
        }
    }
    auto emitLine = [&](const QString& text) {
        if (file.isOpen()) {
            file.write((text + QLatin1Char('\n')).toUtf8());
            file.flush();
        } else {
            console.line(text);
        }
    };

    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;

    StopOnSignals stopOnSignals;
    if (!console.json())
        emitLine(QStringLiteral("time,CH1,CH2,CH3,CH4,CH5,CH6"));
    int status = ExitCode::Ok;
    int rows = 0;
    const auto interval = std::chrono::milliseconds(o.intervalMs);
    const auto start = std::chrono::steady_clock::now();
    while (!stopRequested && (!o.count || rows < *o.count)) {
        const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        const auto r = s.module().readTemperatures(0, o.hundredths);
        ++rows;
        if (console.json()) {
            QJsonObject row{{QStringLiteral("time"), stamp}};
            if (r.ok()) {
                QJsonObject temps;
                for (qsizetype i = 0; i < r.value.size(); ++i)
                    temps.insert(QStringLiteral("CH%1").arg(i + 1),
                                 Shown::temperatureJson(r.value[i]));
                row.insert(QStringLiteral("temp"), temps);
            } else {
                row.insert(QStringLiteral("error"), r.error.describe(o.line.timeoutMs));
            }
            emitLine(QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)));
        } else {
            QStringList cells{stamp};
            for (int ch = 0; ch < kLastChannel; ++ch)
                cells << (r.ok() ? r.value.value(ch).text() : missingCell(r.error));
            emitLine(cells.join(QLatin1Char(',')));
        }
        if (!r.ok()) {
            // The run goes on; the exit status tells that a row was missing.
            status = s.fail(QStringLiteral("watch row %1").arg(rows), r.error);
        }
        // A steady rate: each row is due at start + rows * interval; a late
        // row is not made up for by a burst.
        auto due = start + rows * interval;
        const auto now = std::chrono::steady_clock::now();
        if (due < now)
            due = now;
        if (!o.count || rows < *o.count)
            sleepUntil(due);
    }
    return status;
}
