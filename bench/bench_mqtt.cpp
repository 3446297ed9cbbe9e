// watch --mqtt on the bare pseudo-terminal (the simulator answers at once, so
// no line limits it) and a mosquitto broker on 127.0.0.1:
//   - samples per second of watch with the CSV rows only, and with each sample
//     also published (QoS 1), counted at a mosquitto_sub subscriber;
//   - the publisher's own ceiling: messages of a sample's size through
//     MqttPublisher, queued at once, until the broker has confirmed them all;
//   - with --on-change on a steady module (all six channels held): the CSV rows
//     per second beside it and the messages published per second;
//   - in one run, the time from the module's reply (the simulator's "tx" line
//     on its standard error, read here) to the sample's CSV row on the reading
//     end of standard output and to its message at the subscriber (median, p95).
//
//   tqm-bench-mqtt --cli PATH --sim PATH [--samples N] [--latency-samples N]

#include "BenchSupport.h"
#include "MosquittoBroker.h"
#include "MqttPublisher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

double nowEpochMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Lines of a child's standard output with the wall-clock time each was read.
class TimedLines : public QObject {
public:
    explicit TimedLines(QProcess& p, bool errorChannel = false) : p_(p), error_(errorChannel) {
        connect(&p_,
                errorChannel ? &QProcess::readyReadStandardError
                             : &QProcess::readyReadStandardOutput,
                this, [this] { take(); });
    }
    void take() {
        const double at = nowEpochMs();
        buffer_ += error_ ? p_.readAllStandardError() : p_.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(buffer_.left(end));
            times << at;
            buffer_.remove(0, end + 1);
        }
    }
    QStringList lines;
    QVector<double> times;

private:
    QProcess& p_;
    bool error_;
    QByteArray buffer_;
};

void waitUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

QStringList subscriberArgs(const MosquittoBroker& broker) {
    return broker.clientArguments() + QStringList{"-q", "1", "-t", "bench/+/state"};
}

// The rows' own pace, first row to last after the header: the start (the
// broker's answer) and the end (what is held sent) are not reading time.
double rowsPerSecond(const TimedLines& rows) {
    if (rows.times.size() < 3)
        return NAN;
    return (rows.lines.size() - 2) / ((rows.times.last() - rows.times.at(1)) / 1000.0);
}

void startSubscriber(QProcess& sub, const MosquittoBroker& broker) {
    sub.start(QStringLiteral("mosquitto_sub"), subscriberArgs(broker));
    sub.waitForStarted(5000);
    waitUntil([] { return false; }, 500); // subscribed
}

