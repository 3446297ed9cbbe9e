#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP as a Qt signal on the event loop, so a program
// ends through its ordinary path (ports closed, locks and links removed).
//
// The handler itself only writes the signal's number into a socket pair; the
// event loop reads it there, since next to nothing is safe inside a signal
// handler. A second such signal, before the first was handled, ends the
// program at once the usual way.
class SignalEvents : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (one instance at a time); the old ones come back
    // when it is destroyed.
    explicit SignalEvents(QObject* parent = nullptr);
    ~SignalEvents() override;
    SignalEvents(const SignalEvents&) = delete;
    SignalEvents& operator=(const SignalEvents&) = delete;

    // False when the handlers could not be installed (then signals act as before).
    bool isActive() const { return notifier_ != nullptr; }

signals:
    void received(int signalNumber);

private:
    void onReadable();

    QSocketNotifier* notifier_ = nullptr;
};
