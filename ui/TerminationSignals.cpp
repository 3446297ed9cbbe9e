#include "TerminationSignals.h"

#include <QApplication>

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    connect(&signals_, &SignalEvents::received, this, [this](int signalNumber) {
        emit received(signalNumber);
        closeAllWindowsAndQuit();
    });
}

void TerminationSignals::closeAllWindowsAndQuit() {
    // Each window closes as by its close button: the main window closes its port.
    QApplication::closeAllWindows();
    // Also leaves a message box's loop, and a start that has no window yet.
    QCoreApplication::quit();
}
