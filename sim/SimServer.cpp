#include "SimServer.h"

#include "ModuleLine.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

SimServer::SimServer(LineEndpoint& line, SimulatedModule& module, FaultInjector& faults,
                     QObject* parent)
    : QObject(parent), line_(line), module_(module), faults_(faults),
      notifier_(line.fd(), QSocketNotifier::Read) {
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
    gapTimer_.setInterval(QuietGapMs(baud));
    notifier_.setEnabled(true);
    restartNoise();
}

void SimServer::setFaultOptions(const FaultOptions& options) {
    faults_.setOptions(options);
    restartNoise();
}

void SimServer::restartNoise() {
    noiseTimer_.stop();
    const FaultOptions& options = faults_.options();
    if (options.noiseBurstIntervalMs > 0 && options.noiseBurstBytes > 0) {
        noiseClock_.start();
        noiseTimer_.start(options.noiseBurstIntervalMs);
    }
}

void SimServer::onReadable() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(line_.fd(), buf, sizeof buf);
        if (n > 0) {
            pending_.append(buf, static_cast<int>(n));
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
    const QByteArray frame = pending_;
    pending_.clear();
    emit frameReceived(frame);
    const int restartsBefore = module_.restartCount();
    const auto reply = module_.handleFrame(frame);
    if (module_.restartCount() != restartsBefore) {
        QTimer::singleShot(static_cast<int>(module_.restartSilenceMs()), this,
                           &SimServer::finishRestart);
    }
    if (!reply) {
        return;
    }
    emit replyComposed(*reply);
    const QVector<LineWrite> writes = faults_.shape(*reply);
    if (writes.isEmpty()) {
        emit replyDropped(*reply);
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
    const int forMs = faults_.options().noiseBurstForMs;
    if (forMs > 0 && noiseClock_.elapsed() >= forMs) {
        noiseTimer_.stop();
        return;
    }
    writeLine(faults_.noiseBurst());
}

void SimServer::finishRestart() {
    // The module comes back with the line settings its registers now hold.
    const LineSettings settings = ModuleLineSettings(module_);
    QString error;
    if (line_.applyLineSettings(settings, &error)) {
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
