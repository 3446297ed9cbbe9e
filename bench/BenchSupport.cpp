/*
 * Runs and times other programs, reduces the samples to single figures and reads this process's
 * memory use. A time flows from timedRun, where a negative number marks a failure, through
 * timedInTurns, which sorts out the failures, to percentile and printFigure. SimulatorProcess
 * stands apart: start() must have succeeded before its device is of use, and stop() ends the
 * child.
 */
#include "BenchSupport.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; it hands the child our environment, with variables
// set by qputenv included.
extern char** environ;

namespace bench {

NamedArguments::NamedArguments(const QStringList& arguments) {
    // Starts after the program's name and goes in steps of two. A last name without a value is
    // dropped, and a repeated name keeps its later value.
    for (int i = 1; i + 1 < arguments.size(); i += 2)
        values_.insert(arguments[i], arguments[i + 1]);
}

int NamedArguments::number(const QString& name, int otherwise) const {
    bool ok = false;
    const int n = values_.value(name).toInt(&ok);
    // A missing name reads as empty text, which is no number either, so both cases give the
    // fallback.
    return ok ? n : otherwise;
}

TimesInTurns timedInTurns(const QStringList& first, const QStringList& second, int runs) {
    TimesInTurns t;
    for (int i = 0; i < runs; ++i) {
        const double a = timedRun(first);
        const double b = timedRun(second);
        if (a > 0)
            t.firstMs << a;
        if (b > 0)
            t.secondMs << b;
        // Each comparison adds 0 or 1, so a turn adds up to 2. After a failure the two lists
        // differ in length, and equal indices no longer mean the same turn.
        t.failures += (a <= 0) + (b <= 0);
    }
    return t;
}

double timedRun(const QStringList& command) {
    std::vector<QByteArray> args;
    for (const QString& a : command)
        args.push_back(a.toLocal8Bit());
    // These pointers lead into the buffers of args, which must stay unchanged until the spawn has
    // returned.
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Taken before the spawn, so that loading the program is part of the time.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself; there is no child to wait for then.
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A child ended by a signal has no exit status and counts as failed too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double percentile(QVector<double> samples, double share) {
    if (samples.isEmpty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    // For 30 samples and a share of 0.95 the rank is ceil(28.5) = 29, so index 28. The clamp keeps
    // a share of 0 at the first sample.
    const auto rank = static_cast<qsizetype>(std::ceil(share * double(samples.size())));
    return samples[std::clamp<qsizetype>(rank - 1, 0, samples.size() - 1)];
}

uint64_t heapInUseBytes() {
    // mallinfo2 counts in size_t, where the older mallinfo has int fields that wrap on large
    // heaps.
    const struct mallinfo2 info = mallinfo2();
    // Small blocks from the arenas plus the large ones malloc maps on its own.
    return uint64_t(info.uordblks) + uint64_t(info.hblkhd);
}

uint64_t residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    // The second field counts resident pages, not bytes.
    return fields[1].toULongLong() * uint64_t(sysconf(_SC_PAGESIZE));
}

void printFigure(const QString& name, double value) {
    std::printf("FIG %s %.6g\n", qPrintable(name), value);
    std::fflush(stdout);
}
bool SimulatorProcess::start(const QString& program, const QStringList& arguments) {
    process_.start(program, arguments);
    if (!process_.waitForStarted(5000))
        return false;
    // Output may arrive in pieces, so this waits until a whole line is there.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(5000))
            return false;
    }
    fields_ = QString::fromLocal8Bit(process_.readLine()).trimmed().split(QLatin1Char(' '));
    // A line of one word has no device and fails the start, though the child may still run until
    // stop().
    return !device().isEmpty();
}

void SimulatorProcess::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    process_.waitForFinished(5000);
}

} // namespace bench
