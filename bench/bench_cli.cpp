// tqm6c250-cli beside mbpoll on the same simulated port: the whole-process
// time of one register read (start to exit, the open and the exchange
// included), and the reads per second of `watch` at 9600 baud against what
// the line itself can carry; the start alone (`--version`: the program and
// the libraries it loads, nothing sent), and a `check` that writes its PDF
// certificate (the only run that loads the certificate's writer and Qt Gui).
//
//   tqm-bench-cli --cli PATH --sim PATH [--runs N] [--rows N]
//
// A pseudo-terminal carries bytes at once, so beside the plain figure the
// simulator is also told to hold each reply for the time its request and
// reply would take on a real 9600-baud line: what is left above that is the
// program's own share.
//
// On a line of several modules (the simulator's --stations) `watch` of 1, 4,
// 16 and 32 stations is set against the same limit, each read costing one
// line cycle whatever the station; and `scan` of stations 1 to 247 at one
// speed against its own limit: each address its request, the quiet gap and,
// where nothing answers, the time-out.

#include "BenchSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Line time in ms of one read of the six 0.1-degree temperatures at 8N1
// (10 bits a byte): the 8-byte request, the 17-byte reply, and the silent
// interval of 3.5 characters after each.
double lineCycleMs(int baud) {
    const double bits = (8 + 17) * 10 + 2 * 3.5 * 10;
    return bits * 1000.0 / baud;
}

// Rows per second of `watch --interval 0` over the given number of rows.
double watchRate(const QString& cli, const QString& device, int rows) {
    const double ms = bench::timedRun(
        {cli, "--port", device, "watch", "--interval", "0", "--count", QString::number(rows)});
    return ms > 0 ? rows * 1000.0 / ms : -1;
}

// Reads per second of `watch` over a list of stations 1..n, `rounds` rounds.
double lineWatchRate(const QString& cli, const QString& device, int stations, int rounds) {
    const double ms =
        bench::timedRun({cli, "--port", device, "--address", QStringLiteral("1-%1").arg(stations),
                         "watch", "--interval", "0", "--count", QString::number(rounds)});
    return ms > 0 ? double(stations) * rounds * 1000.0 / ms : -1;
}

