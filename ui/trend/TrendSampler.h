#pragma once

#include "ReplyDecoder.h"
#include "TrendHistory.h"

#include <QObject>
#include <QTimer>
#include <QVector>
#include <cstdint>

class TrendFeed;

// A sample from the channel temperatures a decoded reply carried: a value in
// the reply's resolution, or a broken sensor; a channel the reply did not
// carry has no value.
TrendSample SampleFromReadings(qint64 msecsSinceEpoch, const QVector<TemperatureReading>& readings);
// A tick whose reply failed: no value on any channel.
TrendSample FailedSample(qint64 msecsSinceEpoch, ReplyOutcome outcome);
// A break in the reading: paused, port closed, window closed.
TrendSample BreakSample(qint64 msecsSinceEpoch, TrendBreak reason);
// Whether a tick at `msecs` is the one right after the tick at `previousMsecs`:
// no more than one and a half intervals later (the longer of the two
// intervals in force), so a tick skipped or lost in between breaks the line.
bool IsNextTick(qint64 previousMsecs, qint64 msecs, int previousIntervalMs, int intervalMs);

// Reads the six channels at an interval through the feed and keeps what came
// back. A tick is skipped while the request of an earlier tick is still out
// (the feed's line was held by others the whole interval); nothing is asked
// while the port is closed. Only the replies to its own requests become
// samples. Pausing, a closed port and stopping each leave a break in the
// history.
class TrendSampler : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Reading, Paused, PortClosed };

    static constexpr int kMinIntervalMs = 500;
    static constexpr int kMaxIntervalMs = 60000;
    static constexpr int kDefaultIntervalMs = 1000;

    TrendSampler(TrendFeed& feed, TrendHistory& history, QObject* parent = nullptr);

    // Starts reading at once, then every interval; stop() ends it (the window closed).
    void start();
    void stop();
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }
    // Clamped to 0.5 s .. 60 s.
    void setIntervalMs(int ms);
    int intervalMs() const { return timer_.interval(); }

    State state() const;
    int ticksSkipped() const { return skipped_; }
    bool requestPending() const { return pending_; }

signals:
    void sampleAdded();
    void stateChanged();

private:
    void tick();
    void onReplyFinished(int32_t replyKind, ReplyOutcome outcome);
    void onPortOpenChanged(bool open);
    void appendTick(TrendSample sample);
    // A break row, unless the history is empty or ends in one already; the
    // reply still out (if any) is no sample then.
    void appendBreak(TrendBreak reason);

    TrendFeed& feed_;
    TrendHistory& history_;
    QTimer timer_;
    bool running_ = false;
    bool paused_ = false;
    bool pending_ = false; // our request is out and its reply not yet processed
    qint64 pendingSince_ = 0;
    int pendingIntervalMs_ = kDefaultIntervalMs;
    // The last tick appended, to tell whether the next one follows it.
    qint64 lastTickMsecs_ = 0;
    int lastTickIntervalMs_ = kDefaultIntervalMs;
    int skipped_ = 0;
};
