#pragma once

#include "TrendHistory.h"
#include "TrendSampler.h"

#include <QWidget>
#include <functional>
#include <memory>

class MessageBoxService;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TrendChart;
class TrendFeed;

// The trend window: the six channels read at an interval and drawn over time,
// with their latest, smallest, largest and mean value over what is shown.
// It reads while it is open and keeps what it read when it is closed.
class frmTrend : public QWidget {
    Q_OBJECT
public:
    // Asks where to save: (parent, caption, suggested file name, filter) -> path or "".
    using SaveFileChooser =
        std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

    // Spans of the "显示" list, in its order; 0 is everything read.
    static constexpr qint64 kSpansMsecs[] = {0, 60'000, 600'000, 3'600'000};

    frmTrend(std::unique_ptr<TrendFeed> feed, MessageBoxService& messages,
             QWidget* parent = nullptr);
    ~frmTrend() override;

    const TrendHistory& history() const { return history_; }
    TrendSampler& sampler() { return *sampler_; }
    TrendChart& chart() const { return *chart_; }
    void setSaveFileChooser(SaveFileChooser chooser) { chooseFile_ = std::move(chooser); }

    // The samples the chart and the table show now.
    TrendRange shownRange() const;
    // Replaces what was read and draws it (a benchmark fills a day at once).
    void loadHistory(const TrendHistory& samples);
    // Draws what is shown anew: points, axes and the statistics table.
    void redraw();
    // Writes what was read to a file the user names; false when not written.
    bool exportCsv();
    // Writes the chart's picture to a file the user names.
    bool exportPng();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void updateStats(TrendRange range);
    void updateStatus();
    void togglePause();
    void clearHistory();
    // [from, to] of the time axis for the chosen span.
    std::pair<qint64, qint64> shownSpan() const;
    bool writeFile(const QString& path, const std::function<bool(QIODevice&)>& write);

    std::unique_ptr<TrendFeed> feed_;
    MessageBoxService& messages_;
    TrendHistory history_;
    std::unique_ptr<TrendSampler> sampler_;
    SaveFileChooser chooseFile_;
    QString lastExport_;

    QDoubleSpinBox* interval_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* clear_ = nullptr;
    QComboBox* span_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
    QPushButton* exportPng_ = nullptr;
    TrendChart* chart_ = nullptr;
    QTableWidget* stats_ = nullptr;
    QLabel* status_ = nullptr;
};
