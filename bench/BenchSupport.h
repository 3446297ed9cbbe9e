#pragma once

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <cstdint>

// Small helpers shared by the benchmark programs.
namespace bench {

// The value below which the given share (0..1) of the samples lies, by the
// nearest-rank rule; 0 for no samples.
double percentile(QVector<double> samples, double share);
inline double median(const QVector<double>& samples) {
    return percentile(samples, 0.5);
}

// Bytes the heap holds for the program right now (malloc'ed, in use).
uint64_t heapInUseBytes();
// Resident set size of this process in bytes.
uint64_t residentBytes();

// Runs a program to its end with its output thrown away; wall time in ms, or
// a negative number when it failed (did not start, or exited other than 0).
double timedRun(const QStringList& command);

// The "--name value" pairs of a benchmark's command line (the program's name
// left out): scripts/bench.sh passes each by name, in any order.
struct NamedArguments {
    explicit NamedArguments(const QStringList& arguments);
    QString text(const QString& name) const { return values_.value(name); }
    int number(const QString& name, int otherwise) const;

private:
    QHash<QString, QString> values_;
};

// Two programs run in turns, so that both see the same machine: the wall
// times of the runs that succeeded, and how many of either failed.
struct TimesInTurns {
    QVector<double> firstMs;
    QVector<double> secondMs;
    int failures = 0;
};
TimesInTurns timedInTurns(const QStringList& first, const QStringList& second, int runs);

// The simulator as a child process: its first line ("COMN DEVICE [URL ...]")
// read at the start; ended (SIGTERM) by stop() or at the latest when it goes.
class SimulatorProcess {
public:
    ~SimulatorProcess() { stop(); }
    // False when it did not start or named no device within 5 s.
    bool start(const QString& program, const QStringList& arguments);
    void stop();
    QString device() const { return fields_.value(1); }
    // The network lines it serves (--rtu-over-tcp, --modbus-tcp), in that order.
    QStringList urls() const { return fields_.mid(2); }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QStringList fields_;
};

// One figure for scripts/bench.sh: "FIG <name> <value>" on stdout, flushed.
void printFigure(const QString& name, double value);

// What a benchmark program with windows sets before anything reads it: the
// offscreen platform unless another is asked for, and a throw-away config
// folder for the comN links and the remembered positions.
class WindowBenchEnvironment {
public:
    WindowBenchEnvironment() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (config_.isValid())
            qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    }
    bool isValid() const { return config_.isValid(); }

private:
    QTemporaryDir config_;
};

} // namespace bench
