/*
 * Operates context menus and file dialogs from inside the test process. Both menu functions pop
 * the menu up, find the entry by object name and close the menu again. The file dialog is answered
 * by a polling timer, which has to be set up before the code that opens the dialog, since it then
 * ticks inside the dialog's own event loop.
 */
#include "WindowMenus.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// The signal runs a directly connected handler at once, so one that blocked in exec() would hold
// this call until its menu closed. Null when no menu shows within 5 seconds.
QMenu* PopUp(QWidget* widget) {
    emit widget->customContextMenuRequested(QPoint(5, 5));
    QMenu* menu = nullptr;
    QTest::qWaitFor(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        5000);
    return menu;
}

} // namespace

bool TriggerContextMenuEntry(QWidget* widget, const char* actionName) {
    QMenu* menu = PopUp(widget);
    if (!menu)
        return false;
    auto* action = menu->findChild<QAction*>(QLatin1String(actionName));
    if (!action) {
        menu->close();
        return false;
    }
    // Closed first, so that whatever the entry opens does not come up under a popup that still
    // holds the input.
    menu->close();
    action->trigger();
    return true;
}

bool ContextMenuHas(QWidget* widget, const char* actionName, bool* checked) {
    QMenu* menu = PopUp(widget);
    if (!menu)
        return false;
    auto* action = menu->findChild<QAction*>(QLatin1String(actionName));
    // Left untouched when the entry is missing.
    if (action && checked)
        *checked = action->isChecked();
    menu->close();
    return action != nullptr;
}

void AnswerNextFileDialog(const QString& path, int timeoutMs) {
    // Shared pointers, because the lambda goes on using both clocks after this function has
    // returned.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto shownFor = std::make_shared<QElapsedTimer>();
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, shownFor, path, timeoutMs] {
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(widget); d && d->isVisible())
                dialog = d;
        // Starts at the first tick that sees the dialog; until then the clock stays invalid.
        if (dialog && !shownFor->isValid())
            shownFor->start();
        // The dialog fills its name field while it reads the folder; the path
        // is typed once that is over, as a user would.
        if (dialog && shownFor->elapsed() > 300) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name)
                name->setText(path);
            // accept() is protected in QFileDialog but public in QDialog, and the virtual call
            // still reaches the override.
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as OK does
            timer->deleteLater();
            return;
        }
        // With a limit of 10000 ms, a dialog first seen at 9900 is rejected, as its 300 ms are not
        // over in time. Rejecting it frees a caller blocked in the dialog.
        if (clock->elapsed() > timeoutMs) {
            if (dialog)
                dialog->reject();
            timer->deleteLater();
        }
    });
    timer->start();
}
