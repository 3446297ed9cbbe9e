#pragma once

#include "SafeFile.h"
#include "TrendHistory.h"
#include "TrendRecordFile.h"
#include "TrendSampler.h"

#include <QSize>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ElidedLabel;
class MessageBoxService;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QImage;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TrendChart;
class TrendFeed;
class TrendStatsTable;
struct TrendMarkerReport;

// The trend window: the six channels read at an interval and drawn over time,
// with their latest, smallest, largest and mean value over what is shown. It
// reads while it is open and keeps what it read when it is closed. A window
// of a recorded run (showRecord) reads nothing: it shows the file.
//
// Keys: the arrows pan (left and right the time, up and down the values),
// + (=) and - zoom the time, with Shift the value axis; Home and End go to the
// start and the end; Backspace steps back through the zoom history; F follows
// the newest sample while zoomed; A and B set the markers (at the pointer, else
// the middle), Esc clears them. A click with Ctrl sets A, then B, then moves
// the nearer one.
class frmTrend : public QWidget {
    Q_OBJECT
public:
    // Asks where to save: (parent, caption, suggested file name, filter) -> path or "".
    using SaveFileChooser =
        std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
    // Asks which file to open: (parent, caption, filter) -> path or "".
    using OpenFileChooser = std::function<QString(QWidget*, const QString&, const QString&)>;

    // Spans of the "显示" list, in its order; 0 is everything read.
    static constexpr qint64 kSpansMsecs[] = {0, 60'000, 600'000, 3'600'000};
    // The least size that keeps every control and a readable plot: beside the
    // main window on a 1366 x 768 screen.
    static constexpr QSize kMinimumSize{380, 560};
    // The size it opens at where the screen has room.
    static constexpr QSize kOpeningSize{640, 620};

    frmTrend(std::unique_ptr<TrendFeed> feed, MessageBoxService& messages,
             QWidget* parent = nullptr);
    ~frmTrend() override;

    const TrendHistory& history() const { return history_; }
    TrendSampler& sampler() { return *sampler_; }
    // The chart of all six channels.
    TrendChart& chart() const { return *chart_; }
    // The split view's chart of one channel.
    TrendChart& channelChart(int channel) const { return *split_[static_cast<size_t>(channel)]; }
    TrendStatsTable& table() const { return *stats_; }
    bool isSplit() const;
    void setSplit(bool split);
    void setSaveFileChooser(SaveFileChooser chooser);
    void setOpenFileChooser(OpenFileChooser chooser) { chooseOpenFile_ = std::move(chooser); }

    // The samples the chart and the table show now.
    TrendRange shownRange() const;
    // [from, to] of the time axis: the zoomed view, else the chosen span.
    std::pair<qint64, qint64> shownSpan() const;
    bool isZoomed() const { return zoomed_; }
    // Zooms the time axis of every chart to [from, to] (a step of the zoom history).
    void setTimeView(qint64 fromMsecs, qint64 toMsecs);
    // Back to the chosen span, every temperature axis fitted again.
    void showFullView();
    // The time view about its middle (factor < 1: in), or moved by a share of its width.
    void zoomTimeBy(double factor);
    void panTimeBy(double shareOfSpan);
    // The view of the same width at the first or the newest sample.
    void goToStart();
    void goToEnd();
    // Back to the view before the last zoom or pan; false when there is none.
    bool stepBack();
    // While zoomed, the view keeps the newest sample at its right edge.
    void setFollowLive(bool follow);
    bool isFollowingLive() const { return follow_; }

    // A marker (0: A, 1: B) on the tick nearest the time; nothing without ticks.
    void setMarker(int which, qint64 msecs);
    void clearMarkers();
    std::optional<qint64> marker(int which) const { return markers_[size_t(which)]; }