// The least a scan of `addresses` addresses can take at 8N1 when `present` of
// them answer an ID read (7-byte reply) and the rest stay silent: each probe
// its 8-byte request, the reply's line time (the time-out counts from its
// end), the time-out for a silent one, and the quiet gap of 3.5 characters
// before the next request.
double scanLimitMs(int baud, int addresses, int present, int timeoutMs) {
    const double probe = (8 + 7 + 3.5) * 10 * 1000.0 / baud;
    return addresses * probe + (addresses - present) * timeoutMs;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const bench::NamedArguments args(app.arguments());
    const QString cli = args.text(QStringLiteral("--cli"));
    const QString simProgram = args.text(QStringLiteral("--sim"));
    const int runs = args.number(QStringLiteral("--runs"), 30);
    const int rows = args.number(QStringLiteral("--rows"), 300);
    if (cli.isEmpty() || simProgram.isEmpty()) {
        std::fprintf(stderr, "usage: tqm-bench-cli --cli PATH --sim PATH [--runs N] [--rows N]\n");
        return 2;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    bench::SimulatorProcess sim;
    if (!sim.start(simProgram, {"--no-link"})) {
        std::fprintf(stderr, "bench: the simulator did not start\n");
        return 1;
    }
    // One register, the station address (0x001E, mbpoll's reference 31), taken
    // in turns so that both see the same machine.
    const QStringList mbpoll{"mbpoll", "-m", "rtu", "-a", "1",  "-b", "9600", "-P",
                             "none",   "-1", "-q",  "-r", "31", "-c", "1",    sim.device()};
    const QStringList ours{cli, "--port", sim.device(), "read", "address"};
    const bench::TimesInTurns times = bench::timedInTurns(mbpoll, ours, runs);
    const QVector<double>& mbpollMs = times.firstMs;
    const QVector<double>& cliMs = times.secondMs;
    const int failures = times.failures;
    const double mbpollMedian = bench::median(mbpollMs);
    const double cliMedian = bench::median(cliMs);
    bench::printFigure("cli.one_read.mbpoll_ms.median", mbpollMedian);
    bench::printFigure("cli.one_read.cli_ms.median", cliMedian);
    bench::printFigure("cli.one_read.cli_ms.p95", bench::percentile(cliMs, 0.95));
    bench::printFigure("cli.one_read.ratio", mbpollMedian > 0 ? cliMedian / mbpollMedian : NAN);
    bench::printFigure("cli.one_read.failures", failures);
    bench::printFigure("cli.one_read.runs", runs);

    // The start alone: what every run pays before it does anything.
    QVector<double> versionMs;
    for (int i = 0; i < runs; ++i) {
        const double ms = bench::timedRun({cli, "--version"});
        if (ms >= 0)
            versionMs << ms;
    }
    bench::printFigure("cli.version_ms.median", bench::median(versionMs));
    bench::printFigure("cli.version_ms.p95", bench::percentile(versionMs, 0.95));
    bench::printFigure("cli.version.failures", runs - versionMs.size());

    // A check of the module's ID that writes its one-page certificate.
    QTemporaryDir work;
    const QString plan = work.filePath(QStringLiteral("plan.ini"));
    QFile planFile(plan);
    if (!planFile.open(QIODevice::WriteOnly) || planFile.write("[limits]\nid = 4660\n") < 0) {
        std::fprintf(stderr, "bench: cannot write the plan\n");
        return 1;
    }
    planFile.close();
    QVector<double> certificateMs;
    for (int i = 0; i < std::max(3, runs / 3); ++i) {
        const double ms = bench::timedRun({cli, "--port", sim.device(), "check", plan,
                                           "--certificate", work.filePath("check.pdf")});
        if (ms >= 0)
            certificateMs << ms;
    }
    bench::printFigure("cli.check_certificate_ms.median", bench::median(certificateMs));
    bench::printFigure("cli.check_certificate.runs", certificateMs.size());

    const double limit = 1000.0 / lineCycleMs(9600);
    bench::printFigure("cli.watch.line_limit_per_s", limit);
    const double plain = watchRate(cli, sim.device(), rows);
    bench::printFigure("cli.watch.pty_reads_per_s", plain);
    bench::printFigure("cli.watch.pty_share_of_limit", plain / limit);
    sim.stop();

    // The simulator waits its quiet gap (3.5 characters at 11 bits, 5 ms at
    // 9600) and then holds the reply for the request's and the reply's line time.
    bench::SimulatorProcess paced;
    const int bytesMs = static_cast<int>(std::lround((8 + 17) * 10 * 1000.0 / 9600));
    if (!paced.start(simProgram, QStringList{"--no-link", "--delay", QString::number(bytesMs)})) {
        std::fprintf(stderr, "bench: the paced simulator did not start\n");
        return 1;
    }
    const double pacedRate = watchRate(cli, paced.device(), rows / 3);
    bench::printFigure("cli.watch.paced_delay_ms", bytesMs);
    bench::printFigure("cli.watch.paced_reads_per_s", pacedRate);
    bench::printFigure("cli.watch.paced_share_of_limit", pacedRate / limit);
    paced.stop();

    // A line of modules, each reply held for its line time.
    for (int stations : {1, 4, 16, 32}) {
        bench::SimulatorProcess line;
        const QString key = QStringLiteral("cli.line_watch.%1").arg(stations);
        if (!line.start(simProgram,
                        QStringList{"--no-link", "--stations", QStringLiteral("1-%1").arg(stations),
                                    "--delay", QString::number(bytesMs)})) {
            std::fprintf(stderr,
                         "bench: the simulator takes no --stations; line figures skipped\n");
            line.stop();
            break;
        }
        const int rounds = std::max(3, 120 / stations);
        const double rate = lineWatchRate(cli, line.device(), stations, rounds);
        bench::printFigure(key + QStringLiteral(".reads_per_s"), rate);
        bench::printFigure(key + QStringLiteral(".share_of_limit"), rate / limit);
        bench::printFigure(key + QStringLiteral(".ms_per_station"), rate > 0 ? 1000.0 / rate : NAN);
        line.stop();
    }

    // scan 1-247 at 9600 with one module present, at a time-out of 50 ms.
    constexpr int kScanTimeoutMs = 50;
    bench::SimulatorProcess scanned;
    if (!scanned.start(simProgram, QStringList{"--no-link", "--address", "100"})) {
        std::fprintf(stderr, "bench: the simulator did not start for the scan\n");
        return 1;
    }
    const double scanMs =
        bench::timedRun({cli, "--port", scanned.device(), "--timeout",
                         QString::number(kScanTimeoutMs), "scan", "--addresses", "1-247"});
    // The master waits out the request's and reply's line time by the clock,
    // so the figure on the pty is the figure on a wire.
    const double scanLimit = scanLimitMs(9600, 247, 1, kScanTimeoutMs);
    bench::printFigure("cli.scan_247.timeout_ms", kScanTimeoutMs);
    bench::printFigure("cli.scan_247.pty_ms", scanMs);
    bench::printFigure("cli.scan_247.wire_limit_ms", scanLimit);
    bench::printFigure("cli.scan_247.pty_ms_per_address", scanMs / 247);
    bench::printFigure("cli.scan_247.share_of_limit", scanMs > 0 ? scanLimit / scanMs : NAN);
    bench::printFigure("cli.scan_247.beyond_timeout_per_address_ms", scanMs / 247 - kScanTimeoutMs);
    scanned.stop();
    return 0;
}
