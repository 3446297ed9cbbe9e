// The line view's sweep of 8 and of 16 stations: the real main window on the
// QSerialPort layer, one pty to a line of simulated modules at 9600 8N1, the
// view opened with Ctrl+L, "扫描" of the stations, then rounds of reading each
// station (ID, device temperature, the six temperatures) with no pause
// between rounds. Prints the time of the scan, of a round and of one request,
// beside the time the frames themselves take on the wire.
//
// The view's requests are a helper's on the window's line: each ends once its
// whole reply is in and the line has been quiet for 3.5 characters, so the
// module's own answer time and the wire set the pace. The simulated modules
// hold each reply for its request's line time and write it a byte a
// millisecond, as a 9600 line brings it.

#include "BenchSupport.h"
#include "EventLoopWait.h"
#include "InProcessModule.h"
#include "LineSweep.h"
#include "WindowRig.h"
#include "frmLine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QShortcut>
#include <QVector>
#include <cstdio>

namespace {

constexpr int kRounds = 3;
constexpr double kMsPerByte = 10.0 * 1000.0 / 9600.0; // 8N1 at 9600

int Sweep(int kStations) {
    RealPortWindow tool;
    QList<int> stations;
    for (int s = 1; s <= kStations; ++s)
        stations << s;
    InProcessLine line(stations);
    // The wire's pace on the pty, which has none of its own: the reply starts
    // after the request's line time (8 bytes) and comes a byte a millisecond
    // (9600 8N1 takes 1.04).
    FaultOptions paced;
    paced.replyDelayMs = static_cast<int>(8 * kMsPerByte);
    paced.chunkSize = 1;
    paced.chunkGapMs = 1;
    for (const int station : stations)
        line.faults(station).setOptions(paced);
    QString error;
    if (!line.plug(tool.ports(), kSimPort, &error)) {
        std::fprintf(stderr, "bench-line: no simulated line: %s\n", qPrintable(error));
        return 1;
    }
    tool.show();
    tool.set("Combt", QStringLiteral("9600"));
    if (!tool.openPort()) {
        std::fputs("bench-line: the port did not open\n", stderr);
        return 1;
    }
    emit tool.window->findChild<QShortcut*>(QStringLiteral("shortcutLineView"))->activated();
    frmLine* view = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<frmLine*>(w))
            view = v;
    if (!view) {
        std::fputs("bench-line: no line view\n", stderr);
        return 1;
    }
    LineSweep& sweep = view->sweep();
    sweep.setIntervalMs(0);

    QElapsedTimer clock;
    clock.start();
    sweep.scan(1, kStations, LineSweep::kDefaultTimeoutMs);
    if (!WaitForCondition([&] { return sweep.phase() == LineSweep::Phase::Polling; }, 120000) ||
        sweep.stations().size() != kStations) {
        std::fprintf(stderr, "bench-line: the scan found %d stations\n",
                     int(sweep.stations().size()));
        return 1;
    }
    const double scanMs = double(clock.nsecsElapsed()) / 1e6;

    QVector<double> rounds;
    quint64 done = sweep.roundsDone();
    clock.restart();
    while (rounds.size() < kRounds) {
        if (!WaitForCondition([&] { return sweep.roundsDone() > done; }, 120000)) {
            std::fputs("bench-line: a round did not end\n", stderr);
            return 1;
        }
        done = sweep.roundsDone();
        rounds << double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
    }
    sweep.stop();
    for (const StationReading& station : sweep.stations())
        if (station.lastOutcome != ReplyOutcome::Decoded) {
            std::fprintf(stderr, "bench-line: station %d failed\n", station.address);
            return 1;
        }

    // Request 8 bytes each; replies 7 (ID), 7 (device temperature), 17 (six in 0.1 degree).
    const double wireRoundMs = kStations * (8 + 7 + 8 + 7 + 8 + 17) * kMsPerByte;
    const double wireScanMs = kStations * (8 + 7) * kMsPerByte;
    const double roundMs = bench::median(rounds);
    const QString n = QString::number(kStations);
    bench::printFigure(QStringLiteral("line.scan%1.ms").arg(n), scanMs);
    bench::printFigure(QStringLiteral("line.scan%1.wire_ms").arg(n), wireScanMs);
    bench::printFigure(QStringLiteral("line.round%1.ms").arg(n), roundMs);
    bench::printFigure(QStringLiteral("line.round%1.wire_ms").arg(n), wireRoundMs);
    bench::printFigure(QStringLiteral("line.round%1.request_ms").arg(n), roundMs / (3 * kStations));
    bench::printFigure(QStringLiteral("line.round%1.wire_share_pct").arg(n),
                       100.0 * wireRoundMs / roundMs);
    bench::printFigure(QStringLiteral("line.round%1.readings_per_s").arg(n),
                       1000.0 * kStations / roundMs);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const int stations : {8, 16})
        if (const int failed = Sweep(stations))
            return failed;
    return 0;
}
