// The scan of port numbers 1 to 100 and the main window's whole load sequence
// (scan, port list, remembered positions) on the real port layer, with no comN
// link and with two links to pseudo-terminals. The settings and the links live
// in a throw-away XDG_CONFIG_HOME. Numbers without a link fall back to the
// fixed map (COM1-16 are /dev/ttyS0-15, ...), so devices of that kind that the
// machine has are found too: the "ports" figure says how many were.

#include "BenchSupport.h"
#include "FigureReporter.h"
#include "PortNameMap.h"
#include "QtSerialPortLayer.h"
#include "RecordingMessageBoxService.h"
#include "TickSource.h"
#include "WindowBenchMain.h"
#include "cComm.h"
#include "frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVector>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Port numbers that the two links take; apart, as a user's adapters would be.
constexpr int32_t kLinkedPorts[] = {5, 12};

// Pseudo-terminals whose slave sides the links point at; the masters stay open
// for as long as the links exist, so the slaves can be opened.
class VirtualPorts {
public:
    explicit VirtualPorts(int count) {
        const PortNameMap names = PortNameMap::forThisProgram();
        for (int i = 0; i < count; ++i) {
            const int master = posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
                std::abort();
            masters_.push_back(master);
            if (!names.createLink(kLinkedPorts[i], QString::fromLocal8Bit(ptsname(master))))
                std::abort();
        }
    }
    ~VirtualPorts() {
        const PortNameMap names = PortNameMap::forThisProgram();
        for (size_t i = 0; i < masters_.size(); ++i) {
            names.removeLink(kLinkedPorts[i]);
            close(masters_[i]);
        }
    }
    VirtualPorts(const VirtualPorts&) = delete;
    VirtualPorts& operator=(const VirtualPorts&) = delete;

private:
    std::vector<int> masters_;
};

// Closed ports are released by the event loop; let it do so between rounds.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void BM_PortScan(benchmark::State& state) {
    VirtualPorts links(int(state.range(0)));
    QtSerialPortLayer layer(PortNameMap::forThisProgram());
    SystemTickSource ticks;
    cComm channel(layer, ticks);
    QTimer poll;
    channel.InitObject(&poll);

    int64_t nanoseconds = 0;
    int32_t found = 0;
    for (auto _ : state) {
        QVector<int32_t> ports;
        QElapsedTimer clock;
        clock.start();
        found = channel.GetComPortList(ports);
        const int64_t elapsed = clock.nsecsElapsed();
        nanoseconds += elapsed;
        state.SetIterationTime(double(elapsed) / 1e9);
        settle();
    }
    state.counters["ms"] = double(nanoseconds) / 1e6 / double(state.iterations());
    state.counters["ports"] = found;
}

void BM_LoadSequence(benchmark::State& state) {
    VirtualPorts links(int(state.range(0)));
    QtSerialPortLayer layer(PortNameMap::forThisProgram());
    SystemTickSource ticks;
    RecordingMessageBoxService messages;

    int64_t nanoseconds = 0;
    for (auto _ : state) {
        auto window = std::make_unique<frmMain>(layer, ticks, messages);
        QElapsedTimer clock;
        clock.start();
        window->Load();
        const int64_t elapsed = clock.nsecsElapsed();
        nanoseconds += elapsed;
        state.SetIterationTime(double(elapsed) / 1e9);
        window.reset();
        settle();
    }
    state.counters["ms"] = double(nanoseconds) / 1e6 / double(state.iterations());
    state.counters["no_port_boxes"] = double(messages.messages.size());
}

BENCHMARK(BM_PortScan)
    ->Arg(0)
    ->Arg(2)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSequence)
    ->Arg(0)
    ->Arg(2)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunWindowBenchmarks(argc, argv, QStringLiteral("scan"));
}
