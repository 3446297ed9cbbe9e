#include "SimServer.h"

#include "ModuleLine.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

SimServer::SimServer(LineEndpoint& line, SimulatedModule& module, FaultInjector& faults,
                     QObject* parent)
    : SimServer(line, std::make_unique<SimulatedLine>(module, faults), parent) {}

SimServer::SimServer(LineEndpoint& line, std::unique_ptr<SimulatedLine> lineOfOne, QObject* parent)
    : SimServer(line, *lineOfOne, parent) {
    ownLine_ = std::move(lineOfOne);
}

SimServer::SimServer(LineEndpoint& line, SimulatedLine& modules, QObject* parent)
    : QObject(parent), line_(line), modules_(modules), notifier_(line.fd(), QSocketNotifier::Read),
      garbler_(modules.faults(0).options().seed) {
    notifier_.setEnabled(false);
    gapTimer_.setSingleShot(true);
    gapTimer_.setTimerType(Qt::PreciseTimer);
    writeTimer_.setSingleShot(true);
    writeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&notifier_, &QSocketNotifier::activated, this, &SimServer::onReadable);
    connect(&gapTimer_, &QTimer::timeout, this, &SimServer::onQuietGap);
    connect(&writeTimer_, &QTimer::timeout, this, &SimServer::writeNext);
    connect(&noiseTimer_, &QTimer::timeout, this, &SimServer::onNoiseTick);
}

void SimServer::start(int baud) {
    lineBaud_ = baud;
    modules_.setAllBauds(baud);
    gapTimer_.setInterval(QuietGapMs(baud));
    notifier_.setEnabled(true);
    restartNoise();
}

void SimServer::setFaultOptions(const FaultOptions& options) {
    for (int i = 0; i < modules_.size(); ++i) {
        modules_.faults(i).setOptions(options);
    }
    garbler_.reseed(options.seed);
    restartNoise();
}

void SimServer::restartNoise() {
    noiseTimer_.stop();
    // Noise on the line is the line's, not a module's: the first one's options say.
    const FaultOptions& options = modules_.faults(0).options();
    if (options.noiseBurstIntervalMs > 0 && options.noiseBurstBytes > 0) {
        noiseClock_.start();
        noiseTimer_.start(options.noiseBurstIntervalMs);
    }
}

void SimServer::onReadable() {
    // A bounded share per wake-up: a line that never goes quiet must leave
    // the event loop free for signals, timers and the other clients.
    constexpr int kReadsPerWakeUp = 16;
    char buf[4096];
    for (int i = 0; i < kReadsPerWakeUp; ++i) {
        const ssize_t n = ::read(line_.fd(), buf, sizeof buf);
        if (n > 0) {
            gatherer_.append(buf, static_cast<qsizetype>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            break;
        }
        // End of file or an I/O error: the device went away.
        notifier_.setEnabled(false);
        emit lineLost(n == 0 ? QStringLiteral("end of file")
                             : QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    gapTimer_.start(); // every byte restarts the gap
}

void SimServer::onQuietGap() {
    const FrameGatherer::Ended gathering = gatherer_.end();
    if (gathering.noiseBytes > 0) {
        emit noiseDropped(gathering.noiseBytes);
        return; // no frame is that long: noise gets no reply
    }
    const QByteArray& frame = gathering.frame;
    emit frameReceived(frame);
    if (modules_.size() == 1) {
        serveModule(frame);
    } else {
        serveLine(frame);
    }
}

void SimServer::serveModule(const QByteArray& frame) {
    if (!modules_.isConnected(0)) {
        return;
    }
    SimulatedModule& module = modules_.module(0);
    const int moduleBaud = modules_.baud(0);
    // Read for each request: the client may change its speed at any time.
    const std::optional<int> clientBaud = speedCheck_ ? line_.peerLineSpeed() : std::nullopt;
    const bool mismatch = clientBaud && *clientBaud != moduleBaud;
    const int restartsBefore = module.restartCount();
    const auto reply = mismatch ? module.replyWithoutActing(frame) : module.handleFrame(frame);
    if (module.restartCount() != restartsBefore) {
        QTimer::singleShot(static_cast<int>(module.restartSilenceMs()), this,
                           [this] { finishRestart(0); });
    }
    if (!reply) {
        return;
    }
    emit replyComposed(*reply);
    QVector<LineWrite> writes = modules_.faults(0).shape(*reply);
    if (writes.isEmpty()) {
        emit replyDropped(*reply);
        return;
    }
    if (mismatch) {
        emit speedMismatch(*clientBaud, moduleBaud);
        writes = garbler_.garble(writes);
    }
    queueWrites(writes);
}

void SimServer::serveLine(const QByteArray& frame) {
    // The line runs at the speed the client set on its end where the line
    // tells it, else at the one it was started with.
    std::optional<int> lineBaud;
    if (speedCheck_) {
        lineBaud = line_.peerLineSpeed().value_or(lineBaud_);
    }
    const SimulatedLine::Outcome outcome = modules_.hear(frame, lineBaud);
    for (int station : outcome.misheard) {
        emit stationMisheard(modules_.module(station).stationAddress(), modules_.baud(station),
                             *lineBaud);
    }
    for (int station : outcome.restarted) {
        QTimer::singleShot(static_cast<int>(modules_.module(station).restartSilenceMs()), this,
                           [this, station] { finishRestart(station); });
    }
    for (const QByteArray& reply : outcome.composed) {
        emit replyComposed(reply);
    }
    for (const QByteArray& reply : outcome.dropped) {
        emit replyDropped(reply);
    }
    if (outcome.collided) {
        emit repliesCollided(outcome.writes.value(0).bytes);
    }
    queueWrites(outcome.writes);
}

void SimServer::queueWrites(const QVector<LineWrite>& writes) {
    if (writes.isEmpty()) {
        return;
    }
    const bool idle = queue_.empty() && !writeTimer_.isActive();
    queue_.insert(queue_.end(), writes.begin(), writes.end());
    if (idle) {
        writeTimer_.start(queue_.front().delayMs);
    }
}

void SimServer::writeNext() {
    if (queue_.empty()) {
        return;
    }
    writeLine(queue_.front().bytes);
    queue_.pop_front();
    if (!queue_.empty()) {
        writeTimer_.start(queue_.front().delayMs);
    }
}

void SimServer::onNoiseTick() {
    FaultInjector& lineFaults = modules_.faults(0);
    const int forMs = lineFaults.options().noiseBurstForMs;
    if (forMs > 0 && noiseClock_.elapsed() >= forMs) {
        noiseTimer_.stop();
        return;
    }
    writeLine(lineFaults.noiseBurst());
}

void SimServer::finishRestart(int station) {
    // The module comes back with the line settings its registers now hold.
    const LineSettings settings = ModuleLineSettings(modules_.module(station));
    if (modules_.size() > 1) {
        // The line is shared: the others keep their speed, and so does the port.
        modules_.setBaud(station, settings.baud);
        emit restartFinished();
        return;
    }
    QString error;
    if (line_.applyLineSettings(settings, &error)) {
        modules_.setBaud(station, settings.baud);
        gapTimer_.setInterval(QuietGapMs(settings.baud));
    }
    emit restartFinished();
}

void SimServer::writeLine(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(line_.fd(), bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Nobody drains the line (or it is gone): the rest is lost, as on a wire.
        overflowBytes_ += static_cast<quint64>(bytes.size() - done);
        break;
    }
    if (done > 0) {
        emit bytesWritten(bytes.left(done));
    }
}