    // Typed limits of a chart's value axis (-1: the chart of all six, else the
    // split view's chart of that channel); none: "自动".
    void setValueLimits(int chart, std::optional<std::pair<double, double>> limits);
    // A channel's limit lines (NaN: none).
    void setLimitLines(int channel, double low, double high);
    // Opens the dialog of the value axes and limit lines (not modal).
    QWidget* editAxes();

    // Replaces what was read and draws it (a benchmark fills a day at once).
    void loadHistory(const TrendHistory& samples);
    // Shows a recorded run for review: no reading, the title naming the file.
    void showRecord(TrendRecord record);
    bool isReview() const { return review_; }
    // "打开...": a recorded run the user names, in a review window of its own
    // (deleted when closed); null when none was opened.
    frmTrend* openRecordFile();
    // Draws what is shown anew: points, axes and the statistics table.
    void redraw();
    // Writes what was read to a file the user names; false when not written.
    bool exportCsv();
    // Writes the picture of what is shown to a file the user names: a header
    // (time range, interval, time zone, port, station, module ID, hidden
    // channels), the chart(s) and the table.
    bool exportPng();
    // The picture exportPng writes, and the lines of its header.
    QImage picture() const;
    QStringList pictureHeader() const;
    // Starts appending each row to a CSV file the user names, or stops it.
    bool toggleRecording();
    bool isRecording() const { return recording_.isOpen(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TimeView {
        bool zoomed = false;
        qint64 from = 0;
        qint64 to = 0;
    };

    void buildControls();
    QLayout* buildReadingRow();
    QLayout* buildViewRow();
    QLayout* buildFileRow();
    QWidget* buildSplitPanel();
    void connectChart(TrendChart* chart);
    void updateStats(TrendRange range);
    void updateStatus();
    QString statusText() const;
    void togglePause();
    void clearHistory();
    void onSampleAdded();
    void recordLatest();
    void applyTimeView(const TimeView& view);
    void pushTimeView();
    void followNewest();
    void onMarkerClicked(qint64 msecs);
    void updateMarkers();
    void updateSplitLegend();
    void showStation(int index);
    bool valueKey(QKeyEvent* event);
    bool timeKey(QKeyEvent* event);
    TrendChart* focusedChart() const;
    void showWriteFailure(const QString& path, const QString& reason);
    bool writeFile(const QString& path, const std::function<FileResult(FileReplacer&)>& write);

    std::unique_ptr<TrendFeed> feed_;
    MessageBoxService& messages_;
    TrendHistory history_;
    std::unique_ptr<TrendSampler> sampler_;
    SaveFileChooser chooseFile_;
    SaveFileChooser chooseAppendFile_;
    OpenFileChooser chooseOpenFile_;
    QString lastExport_;
    AppendingFile recording_;
    int recordedRows_ = 0;
    bool zoomed_ = false;
    qint64 zoomFrom_ = 0;
    qint64 zoomTo_ = 0;
    std::vector<TimeView> zoomHistory_;
    bool follow_ = false;
    std::array<std::optional<qint64>, 2> markers_;
    std::array<std::pair<double, double>, kTrendChannels> limitLines_;
    bool review_ = false;
    TrendRecord recorded_;

    QLabel* intervalLabel_ = nullptr;
    QDoubleSpinBox* interval_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* open_ = nullptr;
    QComboBox* span_ = nullptr;
    QCheckBox* splitView_ = nullptr;
    QPushButton* axes_ = nullptr;
    QComboBox* station_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
    QPushButton* exportPng_ = nullptr;
    QPushButton* record_ = nullptr;
    QStackedWidget* views_ = nullptr;
    int viewsMinimum_ = 0;
    TrendChart* chart_ = nullptr;
    QWidget* splitPanel_ = nullptr;
    std::array<TrendChart*, kTrendChannels> split_{};
    std::array<QToolButton*, kTrendChannels> splitLegend_{};
    TrendStatsTable* stats_ = nullptr;
    ElidedLabel* status_ = nullptr;
};
