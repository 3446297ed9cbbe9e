#pragma once

#include "UiLanguage.h"

#include <QObject>

class MessageBoxService;
class QMenu;
class QPoint;
class QWidget;

// The "语言 / Language" entry of the main window's context menus: the languages the
// window speaks, each named in itself, the running one ticked. A choice is stored in the
// settings (Config/Language) and takes effect at the next start, which the user is told in
// both languages. The entry's own texts are the same in every language, so that it can be
// found by a user who cannot read the one running.
class LanguageMenu : public QObject {
    Q_OBJECT
public:
    static const QString kMenuText;

    // window gets a context menu of its own with the entry: a right-click on its free area,
    // a frame or a caption that has no menu of its own.
    LanguageMenu(QWidget* window, MessageBoxService& messages);

    // Adds the entry (a submenu) at the end of menu.
    void addTo(QMenu* menu);
    // Stores the choice for the next start and says so.
    void choose(UiLanguage language);

private:
    void showWindowMenu(const QPoint& pos);

    QWidget* window_;
    MessageBoxService& messages_;
};
