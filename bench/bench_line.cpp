// The line view's sweep of 16 stations: the real main window on the
// QSerialPort layer, one pty to a line of 16 simulated modules at 9600 8N1,
// the view opened with Ctrl+L, "扫描" of 1-16, then rounds of reading each
// station (ID, device temperature, the six temperatures) with no pause
// between rounds. Prints the time of the scan, of a round and of one request,
// beside the time the frames themselves take on the wire.
//
// The view shares the window's channel and its reply rules: a reply counts as
// ended after 100 ms of quiet (noticed by the 50 ms poll), and is decoded 300
// ms after that. Those 400-450 ms per request, not the wire, set the pace.

#include "BenchSupport.h"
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

constexpr int kStations = 16;
constexpr int kRounds = 3;
constexpr double kMsPerByte = 10.0 * 1000.0 / 9600.0; // 8N1 at 9600

template <typename Condition> bool WaitFor(Condition condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RealPortWindow tool;
    QList<int> stations;
    for (int s = 1; s <= kStations; ++s)
        stations << s;
    InProcessLine line(stations);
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
    if (!WaitFor([&] { return sweep.phase() == LineSweep::Phase::Polling; }, 120000) ||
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
        if (!WaitFor([&] { return sweep.roundsDone() > done; }, 120000)) {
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
    bench::printFigure(QStringLiteral("line.scan16.ms"), scanMs);
    bench::printFigure(QStringLiteral("line.scan16.wire_ms"), wireScanMs);
    bench::printFigure(QStringLiteral("line.round16.ms"), roundMs);
    bench::printFigure(QStringLiteral("line.round16.wire_ms"), wireRoundMs);
    bench::printFigure(QStringLiteral("line.request.ms"), roundMs / (3 * kStations));
    bench::printFigure(QStringLiteral("line.round16.wire_share_pct"),
                       100.0 * wireRoundMs / roundMs);
    bench::printFigure(QStringLiteral("line.readings_per_s"), 1000.0 * kStations / roundMs);
    return 0;
}
