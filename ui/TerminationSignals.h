#pragma once

#include "SignalEvents.h"

#include <QObject>

// Ends the window program through its ordinary close path on SIGTERM, SIGINT
// and SIGHUP: every window is closed as by the user (the main window closes
// its port, which removes the port's lock file) and the event loop is left.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (one instance at a time); the old ones come back
    // when it is destroyed.
    explicit TerminationSignals(QObject* parent = nullptr);

    // False when the handlers could not be installed (then signals act as before).
    bool isActive() const { return signals_.isActive(); }

    // What a signal leads to: every window closed, then the event loop left.
    static void closeAllWindowsAndQuit();

signals:
    // On the event loop, before the windows are closed.
    void received(int signalNumber);

private:
    SignalEvents signals_;
};
