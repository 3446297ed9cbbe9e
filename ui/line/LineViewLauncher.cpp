/*
 * Gives the main window three ways to open its line view, a shortcut and two context menus, all
 * ending in showLineView(). The view is built on first use and kept when the user closes it; view_
 * is a QPointer, so it turns null once the view is deleted and the next opening builds a new one.
 */
#include "LineViewLauncher.h"

#include "MainWindowLineFeed.h"
#include "UiTranslations.h"
#include "frmLine.h"
#include "frmMain.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>

const QString LineViewLauncher::kMenuText =
    QString::fromUtf8(QT_TRANSLATE_NOOP("LineViewLauncher", "总线..."));

LineViewLauncher::LineViewLauncher(frmMain& window, const frmMainControls& controls)
    : window_(window), controls_(controls) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &window_);
    shortcut->setObjectName(QStringLiteral("shortcutLineView"));
    connect(shortcut, &QShortcut::activated, this, &LineViewLauncher::showLineView);

    controls_.Frame15->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(controls_.Frame15, &QWidget::customContextMenuRequested, this,
            &LineViewLauncher::showFrameMenu);
    controls_.Slaveaddr->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(controls_.Slaveaddr, &QWidget::customContextMenuRequested, this,
            &LineViewLauncher::showFieldMenu);
}

LineViewLauncher::~LineViewLauncher() {
    // The view is given no parent, so nothing else deletes it here, and its feed refers to the
    // main window, which must outlive it.
    closeLineView();
}

void LineViewLauncher::showLineView() {
    if (!view_) {
        view_ = new frmLine(std::make_unique<MainWindowLineFeed>(window_, controls_));
        const QRect main = window_.frameGeometry();
        // Placed only when built: a main window at (100, 80) puts it at (160, 140). Later openings
        // leave it where the user moved it.
        view_->move(main.left() + 60, main.top() + 60);
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
}

void LineViewLauncher::closeLineView() {
    if (view_) {
        // Closing first runs the view's closeEvent, which stops the sweep; the delete then clears
        // view_.
        view_->close();
        delete view_.data();
    }
}

frmLine* LineViewLauncher::lineView() const {
    return view_.data();
}

void LineViewLauncher::showFrameMenu(const QPoint& pos) {
    auto* menu = new QMenu(controls_.Frame15);
    // popup() returns at once, so the menu must delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(Translated("LineViewLauncher", kMenuText), this,
                    &LineViewLauncher::showLineView)
        ->setObjectName(QStringLiteral("actionLineView"));
    menu->popup(controls_.Frame15->mapToGlobal(pos));
}

void LineViewLauncher::showFieldMenu(const QPoint& pos) {
    // The caller owns the menu this returns, hence the delete on close here too.
    QMenu* menu = controls_.Slaveaddr->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(Translated("LineViewLauncher", kMenuText), this,
                    &LineViewLauncher::showLineView)
        ->setObjectName(QStringLiteral("actionLineView"));
    menu->popup(controls_.Slaveaddr->mapToGlobal(pos));
}
