#include "TrendSampler.h"

#include "Registers.h"
#include "ReplyDecoder.h"
#include "TrendFeed.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

} // namespace

TrendSample SampleFromReadings(qint64 msecsSinceEpoch,
                               const QVector<TemperatureReading>& readings) {
    TrendSample sample;
    sample.msecsSinceEpoch = msecsSinceEpoch;
    sample.outcome = ReplyOutcome::Decoded;
    sample.values.fill(kNoValue);
    int decimals = 0;
    for (const TemperatureReading& reading : readings) {
        const int ch = static_cast<int>(reading.target) - static_cast<int>(Target::PT_T1);
        if (ch < 0 || ch >= kTrendChannels)
            continue; // not a channel (the module's own temperature)
        if (reading.broken) {
            sample.brokenMask |= static_cast<uint8_t>(1u << ch);
            continue;
        }
        sample.values[static_cast<size_t>(ch)] = reading.degrees();
        decimals = std::max(decimals, static_cast<int>(reading.decimals));
    }
    sample.decimals = static_cast<uint8_t>(decimals);
    return sample;
}

TrendSample FailedSample(qint64 msecsSinceEpoch, ReplyOutcome outcome) {
    TrendSample sample;
    sample.msecsSinceEpoch = msecsSinceEpoch;
    sample.outcome = outcome;
    sample.values.fill(kNoValue);
    return sample;
}

TrendSample BreakSample(qint64 msecsSinceEpoch, TrendBreak reason) {
    TrendSample sample = FailedSample(msecsSinceEpoch, ReplyOutcome::Decoded);
    sample.interruption = reason;
    return sample;
}

bool IsNextTick(qint64 previousMsecs, qint64 msecs, int previousIntervalMs, int intervalMs) {
    const qint64 longest = std::max(previousIntervalMs, intervalMs);
    return msecs - previousMsecs <= longest + longest / 2;
}

TrendSampler::TrendSampler(TrendFeed& feed, TrendHistory& history, QObject* parent)
    : QObject(parent), feed_(feed), history_(history) {
    timer_.setInterval(kDefaultIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TrendSampler::tick);
    connect(&feed_, &TrendFeed::replyFinished, this, &TrendSampler::onReplyFinished);
    connect(&feed_, &TrendFeed::portOpenChanged, this, &TrendSampler::onPortOpenChanged);
}

void TrendSampler::start() {
    if (running_)
        return;
    running_ = true;
    timer_.start();
    emit stateChanged();
    tick();
}

void TrendSampler::stop() {
    if (!running_)
        return;
    appendBreak(TrendBreak::WindowClosed);
    running_ = false;
    timer_.stop();
    emit stateChanged();
}

void TrendSampler::setPaused(bool paused) {
    if (paused == paused_)
        return;
    if (paused && running_)
        appendBreak(TrendBreak::Paused);
    paused_ = paused;
    emit stateChanged();
    if (!paused_ && running_) {
        timer_.start(); // the next tick a whole interval after this one
        tick();
    }
}

void TrendSampler::setIntervalMs(int ms) {
    const int interval = std::clamp(ms, kMinIntervalMs, kMaxIntervalMs);
    if (interval == timer_.interval())
        return;
    timer_.setInterval(interval); // restarts a running timer
}

TrendSampler::State TrendSampler::state() const {
    if (!running_)
        return State::Stopped;
    if (paused_)
        return State::Paused;
    if (!feed_.portOpen())
        return State::PortClosed;
    return State::Reading;
}

void TrendSampler::tick() {
    if (state() != State::Reading)
        return;
    if (feed_.awaitingReply()) {
        ++skipped_;
        emit stateChanged();
        return;
    }
    // Nothing is awaited, so a request of ours still marked pending was
    // answered under another request's kind (the user pressed a button in
    // between): it has no reading of its own, and this one takes its place.
    pendingSince_ = QDateTime::currentMSecsSinceEpoch();
    pendingIntervalMs_ = timer_.interval();
    pending_ = true;
    feed_.requestAllChannels();
    if (!feed_.awaitingReply())
        pending_ = false; // refused before it reached the line
}

void TrendSampler::onReplyFinished(int32_t replyKind, ReplyOutcome outcome) {
    if (!pending_)
        return; // a reply to a request the user sent
    pending_ = false;
    if (replyKind != rkAllChannels)
        return; // the user's request took over the reply; no reading of ours
    appendTick(outcome == ReplyOutcome::Decoded
                   ? SampleFromReadings(pendingSince_, feed_.temperatures())
                   : FailedSample(pendingSince_, outcome));
}

void TrendSampler::appendTick(TrendSample sample) {
    sample.followsPrevious =
        !history_.isEmpty() &&
        IsNextTick(lastTickMsecs_, sample.msecsSinceEpoch, lastTickIntervalMs_, pendingIntervalMs_);
    lastTickMsecs_ = sample.msecsSinceEpoch;
    lastTickIntervalMs_ = pendingIntervalMs_;
    history_.append(sample); // which knows whether a break came in between
    emit sampleAdded();
}

void TrendSampler::appendBreak(TrendBreak reason) {
    pending_ = false; // its reply, if it still comes, was asked for before the break
    if (history_.isEmpty() || history_.latest().isBreak())
        return;
    history_.append(BreakSample(QDateTime::currentMSecsSinceEpoch(), reason));
    emit sampleAdded();
}

void TrendSampler::onPortOpenChanged(bool open) {
    if (!open && running_ && !paused_)
        appendBreak(feed_.portLost() ? TrendBreak::PortLost : TrendBreak::PortClosed);
    if (!open)
        pending_ = false; // no reply comes over a closed port
    emit stateChanged();
    if (open && running_ && !paused_) {
        timer_.start();
        tick();
    }
}
