// tqm6c250-soak: drives the tool's real main window (QSerialPort layer, pty)
// against the simulated module with line faults for a number of request
// cycles, and reports what came of them. A cycle is one read request pressed
// in the window, ended once its reply was decoded or shown as failed (wrong
// CRC, fragment, exception, not fitting, no reply).
//
//   tqm6c250-soak [--cycles N] [--seed N]
//
// Exit status 0 when no reply was decoded wrongly, every reply that met no
// fault was shown, every failure left its notice in the monitor and every
// cycle ended.

#include "InProcessModule.h"
#include "LineCounters.h"
#include "WindowRig.h"
#include "cComm.h"
#include "frmStatistics.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTableWidget>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>

namespace {

// A read of the window and what the module's pinned values make it show.
struct ReadCase {
    const char* button;
    int channel; // -1: none chosen
    bool tempHigh;
    QList<const char*> fields;
    QStringList expected;
};

QList<ReadCase> ReadCases() {
    const QList<const char*> all{"PT_T1", "PT_T2", "PT_T3", "PT_T4", "PT_T5", "PT_T6"};
    return {
        {"Command29", -1, false, {"random_ID"}, {"4660"}},
        {"Command37", -1, false, {"device_Temp"}, {"25.3"}},
        {"Command20", -1, false, {"fhGPRSaddr"}, {"1"}},
        {"Command7", -1, false, {"bt"}, {"9600"}},
        {"Command65", -1, false, {"usart_stop"}, {"1.0"}},
        {"Command55", -1, false, {"usart_PS"}, {"NONE"}},
        {"Command30", 4, false, {"IN_Type"}, {"K"}},
        {"Command11", 4, false, {"TM_User_revise"}, {"0"}},
        {"Command41", -1, false, {"PT_T1"}, {"25.3"}},
        {"Command43", -1, true, {"PT_T2"}, {"-5.70"}},
        {"Command2", -1, false, {"PT_T3"}, {"300.0"}},
        {"Command3", -1, true, {"PT_T4"}, {QStringLiteral("错误")}},
        {"Command8", -1, false, {"PT_T5"}, {"0.0"}},
        {"Command9", -1, true, {"PT_T6"}, {"1234.50"}},
        {"Command45",
         -1,
         false,
         all,
         {"25.3", "-5.7", "300.0", QStringLiteral("错误"), "0.0", "1234.5"}},
        {"Command45",
         -1,
         true,
         all,
         {"25.34", "-5.70", "300.00", QStringLiteral("错误"), "0.00", "1234.50"}},
    };
}

long RssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void Say(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int FaultTotal(const FaultCounts& c) {
    return c.dropped + c.corrupted + c.noisy + c.noiseBursts;
}

// The monitor's lines from block `first` on, sorted by what they say.
struct CycleLines {
    int received = 0; // "接收: " echoes
    int exception = 0;
    int mismatch = 0;
    int crcError = 0;
    int fragment = 0;
    int noReply = 0;

    int notices() const { return exception + mismatch + crcError + fragment + noReply; }
    // An echo with no notice after it: a reply that was decoded or echoed.
    bool plainReply() const { return received > exception + mismatch; }
};

CycleLines ReadLines(const QPlainTextEdit* monitor, int first) {
    CycleLines lines;
    const QTextDocument* doc = monitor->document();
    for (int i = std::max(first, 0); i < doc->blockCount(); ++i) {
        const QString text = doc->findBlockByNumber(i).text();
        if (text == QStringLiteral("接收: "))
            ++lines.received;
        else if (text.startsWith(QStringLiteral("异常应答: ")))
            ++lines.exception;
        else if (text.startsWith(QStringLiteral("应答与请求不符: ")))
            ++lines.mismatch;
        else if (text.startsWith(QStringLiteral("接收(校验错误): ")))
            ++lines.crcError;
        else if (text.startsWith(QStringLiteral("接收(不完整): ")))
            ++lines.fragment;
        else if (text.startsWith(QStringLiteral("无应答 (")))
            ++lines.noReply;
    }
    return lines;
}

// Runs the event loop until the condition holds or the time is up.
template <typename Condition> bool WaitFor(Condition condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Sleeps until something happens; the window's 50 ms poll wakes it at the latest.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Soak of the tool's window against the simulated module with faults."));
    parser.addHelpOption();
    const QCommandLineOption cyclesOption(QStringLiteral("cycles"),
                                          QStringLiteral("Request cycles (default 2000)."),
                                          QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the faults (default 1)."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    parser.addOptions({cyclesOption, seedOption});
    parser.process(app);
    const int cycles = parser.value(cyclesOption).toInt();
    if (cycles <= 0) {
        std::fputs("tqm6c250-soak: --cycles wants a positive number\n", stderr);
        return 2;
    }

    // Every kind of fault the line can have, each now and then; replies come
    // in pieces that the tool must join.
    FaultOptions faults;
    faults.crcErrorRate = 0.05;
    faults.dropRate = 0.05;
    faults.noiseBeforeBytes = 3;
    faults.noiseAfterBytes = 2;
    faults.noiseReplyRate = 0.05;
    faults.chunkSize = 5;
    faults.chunkGapMs = 20;
    faults.noiseBurstIntervalMs = 15000;
    faults.noiseBurstBytes = 32;
    faults.seed = parser.value(seedOption).toUInt();

    RealPortWindow tool;
    InProcessModule sim;
    PinReadings(sim.module());
    QString error;
    if (!sim.plug(tool.ports(), kSimPort, &error)) {
        Say(QStringLiteral("tqm6c250-soak: no simulated line: %1").arg(error));
        return 1;
    }
    int requests = 0;
    int writeSeq = 0;
    int takenAfterWrite = -1; // writeSeq when the reply timer last ran
    int replyDrops = 0;
    QObject::connect(sim.server(), &SimServer::frameReceived, [&] { ++requests; });
    QObject::connect(sim.server(), &SimServer::bytesWritten, [&] { ++writeSeq; });
    QObject::connect(sim.server(), &SimServer::replyDropped, [&] { ++replyDrops; });
    tool.show();
    QObject::connect(&tool.window->Timer1(), &QTimer::timeout, [&] { takenAfterWrite = writeSeq; });
    if (!tool.openPort()) {
        Say(QStringLiteral("tqm6c250-soak: the window did not open %1").arg(kSimEntry));
        return 1;
    }
    sim.setFaults(faults);
    auto* monitor = tool.control<QPlainTextEdit>("txtMonitor");

    const QList<ReadCase> cases = ReadCases();
    const long rssStart = RssKb();
    QElapsedTimer clock;
    clock.start();
    int decoded = 0, droppedByTool = 0, wrong = 0, stuck = 0, cleanNotShown = 0;
    int failureNotShown = 0;
    CycleLines notices; // every notice line of the run
    const cComm* comm = tool.window->oComm();

    for (int cycle = 0; cycle < cycles; ++cycle) {
        const ReadCase& read = cases[cycle % cases.size()];
        // Noise that came on its own after the last reply is taken first, so
        // each cycle's faults are the ones counted while it runs.
        WaitFor([&] { return comm->DataLen() == 0 && !tool.window->Timer1().isActive(); }, 5000);
        const FaultCounts before = sim.faults().counts();
        tool.setChannel(read.channel);
        tool.setTempHigh(read.tempHigh);
        const int requestsBefore = requests;
        const int dropsBefore = replyDrops;
        const int writesBefore = writeSeq;
        const int blocksBefore = monitor->blockCount();

        tool.click(read.button);
        const bool ended =
            WaitFor([&] { return requests > requestsBefore; }, 3000) &&
            WaitFor(
                [&] {
                    if (replyDrops > dropsBefore)
                        return true; // nothing comes back
                    return writeSeq > writesBefore && takenAfterWrite == writeSeq &&
                           !tool.window->Timer1().isActive();
                },
                5000) &&
            // A reply that never came is told once its time-out passed.
            WaitFor(
                [&] { return !tool.window->AwaitingReply() && !tool.window->Timer1().isActive(); },
                5000);
        if (!ended) {
            ++stuck;
            Say(QStringLiteral("cycle %1 (%2): did not end").arg(cycle).arg(read.button));
            WaitFor([] { return false; }, 1000); // lets the line settle before the next one
        }

        int matching = 0, blank = 0;
        QStringList seen;
        for (int i = 0; i < read.fields.size(); ++i) {
            const QString shown = tool.shown(read.fields[i]);
            seen << shown;
            if (shown == read.expected[i])
                ++matching;
            else if (shown.trimmed().isEmpty())
                ++blank;
        }
        // The block the request's echo began in (the last, empty one before it).
        const CycleLines lines = ReadLines(monitor, blocksBefore - 1);
        notices.exception += lines.exception;
        notices.mismatch += lines.mismatch;
        notices.crcError += lines.crcError;
        notices.fragment += lines.fragment;
        notices.noReply += lines.noReply;
        const bool echoed = lines.plainReply();
        const FaultCounts after = sim.faults().counts();
        const bool faulty = FaultTotal(after) != FaultTotal(before);
        if (matching == read.fields.size() && echoed) {
            ++decoded;
        } else if (blank == read.fields.size() && !echoed) {
            ++droppedByTool;
            if (!faulty)
                ++cleanNotShown;
            if (lines.notices() == 0) {
                ++failureNotShown;
                Say(QStringLiteral("cycle %1 (%2): nothing shown for the failed reply")
                        .arg(cycle)
                        .arg(read.button));
            }
        } else {
            ++wrong;
            Say(QStringLiteral("cycle %1 (%2): wrong decode: %3 (expected %4)%5")
                    .arg(cycle)
                    .arg(read.button)
                    .arg(seen.join(QLatin1Char('|')), read.expected.join(QLatin1Char('|')),
                         echoed ? QString() : QStringLiteral(", no received line")));
        }
        if ((cycle + 1) % 100 == 0) {
            std::fprintf(stderr, "%d cycles, %lld s, RSS %ld kB\n", cycle + 1,
                         static_cast<long long>(clock.elapsed() / 1000), RssKb());
        }
    }

    const long rssEnd = RssKb();
    const FaultCounts& c = sim.faults().counts();
    Say(QStringLiteral("cycles: %1").arg(cycles));
    Say(QStringLiteral("faults injected: %1 (corrupted CRC %2, dropped %3, noisy %4, "
                       "noise bursts %5; replies %6)")
            .arg(FaultTotal(c))
            .arg(c.corrupted)
            .arg(c.dropped)
            .arg(c.noisy)
            .arg(c.noiseBursts)
            .arg(c.replies));
    Say(QStringLiteral("decoded: %1").arg(decoded));
    Say(QStringLiteral("dropped by the tool: %1").arg(droppedByTool));
    Say(QStringLiteral("notices shown: %1 (exception %2, not fitting %3, CRC error %4, "
                       "fragment %5, no reply %6)")
            .arg(notices.notices())
            .arg(notices.exception)
            .arg(notices.mismatch)
            .arg(notices.crcError)
            .arg(notices.fragment)
            .arg(notices.noReply));
    Say(QStringLiteral("failed replies with no notice: %1").arg(failureNotShown));
    Say(QStringLiteral("wrong decodes: %1").arg(wrong));
    Say(QStringLiteral("clean replies not shown: %1").arg(cleanNotShown));
    Say(QStringLiteral("cycles that did not end: %1").arg(stuck));
    Say(QStringLiteral("bytes beyond the gathering buffer: %1").arg(comm->DroppedBytes()));
    Say(QStringLiteral("RSS at start: %1 kB, at end: %2 kB").arg(rssStart).arg(rssEnd));
    Say(QStringLiteral("elapsed: %1 s").arg(clock.elapsed() / 1000.0, 0, 'f', 1));

    // The statistics window (Ctrl+I) as the user would read it after the run,
    // beside the simulator's faults and the monitor's notices counted above.
    emit tool.window->findChild<QShortcut*>(QStringLiteral("shortcutStatistics"))->activated();
    frmStatistics* stats = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<frmStatistics*>(w))
            stats = s;
    bool countersAgree = stats != nullptr;
    if (stats) {
        stats->refresh();
        const auto* table = stats->findChild<QTableWidget*>(QStringLiteral("tableStatistics"));
        const QStringList titles = CountsColumnTitles();
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << titles[column] + QLatin1Char(' ') + table->item(0, column)->text();
        Say(QStringLiteral("statistics window: ") + cells.join(QStringLiteral(", ")));
        const StationCounts& counted = tool.window->Counters().total();
        Say(QStringLiteral("statistics beside the soak: requests %1 (cycles %2, frames the "
                           "module took %3); replies %4 (cycles decoded %5); exception %6 (%7), "
                           "not fitting %8 (%9), CRC error %10 (%11), fragment %12 (%13), no "
                           "reply %14 (%15); the module dropped %16 replies and corrupted %17")
                .arg(counted.requests)
                .arg(cycles)
                .arg(requests)
                .arg(counted.decoded)
                .arg(decoded)
                .arg(counted.exceptionTotal())
                .arg(notices.exception)
                .arg(counted.mismatches)
                .arg(notices.mismatch)
                .arg(counted.badCrc)
                .arg(notices.crcError)
                .arg(counted.fragments)
                .arg(notices.fragment)
                .arg(counted.noReply)
                .arg(notices.noReply)
                .arg(c.dropped)
                .arg(c.corrupted));
        // Each class of the window's record is the monitor's notices of it,
        // every request written is counted, and no decoded cycle went uncounted.
        countersAgree = counted.requests == static_cast<quint64>(cycles) &&
                        counted.exceptionTotal() == static_cast<quint64>(notices.exception) &&
                        counted.mismatches == static_cast<quint64>(notices.mismatch) &&
                        counted.badCrc == static_cast<quint64>(notices.crcError) &&
                        counted.fragments == static_cast<quint64>(notices.fragment) &&
                        counted.noReply == static_cast<quint64>(notices.noReply) &&
                        counted.decoded >= static_cast<quint64>(decoded);
    }
    Say(QStringLiteral("statistics agree with the monitor: %1")
            .arg(countersAgree ? QStringLiteral("yes") : QStringLiteral("NO")));
    return wrong == 0 && stuck == 0 && cleanNotShown == 0 && failureNotShown == 0 && countersAgree
               ? 0
               : 1;
}