// The stamp of a message or a row: the first time string in it.
QString stampOf(const QString& text) {
    static const QRegularExpression time(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT[0-9:.]+Z"));
    return time.match(text).captured(0);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const bench::NamedArguments args(app.arguments());
    const QString cli = args.text(QStringLiteral("--cli"));
    const QString simProgram = args.text(QStringLiteral("--sim"));
    const int samples = args.number(QStringLiteral("--samples"), 3000);
    const int latencySamples = args.number(QStringLiteral("--latency-samples"), 500);
    if (cli.isEmpty() || simProgram.isEmpty()) {
        std::fprintf(stderr, "usage: tqm-bench-mqtt --cli PATH --sim PATH [--samples N] "
                             "[--latency-samples N]\n");
        return 2;
    }
    if (MosquittoBroker::program().isEmpty()) {
        std::fprintf(stderr, "bench: mosquitto is not installed; skipped\n");
        return 0;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    MosquittoBroker broker;
    QString error;
    if (!broker.start({}, &error)) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(error));
        return 1;
    }
    bench::SimulatorProcess sim;
    if (!sim.start(simProgram, {"--no-link"})) {
        std::fprintf(stderr, "bench: the simulator did not start\n");
        return 1;
    }
    const QStringList watch{"--port", sim.device(), "watch"};
    const QStringList mqtt{"--mqtt", broker.url(), "--topic", "bench"};

    // ---- samples per second, CSV rows only
    {
        QProcess p;
        TimedLines rows(p);
        QElapsedTimer clock;
        clock.start();
        p.start(cli, watch + QStringList{"--interval", "0", "--count", QString::number(samples)});
        waitUntil([&] { return p.state() == QProcess::NotRunning; }, 600000);
        const double s = clock.elapsed() / 1000.0;
        rows.take();
        bench::printFigure("mqtt.rate.csv_only_samples_per_s", (rows.lines.size() - 1) / s);
        bench::printFigure("mqtt.rate.csv_only_samples_per_s_between_rows", rowsPerSecond(rows));
    }

    // ---- samples per second, each also published (stdout discarded)
    {
        QProcess sub;
        TimedLines messages(sub);
        startSubscriber(sub, broker);
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        p.start(cli,
                watch +
                    QStringList{"--interval", "0", "--count", QString::number(samples), "--quiet"} +
                    mqtt);
        waitUntil([&] { return p.state() == QProcess::NotRunning; }, 600000);
        const double runS = clock.elapsed() / 1000.0;
        waitUntil([&] { return messages.lines.size() >= samples; }, 30000);
        sub.terminate();
        sub.waitForFinished(5000);
        const qsizetype got = messages.lines.size();
        const double spanS =
            got > 1 ? (messages.times.last() - messages.times.first()) / 1000.0 : NAN;
        bench::printFigure("mqtt.rate.published_samples_per_s_run", samples / runS);
        bench::printFigure("mqtt.rate.at_subscriber_per_s", got > 1 ? (got - 1) / spanS : NAN);
        bench::printFigure("mqtt.rate.messages_arrived", double(got));
        bench::printFigure("mqtt.rate.samples", samples);
    }

    // ---- --on-change 0.1 on a steady module: rows go on at the line's pace,
    // messages only at the first sample (the heartbeat is a minute away)
    {
        bench::SimulatorProcess steady;
        if (!steady.start(simProgram, QStringList{"--no-link", "--temp", "1=25.3", "--temp",
                                                  "2=26.1", "--temp", "3=21.9", "--temp", "4=65.5",
                                                  "--temp", "5=180.2", "--temp", "6=-18.3"})) {
            std::fprintf(stderr, "bench: the simulator did not start\n");
            return 1;
        }
        QProcess sub;
        TimedLines messages(sub);
        startSubscriber(sub, broker);
        QProcess p;
        TimedLines rows(p);
        QElapsedTimer clock;
        clock.start();
        p.start(cli, QStringList{"--port", steady.device(), "watch", "--interval", "0", "--count",
                                 QString::number(samples), "--on-change", "0.1"} +
                         mqtt);
        waitUntil([&] { return p.state() == QProcess::NotRunning; }, 600000);
        const double s = clock.elapsed() / 1000.0;
        rows.take();
        waitUntil([] { return false; }, 1000); // the last message, if any, arrives
        sub.terminate();
        sub.waitForFinished(5000);
        bench::printFigure("mqtt.on_change.csv_samples_per_s", rowsPerSecond(rows));
        bench::printFigure("mqtt.on_change.published_per_s", messages.lines.size() / s);
        bench::printFigure("mqtt.on_change.messages", double(messages.lines.size()));
        bench::printFigure("mqtt.on_change.samples", samples);
        steady.stop();
    }

    // ---- the publisher alone: its ceiling without any line
    {
        MqttPublisher::Settings settings;
        settings.host = "127.0.0.1";
        settings.port = broker.port();
        settings.clientId = "bench-publisher";
        settings.queueLimit = std::size_t(samples) * 10;
        settings.willTopic = "bench/availability";
        MqttPublisher publisher(settings);
        std::string startError;
        if (publisher.start(startError)) {
            publisher.waitForFirstAnswer(std::chrono::milliseconds(5000));
            const QByteArray payload =
                R"({"resolution":0.1,"station":1,"status":"ok","temp":{"CH1":25.3,"CH2":26.1,)"
                R"("CH3":null,"CH4":65.6,"CH5":179.1,"CH6":-18.5},"time":"2026-12-31T08:00:00.250Z"})";
            const int n = samples * 10;
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < n; ++i)
                publisher.enqueue("bench/1/state", payload);
            waitUntil([&] { return publisher.counts().published >= std::uint64_t(n); }, 120000);
            const double s = clock.elapsed() / 1000.0;
            bench::printFigure("mqtt.publisher.confirmed_per_s", publisher.counts().published / s);
            publisher.finish(std::chrono::milliseconds(5000));
        }
    }

    // ---- one run, both paths: reply to CSV row, reply to subscriber
    {
        bench::SimulatorProcess verbose;
        if (!verbose.start(simProgram, QStringList{"--no-link", "--verbose"})) {
            std::fprintf(stderr, "bench: the simulator did not start\n");
            return 1;
        }
        TimedLines frames(verbose.process(), true);
        QProcess sub;
        TimedLines messages(sub);
        startSubscriber(sub, broker);
        QProcess p;
        TimedLines rows(p);
        p.start(cli, QStringList{"--port", verbose.device(), "watch", "--interval", "20", "--count",
                                 QString::number(latencySamples)} +
                         mqtt);
        waitUntil([&] { return p.state() == QProcess::NotRunning; }, 600000);
        rows.take();
        waitUntil([&] { return messages.lines.size() >= latencySamples; }, 30000);
        sub.terminate();
        sub.waitForFinished(5000);
        frames.take();
        // One request per sample, none repeated: the n-th reply is the n-th sample's.
        QVector<double> replies;
        for (qsizetype i = 0; i < frames.lines.size(); ++i) {
            if (frames.lines.at(i).contains(QLatin1String("tx ")))
                replies << frames.times.at(i);
        }
        QHash<QString, double> messageAt;
        for (qsizetype i = 0; i < messages.lines.size(); ++i)
            messageAt.insert(stampOf(messages.lines.at(i)), messages.times.at(i));
        QVector<double> csvMs, mqttMs;
        int sample = 0;
        for (qsizetype i = 0; i < rows.lines.size(); ++i) {
            const QString stamp = stampOf(rows.lines.at(i));
            if (stamp.isEmpty() || sample >= replies.size())
                continue;
            const double reply = replies.at(sample++);
            csvMs << rows.times.at(i) - reply;
            if (messageAt.contains(stamp))
                mqttMs << messageAt.value(stamp) - reply;
        }
        bench::printFigure("mqtt.latency.reply_to_csv_row_ms.median", bench::median(csvMs));
        bench::printFigure("mqtt.latency.reply_to_csv_row_ms.p95", bench::percentile(csvMs, 0.95));
        bench::printFigure("mqtt.latency.reply_to_subscriber_ms.median", bench::median(mqttMs));
        bench::printFigure("mqtt.latency.reply_to_subscriber_ms.p95",
                           bench::percentile(mqttMs, 0.95));
        bench::printFigure("mqtt.latency.samples", double(mqttMs.size()));
        verbose.stop();
    }
    sim.stop();
    return 0;
}
