#include "LineScheduler.h"

#include <QScopedValueRollback>
#include <algorithm>

namespace {

// How often the end of a listening is looked at again while bytes are under
// way, and for how long at most: a line that never falls quiet holds no one.
constexpr int kBusyRecheckMs = 20;
constexpr qint64 kMostBusyListenMs = 3000;

} // namespace

LineScheduler::LineScheduler(QObject* parent) : QObject(parent), listen_(this) {
    listen_.setSingleShot(true);
    listen_.setTimerType(Qt::PreciseTimer);
    connect(&listen_, &QTimer::timeout, this, [this] {
        if (state_ != State::Listening)
            return;
        // A late reply still being gathered is taken as late, never as the next one's.
        if (lineBusy_ && lineBusy_() && listening_.elapsed() < listenMs_ + kMostBusyListenMs) {
            listen_.start(kBusyRecheckMs);
            return;
        }
        state_ = State::Free;
        dispatch();
    });
}

quint64 LineScheduler::submit(Origin origin, Start start) {
    Waiting request{++lastTicket_, origin, std::move(start)};
    if (!isFree()) {
        queue_.push_back(std::move(request));
        return request.ticket;
    }
    const quint64 ticket = request.ticket;
    if (startNow(request))
        return ticket;
    // It did not go out; one that came meanwhile (a message box's event loop) may.
    dispatch();
    return 0;
}

bool LineScheduler::startNow(Waiting& request) {
    bool started = false;
    {
        const QScopedValueRollback guard(dispatching_, true);
        started = request.start(request.ticket);
    }
    if (started) {
        state_ = State::Awaiting;
        onLine_ = request.ticket;
        onLineOrigin_ = request.origin;
    }
    return started;
}

void LineScheduler::dispatch() {
    while (state_ == State::Free && !dispatching_ && !queue_.empty()) {
        auto next = std::find_if(queue_.begin(), queue_.end(),
                                 [](const Waiting& w) { return w.origin == Origin::User; });
        if (next == queue_.end())
            next = queue_.begin();
        Waiting request = std::move(*next);
        queue_.erase(next);
        startNow(request);
    }
}

void LineScheduler::answered() {
    listen_.stop();
    state_ = State::Free;
    dispatch();
}

void LineScheduler::timedOut(int listenMs) {
    if (state_ != State::Awaiting)
        return;
    state_ = State::Listening;
    listenMs_ = std::max(listenMs, 0);
    listening_.start();
    listen_.start(listenMs_);
}

void LineScheduler::lateReplyTaken() {
    if (state_ == State::Listening)
        answered();
}

void LineScheduler::dropHelpers() {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [](const Waiting& w) { return w.origin == Origin::Helper; }),
                 queue_.end());
}

void LineScheduler::clear() {
    queue_.clear();
    listen_.stop();
    state_ = State::Free;
    onLine_ = 0;
}

int LineScheduler::waiting(Origin origin) const {
    return static_cast<int>(std::count_if(
        queue_.begin(), queue_.end(), [origin](const Waiting& w) { return w.origin == origin; }));
}
