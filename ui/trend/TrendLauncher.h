#pragma once

#include "frmMainControls.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVector>

class MessageBoxService;
class QPoint;
class QWidget;
class frmMain;
class frmTrend;

// Opens the main window's one trend window: Ctrl+T on the main window, and
// "趋势图..." in the context menus of the 实时温度 frame and of the six
// temperature fields (after the fields' own edit entries). The trend window
// is created on first use and raised when it is open already.
class TrendLauncher : public QObject {
    Q_OBJECT
public:
    static const QString kMenuText;

    TrendLauncher(frmMain& window, const frmMainControls& controls, MessageBoxService& messages);
    ~TrendLauncher() override;

    void showTrend();
    // Closes and deletes the trend window (the main window unloads).
    void closeTrend();
    // Null until the first opening.
    frmTrend* trendWindow() const;

private:
    void showFrameMenu(const QPoint& pos);
    void showFieldMenu(QWidget* field, const QPoint& pos);
    void placeBesideMainWindow();
    // The main window's frames and monitor on the screen: never covered where avoidable.
    QVector<QRect> mainWindowFields() const;

    frmMain& window_;
    const frmMainControls controls_;
    MessageBoxService& messages_;
    QPointer<frmTrend> trend_;
};
