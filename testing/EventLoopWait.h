#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// Runs the event loop until the condition holds or timeoutMs have passed;
// false on the time-out. Sleeps until something happens, so a driver that
// waits for a window (whose poll wakes it) costs no processor meanwhile.
template <typename Condition> bool WaitForCondition(Condition condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
