#pragma once

#include "frmMainControls.h"

#include <QObject>
#include <QPointer>

class QPoint;
class frmLine;
class frmMain;

// Opens the main window's one line view "总线": Ctrl+L on the main window, and
// "总线..." in the context menus of the "地址" frame and of its field (after
// the field's own entries). Created on first use, raised when open already.
class LineViewLauncher : public QObject {
    Q_OBJECT
public:
    static const QString kMenuText;

    LineViewLauncher(frmMain& window, const frmMainControls& controls);
    ~LineViewLauncher() override;

    void showLineView();
    // Closes and deletes the line view (the main window unloads).
    void closeLineView();
    // Null until the first opening.
    frmLine* lineView() const;

private:
    void showFrameMenu(const QPoint& pos);
    void showFieldMenu(const QPoint& pos);

    frmMain& window_;
    const frmMainControls controls_;
    QPointer<frmLine> view_;
};
