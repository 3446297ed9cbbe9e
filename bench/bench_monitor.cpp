// The monitor box: time per appended line once the box holds 1,000, 10,000 and
// 100,000 lines, and the heap the box holds after 100,000 lines; beside it the
// literal approach, which sets the whole text to text + line for every line;
// and the box at 10,000 lines with each group's time shown.
//
// A "line" is one call of the window's AddMonitorLine: the echo of one frame,
// "发送: " or "接收: ", a line break and the frame's hex text, alternating
// between a request and its reply. Every append is followed by a turn of the
// event loop, so the figures include laying out and painting the box.

#include "BenchSupport.h"
#include "FigureReporter.h"
#include "FrameCodec.h"
#include "MonitorBox.h"
#include "Requests.h"
#include "WindowBenchMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The box's size in the window (7410 x 1605 twips).
constexpr int kBoxWidth = 494;
constexpr int kBoxHeight = 107;
// Lines timed per repetition of the monitor box.
constexpr int kTimedLines = 500;

QString echoLine(int index) {
    static const QString request = SentEcho(*FrameWithCrc(QStringLiteral("01 03 00 1E 00 01")));
    static const QString reply =
        QStringLiteral("接收: \r\n") + GetHEXString(QByteArray::fromHex("010302"
                                                                        "00FA"
                                                                        "3807"));
    return index % 2 == 0 ? request : reply;
}

// What the literal approach appends: the line with the line break the box shows.
QString literalPiece(int index) {
    QString piece = echoLine(index);
    piece.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return piece + QLatin1Char('\n');
}

void showBox(QPlainTextEdit& box) {
    box.resize(kBoxWidth, kBoxHeight);
    box.show();
    QCoreApplication::processEvents();
}

void appendLiteral(QPlainTextEdit& box, int index) {
    box.setPlainText(box.toPlainText() + literalPiece(index));
    box.moveCursor(QTextCursor::End);
}

void timeMonitorBox(benchmark::State& state, bool showTimes) {
    const int lines = int(state.range(0));
    for (auto _ : state) {
        MonitorBox box;
        box.setShowTimes(showTimes);
        showBox(box);
        for (int i = 0; i < lines; ++i)
            box.AddLine(echoLine(i));
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kTimedLines; ++i) {
            box.AddLine(echoLine(lines + i));
            QCoreApplication::processEvents();
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["us_per_line"] = seconds * 1e6 / kTimedLines;
        state.counters["blocks"] = box.document()->blockCount();
    }
}

void BM_MonitorBox(benchmark::State& state) {
    timeMonitorBox(state, false);
}

// The same with "显示时间" on: every group starts with its HH:mm:ss.zzz.
void BM_MonitorBoxTimes(benchmark::State& state) {
    timeMonitorBox(state, true);
}

// Fewer timed lines as the text grows: one literal append copies and lays out all of it.
int literalTimedLines(int lines) {
    if (lines <= 1000)
        return 100;
    if (lines <= 10000)
        return 20;
    return 5;
}

void BM_Literal(benchmark::State& state) {
    const int lines = int(state.range(0));
    const int timed = literalTimedLines(lines);
    QString text;
    for (int i = 0; i < lines; ++i)
        text += literalPiece(i);
    for (auto _ : state) {
        QPlainTextEdit box;
        box.setUndoRedoEnabled(false);
        showBox(box);
        // The state after `lines` literal appends, reached in one step.
        box.setPlainText(text);
        box.moveCursor(QTextCursor::End);
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < timed; ++i) {
            appendLiteral(box, lines + i);
            QCoreApplication::processEvents();
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["us_per_line"] = seconds * 1e6 / timed;
        state.counters["timed_lines"] = timed;
    }
}

// Heap held by a box that has taken the lines, in MB.
template <typename Fill> void measureHeap(benchmark::State& state, Fill fill) {
    for (auto _ : state) {
        const uint64_t before = bench::heapInUseBytes();
        auto box = fill();
        const uint64_t after = bench::heapInUseBytes();
        state.counters["heap_MB"] = double(after - before) / (1024.0 * 1024.0);
        state.counters["blocks"] = box->document()->blockCount();
    }
}

void BM_MonitorBoxMemory(benchmark::State& state) {
    const int lines = int(state.range(0));
    measureHeap(state, [lines] {
        auto box = std::make_unique<MonitorBox>();
        showBox(*box);
        for (int i = 0; i < lines; ++i)
            box->AddLine(echoLine(i));
        QCoreApplication::processEvents();
        return box;
    });
}

void BM_LiteralMemory(benchmark::State& state) {
    const int lines = int(state.range(0));
    measureHeap(state, [lines] {
        auto box = std::make_unique<QPlainTextEdit>();
        box->setUndoRedoEnabled(false);
        showBox(*box);
        QString text;
        for (int i = 0; i < lines; ++i)
            text += literalPiece(i);
        box->setPlainText(text);
        text.clear();
        box->moveCursor(QTextCursor::End);
        QCoreApplication::processEvents();
        return box;
    });
}

constexpr int kRepetitions = 5;

BENCHMARK(BM_MonitorBox)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonitorBoxTimes)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Literal)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonitorBoxMemory)->Arg(100000)->Iterations(1)->Repetitions(kRepetitions);
BENCHMARK(BM_LiteralMemory)->Arg(100000)->Iterations(1)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    return bench::RunWindowBenchmarks(argc, argv, QStringLiteral("monitor"));
}
