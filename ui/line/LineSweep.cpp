/*
 * Reads the bus one request at a time, driven by a single-shot timer. When it fires, sendNext()
 * puts at most one request out and keeps its number in pending_; the reply or time-out leads to
 * finish(), which stores the result, and then to advance(), which moves on and starts the timer
 * again. While pending_ is not 0 nothing more is sent, so it must be cleared on each path that
 * ends a request. A scan that found stations turns into polling by itself, and polling goes round
 * until stop().
 */
#include "LineSweep.h"

#include "LineFeed.h"
#include "Registers.h"

#include <algorithm>

LineSweep::LineSweep(LineFeed& feed, QObject* parent) : QObject(parent), feed_(feed) {
    next_.setSingleShot(true);
    next_.setTimerType(Qt::PreciseTimer);
    connect(&next_, &QTimer::timeout, this, &LineSweep::sendNext);
    connect(&feed_, &LineFeed::replyDecoded, this, &LineSweep::onReplyDecoded);
    connect(&feed_, &LineFeed::replyFinished, this, &LineSweep::onReplyFinished);
    connect(&feed_, &LineFeed::portOpenChanged, this, &LineSweep::onPortOpenChanged);
}

// Signals only a real change: a new scan started while one is running emits no phaseChanged.
void LineSweep::setPhase(Phase phase) {
    if (phase == phase_)
        return;
    phase_ = phase;
    emit phaseChanged();
}

// The ends may come in either order and out of range: scan(300, 5, ...) probes 5 to 247.
void LineSweep::scan(int first, int last, int timeoutMs) {
    first_ = std::clamp(std::min(first, last), 1, 247);
    last_ = std::clamp(std::max(first, last), 1, 247);
    timeoutMs_ = std::clamp(timeoutMs, kMinTimeoutMs, kMaxTimeoutMs);
    probe_ = first_;
    stations_.clear();
    // A request still out from before is disowned here, so its reply cannot be taken for the first
    // probe's.
    pending_ = 0;
    emit stationsChanged();
    setPhase(Phase::Scanning);
    later(0);
}

void LineSweep::poll() {
    if (stations_.isEmpty()) {
        stop();
        return;
    }
    station_ = 0;
    step_ = ReadId;
    pending_ = 0;
    setPhase(Phase::Polling);
    later(0);
}

// A request already written is not recalled; with pending_ at 0 its reply is ignored.
void LineSweep::stop() {
    next_.stop();
    pending_ = 0;
    setPhase(Phase::Idle);
}

// A pause already running keeps its old length; the new one counts from the end of the next round.
void LineSweep::setIntervalMs(int ms) {
    intervalMs_ = std::clamp(ms, kMinIntervalMs, kMaxIntervalMs);
}

// Starting again replaces a start still pending. Even 0 ms goes through the event loop, so the
// next request is never sent from inside the handler of the last reply.
void LineSweep::later(int ms) {
    next_.start(ms);
}

Request LineSweep::currentRequest() const {
    if (phase_ == Phase::Scanning)
        return Requests::readDeviceId(static_cast<uint8_t>(probe_));
    // Relies on poll() having refused an empty list, and on advance() keeping station_ inside it.
    const auto address = stations_[station_].address;
    switch (step_) {
    case ReadId:
        return Requests::readDeviceId(address);
    case ReadDeviceTemp:
        return Requests::readDeviceTemp(address);
    default:
        return Requests::readAllChannels(address, hundredths_);
    }
}

void LineSweep::sendNext() {
    if (phase_ == Phase::Idle || pending_ != 0)
        return;
    // No timer is left running here; onPortOpenChanged() starts it again.
    if (!feed_.portOpen())
        return; // goes on when the port opens again
    if (feed_.awaitingReply()) {
        later(kWaitMs); // the user's request first
        return;
    }
    // The scan waits its own time-out; a reading waits the window's.
    const int timeout = phase_ == Phase::Scanning ? timeoutMs_ : 0;
    pending_ = feed_.send(currentRequest(), timeout);
    if (pending_ == 0)
        later(kWaitMs);
}

