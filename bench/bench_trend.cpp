// The trend window with a day of readings: the cost of one redraw (decimation
// to the plot's width, the six series, the axes, the statistics table and the
// paint of the chart), and the resident memory of a process with the main
// window and the trend window holding 24 hours at 1 s.

#include "BenchSupport.h"
#include "FigureReporter.h"
#include "PortNameMap.h"
#include "QtSerialPortLayer.h"
#include "RecordingMessageBoxService.h"
#include "TickSource.h"
#include "TrendChart.h"
#include "TrendCsv.h"
#include "TrendDecimation.h"
#include "TrendFeed.h"
#include "TrendRecordFile.h"
#include "TrendReview.h"
#include "WindowBenchMain.h"
#include "frmMain.h"
#include "frmTrend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineSeries>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

constexpr int kDaySamples = 24 * 60 * 60;
constexpr qint64 kStart = 1'798'675'200'000LL; // 2026-12-31 00:00 UTC

// A feed whose port stays closed: the window reads nothing on its own.
class ClosedFeed : public TrendFeed {
public:
    bool portOpen() const override { return false; }
    bool awaitingReply() const override { return false; }
    void requestAllChannels() override {}
    QVector<TemperatureReading> temperatures() const override { return {}; }
};

// 24 hours at 1 s: six drifting channels with noise, CH4 broken for an hour,
// and one reply in a hundred missing.
TrendHistory DayOfReadings() {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    TrendHistory day(kDaySamples);
    for (int i = 0; i < kDaySamples; ++i) {
        TrendSample s;
        s.msecsSinceEpoch = kStart + i * 1000LL;
        s.decimals = 2;
        s.followsPrevious = true;
        if (chance(rng) < 0.01) {
            s.outcome = ReplyOutcome::NoReply;
            s.values.fill(std::numeric_limits<double>::quiet_NaN());
        } else {
            for (int ch = 0; ch < kTrendChannels; ++ch)
                s.values[size_t(ch)] =
                    std::round((20 + 5 * ch + 2 * std::sin(i / 3600.0 + ch) + noise(rng)) * 100) /
                    100;
            if (i >= 7200 && i < 10800) {
                s.values[3] = std::numeric_limits<double>::quiet_NaN();
                s.brokenMask = 1u << 3;
            }
        }
        day.append(s);
    }
    return day;
}

// The main window as the tool shows it, and beside it the trend window.
struct Windows {
    QtSerialPortLayer layer{PortNameMap::forThisProgram()};
    SystemTickSource ticks;
    RecordingMessageBoxService messages;
    std::unique_ptr<frmMain> main;
    std::unique_ptr<frmTrend> trend;

    Windows() {
        main = std::make_unique<frmMain>(layer, ticks, messages);
        main->show();
        QCoreApplication::processEvents();
    }
    void openTrend() {
        trend = std::make_unique<frmTrend>(std::make_unique<ClosedFeed>(), messages);
        trend->resize(1000, 650);
        trend->show();
        QCoreApplication::processEvents();
    }
};

