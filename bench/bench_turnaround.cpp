// Reply turnaround: from a device button's click to its field's new text, with
// the real port layer on a pseudo-terminal and the simulator program at the
// other end, the window on the offscreen platform.
//
// The design gives ~450 ms after the poll tick that reads the reply's last
// bytes: the quiet gap ends on the third 50 ms tick after it (150 ms), then
// the 300 ms reply timer. Besides the whole turnaround the program prints the
// part beyond 450 ms after the click, and the part beyond 450 ms after the
// tick that really read the last bytes (the wait for that tick is the poll's
// phase, which the design leaves to chance).
//
// With --precise-timers the window's two timers are switched from Qt's default
// coarse kind (which may fire up to 5% of the interval off) to precise ones
// before the port is opened, to show what that choice costs in turnaround.
//
//   tqm-bench-turnaround --sim PATH [--samples N] [--precise-timers]

#include "BenchSupport.h"
#include "PortNameMap.h"
#include "QtSerialPortLayer.h"
#include "RecordingMessageBoxService.h"
#include "TickSource.h"
#include "TimestampingPortLayer.h"
#include "cComm.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <random>

namespace {

constexpr double kDesignMs = 450.0;
constexpr int kSimPort = 7;
// Folder name of the tool's ports: the simulator links its line there.
const QString kToolName = QStringLiteral("tqm6c250");

struct Case {
    const char* name;
    const char* button;
    const char* field;
};

// The device temperature (7-byte reply) and the read of all channels (17
// bytes; channel 6 is the last field set).
constexpr Case kCases[] = {
    {"device_temp", "Command37", "device_Temp"},
    {"all_channels", "Command45", "PT_T6"},
};

struct Samples {
    QVector<double> total, beyondClick, beyondRead, pollWait, gap, replyTimer;
    int failures = 0;
};

double ms(int64_t nanoseconds) {
    return double(nanoseconds) / 1e6;
}

// Runs the event loop for the given time.
void idle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

class Bench {
public:
    Bench(TimestampingPortLayer& layer, frmMain& window) : layer_(layer), window_(window) {
        QObject::connect(window_.oComm(), &cComm::OnComm, [this] { lastOnCommNs_ = layer_.now(); });
    }

    Samples run(const Case& which, int count, std::mt19937& random) {
        auto* button = window_.findChild<QPushButton*>(QLatin1String(which.button));
        auto* field = window_.findChild<QLineEdit*>(QLatin1String(which.field));
        Samples samples;
        if (!button || !field) {
            samples.failures = count;
            return samples;
        }
        std::uniform_int_distribution<int> phase(0, cComm::kPollIntervalMs - 1);
        for (int i = 0; i < count; ++i) {
            // Clicks fall anywhere in the poll's 50 ms period, as a user's do.
            idle(100 + phase(random));
            if (!measureOne(*button, *field, samples))
                ++samples.failures;
        }
        return samples;
    }

private:
    bool measureOne(QPushButton& button, QLineEdit& field, Samples& samples) {
        QEventLoop loop;
        int64_t textNs = -1;
        // The click blanks the field first; the reply's text is the next change.
        const auto changed =
            QObject::connect(&field, &QLineEdit::textChanged, &loop, [&](const QString& text) {
                if (text.trimmed().isEmpty())
                    return;
                textNs = layer_.now();
                loop.quit();
            });
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(3000);

        const int64_t clickNs = layer_.now();
        button.click();
        loop.exec();
        QObject::disconnect(changed);

        const int64_t readNs = layer_.lastDataReadNs();
        if (textNs < 0 || readNs < clickNs || lastOnCommNs_ < readNs)
            return false;
        samples.total.append(ms(textNs - clickNs));
        samples.beyondClick.append(ms(textNs - clickNs) - kDesignMs);
        samples.beyondRead.append(ms(textNs - readNs) - kDesignMs);
        samples.pollWait.append(ms(readNs - clickNs));
        samples.gap.append(ms(lastOnCommNs_ - readNs));
        samples.replyTimer.append(ms(textNs - lastOnCommNs_));
        return true;
    }

