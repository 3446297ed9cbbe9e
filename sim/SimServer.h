#pragma once

#include "FaultInjector.h"
#include "FrameGatherer.h"
#include "LineEndpoint.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "SpeedMismatchGarbler.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <deque>
#include <memory>

// Plays the module (or a line of modules) on a line: gathers received bytes
// until the quiet gap, hands each frame to the module(s) and writes the reply,
// shaped by the fault injector. Runs in the event loop of the thread that owns
// it; nothing blocks, and a line that never goes quiet neither grows memory
// nor starves the loop.
class SimServer : public QObject {
    Q_OBJECT
public:
    SimServer(LineEndpoint& line, SimulatedModule& module, FaultInjector& faults,
              QObject* parent = nullptr);
    // Several modules on one line. A line of one behaves as the module alone.
    SimServer(LineEndpoint& line, SimulatedLine& modules, QObject* parent = nullptr);

    // Starts listening, with the quiet gap of the given line speed.
    void start(int baud);
    int quietGapMs() const { return gapTimer_.interval(); }
    void setFaultOptions(const FaultOptions& options);
    // Bytes that could not be written because nobody drained the line.
    quint64 overflowBytes() const { return overflowBytes_; }
    // Bytes dropped as line noise: gatherings longer than any frame.
    quint64 noiseBytes() const { return gatherer_.totalNoiseBytes(); }

    // With the check on, a client whose end of the line runs at another speed
    // than the module gets its reply garbled, as a real line would deliver it,
    // and the module does not act on the request; on a line of several, a
    // module at another speed than the client's stays silent. Off unless asked
    // for, so a harness may drive the line at any speed.
    void setLineSpeedCheck(bool on) { speedCheck_ = on; }
    // The (first) module's own line speed: the one given to start(), then the
    // one its registers ask for after each restart.
    int moduleBaud() const { return modules_.baud(0); }

signals:
    void frameReceived(const QByteArray& frame);
    void noiseDropped(quint64 bytes); // a gathering longer than a frame, at its gap
    void speedMismatch(int clientBaud, int moduleBaud); // before the garbled reply
    void replyComposed(const QByteArray& reply);        // as the module gave it, before faults
    void replyDropped(const QByteArray& reply);
    void bytesWritten(const QByteArray& bytes);
    void restartFinished();
    void repliesCollided(const QByteArray& bytes); // several modules answered one frame
    // On a line of several: a module at another speed took the frame for noise.
    void stationMisheard(int station, int moduleBaud, int lineBaud);
    void lineLost(const QString& reason);

private:
    SimServer(LineEndpoint& line, std::unique_ptr<SimulatedLine> lineOfOne, QObject* parent);
    void onReadable();
    void onQuietGap();
    void serveModule(const QByteArray& frame);
    void serveLine(const QByteArray& frame);
    void queueWrites(const QVector<LineWrite>& writes);
    void writeNext();
    void onNoiseTick();
    void finishRestart(int station);
    void writeLine(const QByteArray& bytes);
    void restartNoise();

    LineEndpoint& line_;
    std::unique_ptr<SimulatedLine> ownLine_; // the line of one made for a lone module
    SimulatedLine& modules_;
    QSocketNotifier notifier_;
    QTimer gapTimer_;
    QTimer writeTimer_;
    QTimer noiseTimer_;
    QElapsedTimer noiseClock_;
    FrameGatherer gatherer_;
    SpeedMismatchGarbler garbler_;
    std::deque<LineWrite> queue_;
    quint64 overflowBytes_ = 0;
    int lineBaud_ = 9600; // the speed the line was started at
    bool speedCheck_ = false;
};