void BM_TrendRedrawDay(benchmark::State& state) {
    Windows w;
    w.openTrend();
    w.trend->loadHistory(DayOfReadings());
    QCoreApplication::processEvents();
    QVector<double> ms;
    QVector<double> dataMs;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        w.trend->redraw();
        dataMs.append(double(clock.nsecsElapsed()) / 1e6);
        // Painted now rather than at the next turn of the event loop.
        w.trend->chart().viewport()->repaint();
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        ms.append(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    int points = 0;
    for (int ch = 0; ch < kTrendChannels; ++ch)
        points +=
            int(w.trend->chart().points(ch).line.size() + w.trend->chart().points(ch).lone.size());
    state.counters["ms"] = bench::median(ms);
    state.counters["data_ms"] = bench::median(dataMs);
    state.counters["points_drawn"] = points;
    state.counters["samples"] = w.trend->history().size();
    state.counters["plot_px"] = w.trend->chart().plotColumns();
}

// Zoom and pan over the day as the wheel and a drag do it: each frame a
// notch of the wheel in (to about 12 minutes) and out again, or a pan by a
// twentieth of the view, then painted.
void BM_TrendZoomPanDay(benchmark::State& state) {
    Windows w;
    w.openTrend();
    w.trend->loadHistory(DayOfReadings());
    QCoreApplication::processEvents();
    const qint64 end = w.trend->history().latest().msecsSinceEpoch;
    qint64 from = kStart;
    qint64 to = end;
    int frame = 0;
    QVector<double> ms;
    for (auto _ : state) {
        const qint64 span = to - from;
        const qint64 middle = from + span / 2;
        qint64 next = span;
        if (frame % 3 == 2) {
            const qint64 shift = span / 20;
            from = std::clamp(from + shift, kStart, end - span);
            to = from + span;
        } else {
            // In until a twelve-minute view, then out to the day again.
            const bool in = (frame / 60) % 2 == 0;
            next = in ? std::max<qint64>(span * 8 / 10, 12 * 60 * 1000)
                      : std::min<qint64>(span * 10 / 8, end - kStart);
            from = std::clamp(middle - next / 2, kStart, end - next);
            to = from + next;
        }
        ++frame;
        QElapsedTimer clock;
        clock.start();
        w.trend->setTimeView(from, to);
        w.trend->chart().viewport()->repaint();
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        ms.append(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["ms"] = bench::median(ms);
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
}

// The part of the redraw that is the trend's own: six channels of a day
// decimated to 881 columns, and their statistics.
void BM_TrendDecimateAndStatsDay(benchmark::State& state) {
    const TrendHistory day = DayOfReadings();
    const qint64 end = day.latest().msecsSinceEpoch;
    QVector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(PointsForChannels(day, 0x3F, day.all(), kStart, end, 881));
        benchmark::DoNotOptimize(day.statsOfAll(day.all()));
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        ms.append(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["ms"] = bench::median(ms);
}

void BM_TrendMemoryDay(benchmark::State& state) {
    for (auto _ : state) {
        Windows w;
        const double before = double(bench::residentBytes());
        w.openTrend();
        w.trend->loadHistory(DayOfReadings());
        w.trend->repaint();
        QCoreApplication::processEvents();
        const double after = double(bench::residentBytes());
        const double ring = double(w.trend->history().capacity()) * sizeof(TrendSample) / 1e6;
        state.counters["rss_MB"] = after / 1e6;
        state.counters["main_only_MB"] = before / 1e6;
        state.counters["trend_MB"] = (after - before) / 1e6;
        state.counters["ring_MB"] = ring;
        // One run, so no median for the reporter to print.
        bench::printFigure(QStringLiteral("trend.memory.rss_MB"), after / 1e6);
        bench::printFigure(QStringLiteral("trend.memory.main_only_MB"), before / 1e6);
        bench::printFigure(QStringLiteral("trend.memory.trend_MB"), (after - before) / 1e6);
        bench::printFigure(QStringLiteral("trend.memory.ring_MB"), ring);
    }
}

// A day's record (86,400 rows as the trend writes them) opened for review:
// read and parsed, then shown and painted in a window of its own.
void BM_TrendOpenDayRecord(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the record");
        WriteTrendCsv(DayOfReadings(),
                      [&](const QByteArray& chunk) { return file.write(chunk) == chunk.size(); });
    }
    RecordingMessageBoxService messages;
    QVector<double> ms;
    QVector<double> readMs;
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TrendRecord record = ReadTrendRecord(path);
        readMs.append(double(clock.nsecsElapsed()) / 1e6);
        rows = record.rows;
        std::unique_ptr<frmTrend> review(OpenTrendReview(std::move(record), messages));
        review->setAttribute(Qt::WA_DeleteOnClose, false);
        review->resize(1000, 650);
        review->show();
        review->chart().viewport()->repaint();
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        ms.append(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["ms"] = bench::median(ms);
    state.counters["read_ms"] = bench::median(readMs);
    state.counters["rows"] = rows;
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
}

// Memory first, in a fresh process: freed blocks stay resident afterwards.
BENCHMARK(BM_TrendMemoryDay)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendRedrawDay)
    ->Iterations(30)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendZoomPanDay)
    ->Iterations(120)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendOpenDayRecord)
    ->Iterations(3)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendDecimateAndStatsDay)
    ->Iterations(30)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunWindowBenchmarks(argc, argv, QStringLiteral("trend"));
}