    TimestampingPortLayer& layer_;
    frmMain& window_;
    int64_t lastOnCommNs_ = -1;
};

void report(const QString& name, const Samples& s) {
    const auto both = [&](const QString& what, const QVector<double>& values) {
        bench::printFigure(name + QLatin1Char('.') + what + QLatin1String(".median"),
                           bench::median(values));
        bench::printFigure(name + QLatin1Char('.') + what + QLatin1String(".p95"),
                           bench::percentile(values, 0.95));
    };
    both(QStringLiteral("total_ms"), s.total);
    both(QStringLiteral("beyond_450_after_click_ms"), s.beyondClick);
    both(QStringLiteral("beyond_450_after_read_ms"), s.beyondRead);
    both(QStringLiteral("click_to_read_ms"), s.pollWait);
    both(QStringLiteral("read_to_oncomm_ms"), s.gap);
    both(QStringLiteral("oncomm_to_text_ms"), s.replyTimer);
    bench::printFigure(name + QLatin1String(".samples"), s.total.size());
    bench::printFigure(name + QLatin1String(".failures"), s.failures);
}

bool fail(const QString& why) {
    std::fprintf(stderr, "tqm-bench-turnaround: %s\n", qPrintable(why));
    return false;
}

bool select(QComboBox* list, const QString& entry) {
    const int position = list ? list->findText(entry) : -1;
    if (position < 0)
        return false;
    list->setCurrentIndex(position);
    return true;
}

bool runAll(const QString& simulator, int count, bool preciseTimers) {
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(simulator, {QStringLiteral("--com"), QString::number(kSimPort)});
    // The simulator's first line names the port once its link exists.
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
        return fail(QStringLiteral("the simulator did not start"));
    std::fprintf(stderr, "simulator: %s", sim.readLine().constData());

    QtSerialPortLayer real(PortNameMap{kToolName});
    TimestampingPortLayer layer(real);
    SystemTickSource ticks;
    RecordingMessageBoxService messages;
    auto* window = new frmMain(layer, ticks, messages);
    window->show();
    if (preciseTimers) {
        for (const char* name : {"timerPCComm", "Timer1"})
            if (auto* timer = window->findChild<QTimer*>(QLatin1String(name)))
                timer->setTimerType(Qt::PreciseTimer);
    }
    const QString prefix =
        QString::fromLatin1(preciseTimers ? "turnaround_precise." : "turnaround.");

    bool ok =
        select(window->findChild<QComboBox*>(QStringLiteral("ComboPort")),
               QStringLiteral("COM%1").arg(kSimPort)) &&
        select(window->findChild<QComboBox*>(QStringLiteral("Combt")), QStringLiteral("9600"));
    if (auto* address = window->findChild<QLineEdit*>(QStringLiteral("Slaveaddr")))
        address->setText(QStringLiteral("1"));
    if (auto* open = window->findChild<QPushButton*>(QStringLiteral("cmdOpenPort")))
        open->click();
    ok = ok && window->oComm() && window->oComm()->PortOpen();
    if (!ok) {
        fail(QStringLiteral("could not open COM%1").arg(kSimPort));
    } else {
        Bench bench(layer, *window);
        std::mt19937 random(1);
        for (const Case& which : kCases)
            report(prefix + QLatin1String(which.name), bench.run(which, count, random));
    }
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sim.terminate();
    sim.waitForFinished(5000);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // The simulator's link and the window's remembered positions go to its folder.
    const bench::WindowBenchEnvironment environment;
    if (!environment.isValid())
        return 1;

    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption sim(QStringLiteral("sim"), QStringLiteral("The simulator program."),
                                 QStringLiteral("PATH"));
    const QCommandLineOption samples(QStringLiteral("samples"),
                                     QStringLiteral("Clicks per button (default 30)."),
                                     QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption precise(QStringLiteral("precise-timers"),
                                     QStringLiteral("Make the window's timers precise."));
    parser.addOptions({sim, samples, precise});
    parser.addHelpOption();
    parser.process(app);
    if (!parser.isSet(sim))
        parser.showHelp(2);
    return runAll(parser.value(sim), std::max(1, parser.value(samples).toInt()),
                  parser.isSet(precise))
               ? 0
               : 1;
}
