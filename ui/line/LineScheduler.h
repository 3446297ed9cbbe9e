#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

// Who has the window's one line, and who waits for it. A request is on the
// line from its first byte until its reply was judged or its time-out passed
// (and then the line is listened to a while for a late reply); nothing else
// is written meanwhile. The user's requests wait only for the one on the
// line and then go before every helper's (trend, line view); requests of one
// kind go in the order they came. None is dropped while the port is open.
class LineScheduler : public QObject {
    Q_OBJECT
public:
    enum class Origin { User, Helper };
    enum class State {
        Free,      // nothing on the line
        Awaiting,  // a request was written; its reply is awaited
        Listening, // its time-out passed; a reply that still comes is late
    };
    // Puts the request with this ticket on the line; false when it did not go
    // out (the port closed meanwhile), and the next one may.
    using Start = std::function<bool(quint64 ticket)>;

    explicit LineScheduler(QObject* parent = nullptr);

    // Whether bytes are still under way on the line (gathered, not yet
    // taken): the listening for a late reply goes on until they are taken.
    void setLineBusy(std::function<bool()> busy) { lineBusy_ = std::move(busy); }

    // The request's ticket: it is on the line at once when the line is free,
    // else it waits its turn. 0 when it was started at once and did not go out.
    quint64 submit(Origin origin, Start start);
    // The request on the line was judged: the line is free for the next.
    void answered();
    // Its time-out passed: listened to for listenMs, then free.
    void timedOut(int listenMs);
    // A late reply was taken while listening: the line is free at once.
    void lateReplyTaken();
    // The helpers' waiting requests are forgotten (the port closed; they ask
    // again when it opens). The user's go out in turn and say what they meet.
    void dropHelpers();
    // Everything forgotten, the line free (the window closes).
    void clear();

    State state() const { return state_; }
    bool isFree() const { return state_ == State::Free && !dispatching_; }
    // The ticket of the request on the line (Awaiting or Listening), else 0.
    quint64 onLine() const { return state_ == State::Free ? 0 : onLine_; }
    Origin onLineOrigin() const { return onLineOrigin_; }
    int waiting(Origin origin) const;

private:
    struct Waiting {
        quint64 ticket;
        Origin origin;
        Start start;
    };
    // Starts waiting requests, the user's first, until one is on the line.
    void dispatch();
    bool startNow(Waiting& request);

    State state_ = State::Free;
    quint64 onLine_ = 0;
    Origin onLineOrigin_ = Origin::User;
    quint64 lastTicket_ = 0;
    std::deque<Waiting> queue_;
    QTimer listen_;
    QElapsedTimer listening_;
    int listenMs_ = 0;
    std::function<bool()> lineBusy_;
    // A start can run an event loop (a message box): requests that come
    // meanwhile wait in the queue.
    bool dispatching_ = false;
};
