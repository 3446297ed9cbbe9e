#pragma once

#include <QTimer>
#include <QWidget>

class LineCounters;
class QLabel;
class QTableWidget;

// "通信统计": the line's record, for the whole line and per station address,
// updated live while it is open. "清零" starts the record anew, "复制" puts it
// on the clipboard as text.
class frmStatistics : public QWidget {
    Q_OBJECT
public:
    explicit frmStatistics(LineCounters& counters, QWidget* parent = nullptr);

    // Shows the counters as they are now (the live update waits a moment to
    // take many replies at once).
    void refresh();
    void copyToClipboard();

private:
    void scheduleRefresh();

    LineCounters& counters_;
    QLabel* since_ = nullptr;
    QTableWidget* table_ = nullptr;
    QTimer refreshTimer_;
};
