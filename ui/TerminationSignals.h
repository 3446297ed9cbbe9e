#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the program through its ordinary close path on SIGTERM, SIGINT and
// SIGHUP: every window is closed as by the user (the main window closes its
// port, which removes the port's lock file) and the event loop is left.
//
// The handler itself only writes the signal's number into a socket pair; the
// event loop reads it there and does the work, since next to nothing is safe
// inside a signal handler. A second such signal, while the first is being
// handled, ends the program at once the usual way.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (one instance at a time); the old ones come back
    // when it is destroyed.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the handlers could not be installed (then signals act as before).
    bool isActive() const { return notifier_ != nullptr; }

    // What a signal leads to: every window closed, then the event loop left.
    static void closeAllWindowsAndQuit();

signals:
    // On the event loop, before the windows are closed.
    void received(int signalNumber);

private:
    void onReadable();

    QSocketNotifier* notifier_ = nullptr;
};
