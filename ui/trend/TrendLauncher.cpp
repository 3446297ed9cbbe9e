#include "TrendLauncher.h"

#include "MainWindowFeed.h"
#include "MonitorBox.h"
#include "TrendPlacement.h"
#include "UiTranslations.h"
#include "frmMain.h"
#include "frmTrend.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>

const QString TrendLauncher::kMenuText =
    QString::fromUtf8(QT_TRANSLATE_NOOP("TrendLauncher", "趋势图..."));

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
    menu->addAction(Translated("TrendLauncher", kMenuText), this, &TrendLauncher::showTrend);
    menu->popup(controls_.Frame20->mapToGlobal(pos));
}

void TrendLauncher::showFieldMenu(QWidget* field, const QPoint& pos) {
    auto* edit = static_cast<QLineEdit*>(field);
    // The field's own entries (undo, copy, paste, ...) stay, the trend below them.
    QMenu* menu = edit->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(Translated("TrendLauncher", kMenuText), this, &TrendLauncher::showTrend);
    menu->popup(edit->mapToGlobal(pos));
}

QVector<QRect> TrendLauncher::mainWindowFields() const {
    // The frames of the main window (every field is in one) and the monitor.
    QVector<QRect> fields;
    for (QGroupBox* box : window_.findChildren<QGroupBox*>()) {
        if (box->isVisible() && !qobject_cast<QGroupBox*>(box->parentWidget()))
            fields << QRect(box->mapToGlobal(QPoint(0, 0)), box->size());
    }
    for (QWidget* w : {static_cast<QWidget*>(controls_.txtMonitor),
                       static_cast<QWidget*>(controls_.Command23)}) {
        if (w && w->isVisible())
            fields << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    return fields;
}

void TrendLauncher::placeBesideMainWindow() {
    const QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before its first showing the trend has no frame yet: the main window's
    // frame stands in for it.
    const QRect mainFrame = window_.frameGeometry();
    const QMargins frame(window_.geometry().left() - mainFrame.left(),
                         window_.geometry().top() - mainFrame.top(),
                         mainFrame.right() - window_.geometry().right(),
                         mainFrame.bottom() - window_.geometry().bottom());
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect placed = TrendPlacement(screen->availableGeometry(), mainFrame, mainWindowFields(),
                                        trend_->size() + extra, trend_->minimumSize() + extra);
    trend_->resize(placed.size() - extra);
    trend_->move(placed.topLeft());
}
