// tqm6c250-cli over lines behind Ethernet, against the simulator on this
// host: the reads per second of `watch` over rtu+tcp:// set beside the same
// simulator's pty (the same modules served on both), plain and with each
// reply held for its 9600-baud line time; and the whole-process time of one
// register read over tcp:// beside mbpoll -m tcp's on the same listener.
//
//   tqm-bench-network --cli PATH --sim PATH [--runs N] [--rows N]

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace {

// Linked (in the benchmark's own config folder): with --no-link there would be no pty.
bool startNetworkSim(bench::SimulatorProcess& sim, const QString& program,
                     const QStringList& args) {
    return sim.start(program, QStringList{"--rtu-over-tcp", "0", "--modbus-tcp", "0"} + args) &&
           sim.urls().size() == 2;
}

double watchRate(const QString& cli, const QString& port, int rows) {
    const double ms = bench::timedRun(
        {cli, "--port", port, "watch", "--interval", "0", "--count", QString::number(rows)});
    return ms > 0 ? rows * 1000.0 / ms : -1;
}

// watch over the pty and over rtu+tcp://, in turns; the figures' prefix says which simulator.
void compareWatch(const QString& cli, const bench::SimulatorProcess& sim, const QString& prefix,
                  int rows) {
    QVector<double> pty;
    QVector<double> tcp;
    for (int turn = 0; turn < 3; ++turn) {
        pty << watchRate(cli, sim.device(), rows);
        tcp << watchRate(cli, sim.urls().value(0), rows); // rtu+tcp://
    }
    const double ptyRate = bench::median(pty);
    const double tcpRate = bench::median(tcp);
    bench::printFigure(prefix + ".pty_reads_per_s", ptyRate);
    bench::printFigure(prefix + ".rtu_tcp_reads_per_s", tcpRate);
    bench::printFigure(prefix + ".ratio", ptyRate > 0 ? tcpRate / ptyRate : NAN);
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
        std::fprintf(stderr,
                     "usage: tqm-bench-network --cli PATH --sim PATH [--runs N] [--rows N]\n");
        return 2;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    bench::SimulatorProcess sim;
    if (!startNetworkSim(sim, simProgram, {})) {
        std::fprintf(stderr, "bench: the simulator did not start\n");
        return 1;
    }
    compareWatch(cli, sim, QStringLiteral("net.watch"), rows);

    // One register (the station address) over Modbus TCP, in turns with mbpoll.
    const QString modbusTcp = sim.urls().value(1);
    const QString host = modbusTcp.section("://", 1).section(':', 0, 0);
    const QString port = modbusTcp.section(':', -1);
    const QStringList mbpoll{"mbpoll", "-m", "tcp", "-p", port, "-a", "1",
                             "-1",     "-q", "-r",  "31", "-c", "1",  host};
    const QStringList ours{cli, "--port", modbusTcp, "read", "address"};
    const bench::TimesInTurns times = bench::timedInTurns(mbpoll, ours, runs);
    const QVector<double>& mbpollMs = times.firstMs;
    const QVector<double>& cliMs = times.secondMs;
    const int failures = times.failures;
    const double mbpollMedian = bench::median(mbpollMs);
    const double cliMedian = bench::median(cliMs);
    bench::printFigure("net.tcp_one_read.mbpoll_ms.median", mbpollMedian);
    bench::printFigure("net.tcp_one_read.cli_ms.median", cliMedian);
    bench::printFigure("net.tcp_one_read.ratio", mbpollMedian > 0 ? cliMedian / mbpollMedian : NAN);
    bench::printFigure("net.tcp_one_read.failures", failures);
    sim.stop();

    // Each reply held for its request's and its own line time at 9600 baud.
    bench::SimulatorProcess paced;
    const int bytesMs = static_cast<int>(std::lround((8 + 17) * 10 * 1000.0 / 9600));
    if (!startNetworkSim(paced, simProgram, {"--delay", QString::number(bytesMs)})) {
        std::fprintf(stderr, "bench: the paced simulator did not start\n");
        return 1;
    }
    compareWatch(cli, paced, QStringLiteral("net.paced_watch"), rows / 3);
    paced.stop();
    return 0;
}
