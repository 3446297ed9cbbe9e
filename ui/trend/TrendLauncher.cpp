#include "TrendLauncher.h"

#include "MainWindowFeed.h"
#include "frmMain.h"
#include "frmTrend.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <algorithm>

const QString TrendLauncher::kMenuText = QStringLiteral("趋势图...");

TrendLauncher::TrendLauncher(frmMain& window, const frmMainControls& controls,
                             MessageBoxService& messages)
    : window_(window), controls_(controls), messages_(messages) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), &window_);
    shortcut->setObjectName(QStringLiteral("shortcutTrend"));
    connect(shortcut, &QShortcut::activated, this, &TrendLauncher::showTrend);

    // Right-clicks on the frame's buttons and check box reach the frame too.
    controls_.Frame20->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(controls_.Frame20, &QWidget::customContextMenuRequested, this,
            &TrendLauncher::showFrameMenu);
    for (QLineEdit* field : controls_.channelFields()) {
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(field, &QWidget::customContextMenuRequested, this,
                [this, field](const QPoint& pos) { showFieldMenu(field, pos); });
    }
}

TrendLauncher::~TrendLauncher() {
    closeTrend();
}

void TrendLauncher::showTrend() {
    const bool created = !trend_;
    if (created)
        trend_ = new frmTrend(std::make_unique<MainWindowFeed>(window_, controls_), messages_);
    if (created || !trend_->isVisible())
        placeBesideMainWindow();
    trend_->show();
    trend_->raise();
    trend_->activateWindow();
}

frmTrend* TrendLauncher::trendWindow() const {
    return trend_.data();
}

void TrendLauncher::closeTrend() {
    if (trend_) {
        trend_->close();
        delete trend_.data();
    }
}

void TrendLauncher::showFrameMenu(const QPoint& pos) {
    // Deleted once closed; popup() does not wait for the user.
    auto* menu = new QMenu(controls_.Frame20);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(kMenuText, this, &TrendLauncher::showTrend);
    menu->popup(controls_.Frame20->mapToGlobal(pos));
}

void TrendLauncher::showFieldMenu(QWidget* field, const QPoint& pos) {
    auto* edit = static_cast<QLineEdit*>(field);
    // The field's own entries (undo, copy, paste, ...) stay, the trend below them.
    QMenu* menu = edit->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(kMenuText, this, &TrendLauncher::showTrend);
    menu->popup(edit->mapToGlobal(pos));
}

void TrendLauncher::placeBesideMainWindow() {
    const QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    const QRect main = window_.frameGeometry();
    QRect area(QPoint(main.right() + 8, main.top()), trend_->frameGeometry().size());
    if (screen) {
        const QRect available = screen->availableGeometry();
        // To the right when it fits, else to the left, else over the main window's edge.
        if (area.right() > available.right())
            area.moveRight(main.left() - 8);
        if (area.left() < available.left())
            area.moveLeft(std::max(available.left(), available.right() - area.width()));
        area.moveTop(std::clamp(area.top(), available.top(),
                                std::max(available.top(), available.bottom() - area.height())));
    }
    trend_->move(area.topLeft());
}
