/*
 * Keeps one statistics window per launcher: the shortcut and other callers reach showStatistics(),
 * which builds the window when the guarded pointer is null and otherwise brings the existing one
 * forward.
 */
#include "StatisticsLauncher.h"

#include "frmStatistics.h"

#include <QShortcut>
#include <QWidget>

StatisticsLauncher::StatisticsLauncher(QWidget& mainWindow, LineCounters& counters)
    : mainWindow_(mainWindow), counters_(counters) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), &mainWindow_);
    shortcut->setObjectName(QStringLiteral("shortcutStatistics"));
    connect(shortcut, &QShortcut::activated, this, &StatisticsLauncher::showStatistics);
}

StatisticsLauncher::~StatisticsLauncher() {
    // The window has no parent to delete it, and it uses the counters by reference.
    closeStatistics();
}

void StatisticsLauncher::showStatistics() {
    if (!window_) {
        window_ = new frmStatistics(counters_);
        // Closing deletes the window and QPointer turns null, so the next opening builds a fresh
        // one.
        window_->setAttribute(Qt::WA_DeleteOnClose);
        const QRect main = mainWindow_.frameGeometry();
        window_->move(main.left() + 40, main.top() + 40);
    }
    window_->show();
    window_->refresh();
    window_->raise();
    window_->activateWindow();
}

void StatisticsLauncher::closeStatistics() {
    delete window_.data();
}

frmStatistics* StatisticsLauncher::statisticsWindow() const {
    return window_.data();
}
