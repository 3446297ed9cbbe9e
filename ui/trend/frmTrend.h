#pragma once

#include "SafeFile.h"
#include "TrendHistory.h"
#include "TrendSampler.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class ElidedLabel;
class MessageBoxService;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QImage;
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
    // The chart of all six channels.
    TrendChart& chart() const { return *chart_; }
    // The split view's chart of one channel.
    TrendChart& channelChart(int channel) const { return *split_[static_cast<size_t>(channel)]; }
    bool isSplit() const;
    void setSplit(bool split);
    void setSaveFileChooser(SaveFileChooser chooser) { chooseFile_ = std::move(chooser); }

    // The samples the chart and the table show now.
    TrendRange shownRange() const;
    // [from, to] of the time axis: the zoomed view, else the chosen span.
    std::pair<qint64, qint64> shownSpan() const;
    bool isZoomed() const { return zoomed_; }
    // Zooms the time axis of every chart to [from, to].
    void setTimeView(qint64 fromMsecs, qint64 toMsecs);
    // Back to the chosen span, every temperature axis fitted again.
    void showFullView();
    // Replaces what was read and draws it (a benchmark fills a day at once).
    void loadHistory(const TrendHistory& samples);
    // Draws what is shown anew: points, axes and the statistics table.
    void redraw();
    // Writes what was read to a file the user names; false when not written.
    bool exportCsv();
    // Writes the picture of what is shown to a file the user names: a header
    // (time range, port, station, module ID), the chart(s) and the table.
    bool exportPng();
    // The picture exportPng writes.
    QImage picture() const;
    // Starts appending each row to a CSV file the user names, or stops it.
    bool toggleRecording();
    bool isRecording() const { return recording_.isOpen(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void updateStats(TrendRange range);
    void updateStatus();
    void togglePause();
    void clearHistory();
    void onSampleAdded();
    void connectChart(TrendChart* chart);
    void showWriteFailure(const QString& path, const QString& reason);
    bool writeFile(const QString& path, const std::function<FileResult(FileReplacer&)>& write);

    std::unique_ptr<TrendFeed> feed_;
    MessageBoxService& messages_;
    TrendHistory history_;
    std::unique_ptr<TrendSampler> sampler_;
    SaveFileChooser chooseFile_;
    QString lastExport_;
    AppendingFile recording_;
    int recordedRows_ = 0;
    bool zoomed_ = false;
    qint64 zoomFrom_ = 0;
    qint64 zoomTo_ = 0;

    QDoubleSpinBox* interval_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* clear_ = nullptr;
    QComboBox* span_ = nullptr;
    QCheckBox* splitView_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
    QPushButton* exportPng_ = nullptr;
    QPushButton* record_ = nullptr;
    TrendChart* chart_ = nullptr;
    QWidget* splitPanel_ = nullptr;
    std::array<TrendChart*, kTrendChannels> split_{};
    QTableWidget* stats_ = nullptr;
    ElidedLabel* status_ = nullptr;
};
