#pragma once

#include "FaultInjector.h"
#include "LineEndpoint.h"
#include "SimulatedModule.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <deque>

// Plays the module on a line: gathers received bytes until the quiet gap,
// hands each frame to the module and writes its reply, shaped by the fault
// injector. Runs in the event loop of the thread that owns it; nothing blocks.
class SimServer : public QObject {
    Q_OBJECT
public:
    SimServer(LineEndpoint& line, SimulatedModule& module, FaultInjector& faults,
              QObject* parent = nullptr);

    // Starts listening, with the quiet gap of the given line speed.
    void start(int baud);
    int quietGapMs() const { return gapTimer_.interval(); }
    void setFaultOptions(const FaultOptions& options);
    // Bytes that could not be written because nobody drained the line.
    quint64 overflowBytes() const { return overflowBytes_; }

signals:
    void frameReceived(const QByteArray& frame);
    void replyComposed(const QByteArray& reply); // as the module gave it, before faults
    void replyDropped(const QByteArray& reply);
    void bytesWritten(const QByteArray& bytes);
    void restartFinished();
    void lineLost(const QString& reason);

private:
    void onReadable();
    void onQuietGap();
    void writeNext();
    void onNoiseTick();
    void finishRestart();
    void writeLine(const QByteArray& bytes);
    void restartNoise();

    LineEndpoint& line_;
    SimulatedModule& module_;
    FaultInjector& faults_;
    QSocketNotifier notifier_;
    QTimer gapTimer_;
    QTimer writeTimer_;
    QTimer noiseTimer_;
    QElapsedTimer noiseClock_;
    QByteArray pending_;
    std::deque<LineWrite> queue_;
    quint64 overflowBytes_ = 0;
};
