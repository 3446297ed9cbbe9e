#include "TrendSampler.h"

#include "Registers.h"
#include "ReplyDecoder.h"
#include "TrendFeed.h"
#include "ValueTexts.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

} // namespace

TrendSample SampleFromTexts(qint64 msecsSinceEpoch,
                            const std::array<QString, kTrendChannels>& texts) {
    TrendSample sample;
    sample.msecsSinceEpoch = msecsSinceEpoch;
    sample.outcome = ReplyOutcome::Decoded;
    int decimals = 0;
    for (size_t ch = 0; ch < texts.size(); ++ch) {
        const QString text = texts[ch].trimmed();
        sample.values[ch] = kNoValue;
        if (text == BrokenSensorText()) {
            sample.brokenMask |= static_cast<uint8_t>(1u << ch);
            continue;
        }
        bool ok = false;
        const double value = text.toDouble(&ok); // always '.', whatever the locale
        if (!ok || text.isEmpty())
            continue;
        sample.values[ch] = value;
        const int point = text.indexOf(QLatin1Char('.'));
        if (point >= 0)
            decimals = std::max(decimals, static_cast<int>(text.size()) - point - 1);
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
    running_ = false;
    timer_.stop();
    emit stateChanged();
}

void TrendSampler::setPaused(bool paused) {
    if (paused == paused_)
        return;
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
    if (outcome == ReplyOutcome::Decoded)
        history_.append(SampleFromTexts(pendingSince_, feed_.channelTexts()));
    else
        history_.append(FailedSample(pendingSince_, outcome));
    emit sampleAdded();
}

void TrendSampler::onPortOpenChanged(bool open) {
    if (!open)
        pending_ = false; // no reply comes over a closed port
    emit stateChanged();
    if (open && running_ && !paused_) {
        timer_.start();
        tick();
    }
}