void LineSweep::onReplyDecoded(quint64 number, const DecodeResult& result) {
    if (pending_ == 0 || number != pending_)
        return;
    // Cleared before finish(), so the replyFinished of the same reply finds nothing pending and
    // does not count it twice.
    pending_ = 0;
    finish(result.outcome, result.actions);
}

// Handles only what onReplyDecoded() cannot: a time-out, and a request overtaken by another. Other
// outcomes of our own request are left to onReplyDecoded().
void LineSweep::onReplyFinished(int32_t, ReplyOutcome outcome) {
    if (pending_ == 0)
        return;
    if (feed_.lastRequestNumber() != pending_) {
        // The user's request went out after ours: its reply is the user's.
        pending_ = 0;
        // probe_, station_ and step_ have not moved, so currentRequest() builds the same request
        // again.
        ++overtaken_;
        later(kWaitMs);
        return;
    }
    if (outcome == ReplyOutcome::NoReply) {
        pending_ = 0;
        finish(outcome, {});
    }
}

void LineSweep::onPortOpenChanged(bool open) {
    if (!open) {
        // The phase and position stay, so the sweep resumes with the unanswered request when the
        // port opens.
        pending_ = 0; // no reply comes over a closed port
        next_.stop();
        return;
    }
    if (phase_ != Phase::Idle)
        later(0);
}

namespace {

bool StationAnswered(ReplyOutcome outcome) {
    // Anything that came back to the address is listed, garbage too: a module
    // whose replies fail their CRC is there, and its health says what is wrong.
    return outcome != ReplyOutcome::NoReply;
}

void TakeTexts(StationReading& reading, const QVector<DecodeAction>& actions) {
    for (const DecodeAction& action : actions) {
        const auto* set = std::get_if<SetText>(&action);
        if (!set)
            continue;
        switch (set->target) {
        case Target::RandomId:
            reading.id = set->text;
            break;
        case Target::DeviceTemp:
            reading.deviceTemp = set->text;
            break;
        case Target::PT_T1:
        case Target::PT_T2:
        case Target::PT_T3:
        case Target::PT_T4:
        case Target::PT_T5:
        case Target::PT_T6:
            // The six targets must stay consecutive in the enum: PT_T3 minus PT_T1 gives channel
            // index 2.
            reading.channels[static_cast<size_t>(static_cast<int>(set->target) -
                                                 static_cast<int>(Target::PT_T1))] = set->text;
            break;
        default:
            break;
        }
    }
}

} // namespace

// While scanning, a silent address leaves no entry; while polling, the station stays listed and
// only its reading changes.
void LineSweep::finish(ReplyOutcome outcome, const QVector<DecodeAction>& actions) {
    if (phase_ == Phase::Scanning) {
        if (StationAnswered(outcome)) {
            StationReading reading;
            reading.address = static_cast<uint8_t>(probe_);
            reading.lastOutcome = outcome;
            TakeTexts(reading, actions);
            stations_.append(reading);
            emit stationsChanged();
        }
        advance();
        return;
    }
    if (phase_ != Phase::Polling || station_ >= stations_.size())
        return;
    StationReading& reading = stations_[station_];
    reading.lastOutcome = outcome;
    // Any other outcome empties only the field this step reads; the station's other fields stand
    // until their own steps.
    if (outcome == ReplyOutcome::Decoded) {
        TakeTexts(reading, actions);
    } else if (step_ == ReadId) {
        reading.id.clear();
    } else if (step_ == ReadDeviceTemp) {
        reading.deviceTemp.clear();
    } else {
        reading.channels.fill(QString());
    }
    emit stationUpdated(station_);
    advance();
}

// With two stations the order is ID, device temperature and channels of station 0, the same three
// of station 1, then the pause and station 0 again.
void LineSweep::advance() {
    if (phase_ == Phase::Scanning) {
        if (probe_ < last_) {
            ++probe_;
            later(0);
            return;
        }
        poll();
        return;
    }
    step_ = static_cast<Step>(step_ + 1);
    if (step_ < kStepCount) {
        later(0);
        return;
    }
    step_ = ReadId;
    if (++station_ < stations_.size()) {
        later(0);
        return;
    }
    station_ = 0;
    // Counted before the signal, so a listener already sees the finished round in roundsDone().
    ++rounds_;
    emit roundFinished();
    later(intervalMs_);
}
