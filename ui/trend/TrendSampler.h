#pragma once

#include "ReplyDecoder.h"
#include "TrendHistory.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>

class TrendFeed;

// A sample from the six fields' texts as a decoded reply left them: "25.34"
// or "25.0" is a value, "错误" a broken sensor, anything else no value.
TrendSample SampleFromTexts(qint64 msecsSinceEpoch,
                            const std::array<QString, kTrendChannels>& texts);
// A tick whose reply failed: no value on any channel.
TrendSample FailedSample(qint64 msecsSinceEpoch, ReplyOutcome outcome);

// Reads the six channels at an interval through the feed and keeps what came
// back. A tick is skipped while any request still waits for its reply, so a
// button the user presses gets its own reply; nothing is asked while the port
// is closed. Only the replies to its own requests become samples.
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

    TrendFeed& feed_;
    TrendHistory& history_;
    QTimer timer_;
    bool running_ = false;
    bool paused_ = false;
    bool pending_ = false; // our request is out and its reply not yet processed
    qint64 pendingSince_ = 0;
    int skipped_ = 0;
};
