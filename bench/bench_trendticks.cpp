// The trend at its shortest interval (0.5 s) on the whole tool: the real main
// window on the QSerialPort layer, one pty to a simulated module at 9600 8N1
// that holds each reply for its request's line time and writes it a byte a
// millisecond, the trend opened with Ctrl+T. Counts the ticks read against the
// ticks due in 30 s, alone and with "地址"'s ID read pressed every 0.7 s.

#include "BenchSupport.h"
#include "EventLoopWait.h"
#include "InProcessModule.h"
#include "TrendSampler.h"
#include "WindowRig.h"
#include "frmTrend.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kRunMs = 30000;
constexpr int kIntervalMs = 500;
constexpr double kMsPerByte = 10.0 * 1000.0 / 9600.0; // 8N1 at 9600

// Ticks read and ticks skipped in one run; the presses' fields must all fill.
bool Run(RealPortWindow& tool, frmTrend& trend, bool presses, const char* name) {
    QTimer press;
    int pressed = 0;
    QObject::connect(&press, &QTimer::timeout, [&] {
        tool.click("Command29");
        ++pressed;
    });
    const int ticksBefore = trend.history().tickCount();
    const int skippedBefore = trend.sampler().ticksSkipped();
    QElapsedTimer clock;
    clock.start();
    trend.sampler().setPaused(false);
    if (presses)
        press.start(700);
    // Half an interval past the last tick due, so no tick is on the edge.
    WaitForCondition([&] { return clock.elapsed() >= kRunMs + kIntervalMs / 2; }, kRunMs + 2000);
    press.stop();
    trend.sampler().setPaused(true);
    WaitForCondition([&] { return tool.window->LineFree(); }, 5000);
    // The first tick comes at the start, then one every interval.
    const int due = 1 + kRunMs / kIntervalMs;
    const int read = trend.history().tickCount() - ticksBefore;
    const QString prefix = QStringLiteral("trend.0_5s.%1.").arg(QLatin1String(name));
    bench::printFigure(prefix + QStringLiteral("ticks_due"), due);
    bench::printFigure(prefix + QStringLiteral("ticks_read"), read);
    bench::printFigure(prefix + QStringLiteral("ticks_skipped"),
                       trend.sampler().ticksSkipped() - skippedBefore);
    if (presses) {
        bench::printFigure(prefix + QStringLiteral("presses"), pressed);
        if (tool.shown("random_ID") != QStringLiteral("4660")) {
            std::fputs("bench-trendticks: a press did not fill its field\n", stderr);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RealPortWindow tool;
    InProcessModule module;
    FaultOptions paced;
    paced.replyDelayMs = static_cast<int>(8 * kMsPerByte);
    paced.chunkSize = 1;
    paced.chunkGapMs = 1;
    module.faults().setOptions(paced);
    QString error;
    if (!module.plug(tool.ports(), kSimPort, &error)) {
        std::fprintf(stderr, "bench-trendticks: no simulated module: %s\n", qPrintable(error));
        return 1;
    }
    tool.show();
    tool.set("Combt", QStringLiteral("9600"));
    if (!tool.openPort()) {
        std::fputs("bench-trendticks: the port did not open\n", stderr);
        return 1;
    }
    tool.set("Slaveaddr", QStringLiteral("1"));
    emit tool.window->findChild<QShortcut*>(QStringLiteral("shortcutTrend"))->activated();
    frmTrend* trend = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<frmTrend*>(w))
            trend = t;
    if (!trend) {
        std::fputs("bench-trendticks: no trend window\n", stderr);
        return 1;
    }
    trend->sampler().setPaused(true);
    // The request of the tick at the opening ends before the count starts.
    WaitForCondition([&] { return tool.window->LineFree(); }, 5000);
    trend->findChild<QDoubleSpinBox*>(QStringLiteral("spinInterval"))->setValue(0.5);
    return Run(tool, *trend, false, "alone") && Run(tool, *trend, true, "presses") ? 0 : 1;
}
