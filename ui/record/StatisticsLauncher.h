#pragma once

#include <QObject>
#include <QPointer>

class LineCounters;
class QWidget;
class frmStatistics;

// Opens the main window's one "通信统计" window: Ctrl+I on the main window and
// the monitor's context menu. Created on first use, raised when open already.
class StatisticsLauncher : public QObject {
    Q_OBJECT
public:
    StatisticsLauncher(QWidget& mainWindow, LineCounters& counters);
    ~StatisticsLauncher() override;

    void showStatistics();
    void closeStatistics();
    // Null until the first opening.
    frmStatistics* statisticsWindow() const;

private:
    QWidget& mainWindow_;
    LineCounters& counters_;
    QPointer<frmStatistics> window_;
};
