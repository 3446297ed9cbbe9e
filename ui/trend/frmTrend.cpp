/*
 * Shows sampled readings as charts over time, with a statistics table and a status line below. In
 * live use the sampler signals a new sample, which is recorded to a file if that is on, then
 * drawn; in review a loaded record replaces the history and the sampler stays stopped. Both views,
 * one chart of all channels and a stack of one-channel charts, draw the same history over the span
 * shownSpan() gives: the zoomed range, or else one worked out from the chosen span and the newest
 * sample. User actions change this shared state first and call redraw() and updateStatus() after
 * it, since nothing else refreshes the window.
 */
#include "frmTrend.h"

#include "ElidedLabel.h"
#include "MessageBoxService.h"
#include "ReplyDecoder.h"
#include "SongFont.h"
#include "TrendAxisDialog.h"
#include "TrendChart.h"
#include "TrendCsv.h"
#include "TrendFeed.h"
#include "TrendMarkers.h"
#include "TrendReview.h"
#include "TrendStatsTable.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// A key's pan moves a tenth of the view; a zoom step is a wheel notch.
constexpr double kKeyPanShare = 0.1;
// Zooming in multiplies the span by this and zooming out divides by it, so the two undo each
// other: 60 s becomes 48 s, and 48 / 0.8 is 60 s again.
constexpr double kKeyZoomStep = 0.8;
// The floor for zooming by key: a view of 2400 ms would shrink to 1920 ms and is held at 2000.
constexpr qint64 kMinTimeSpanMsecs = 2000;

// Functions, not constants: the texts are translated when the window is built.
QString Title() {
    return QCoreApplication::translate("frmTrend", "趋势图");
}
QString CsvFilter() {
    return QCoreApplication::translate("frmTrend", "CSV 文件 (*.csv);;所有文件 (*)");
}

QString DefaultChooser(QWidget* parent, const QString& caption, const QString& suggested,
                       const QString& filter) {
    // The dialog asks before it overwrites a file that exists.
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

QString AppendChooser(QWidget* parent, const QString& caption, const QString& suggested,
                      const QString& filter) {
    // The record appends to a file that exists: nothing is replaced, nothing to ask.
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString OpenChooser(QWidget* parent, const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

// Stem "trend" and suffix "csv" give "trend-", the local date and time, then ".csv". The largest
// unit comes first, so names sort by age; two calls within one second give the same name.
QString SuggestedName(const QString& stem, const QString& suffix) {
    return QStringLiteral("%1-%2.%3")
        .arg(stem, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")),
             suffix);
}

// Local time without its zone; pictureHeader adds the offset where the text leaves the machine.
QString ShownTime(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QPushButton* Button(QWidget* parent, const QString& text, const char* name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // The keys are the window's: a button keeps no focus from them.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

frmTrend::frmTrend(std::unique_ptr<TrendFeed> feed, MessageBoxService& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(std::move(feed)), messages_(messages),
      chooseFile_(&DefaultChooser), chooseAppendFile_(&AppendChooser),
      chooseOpenFile_(&OpenChooser) {
    setObjectName(QStringLiteral("frmTrend"));
    setWindowTitle(Title());
    setFont(SongFont(10.5));
    // The window itself can take the focus by click or Tab, which it needs for the keys in
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    limitLines_.fill({NaN, NaN});
    // Made before the controls and the connects: the interval box's handler, statusText() and the
    // two connects below all use it.
    sampler_ = std::make_unique<TrendSampler>(*feed_, history_);
    buildControls();
    connect(sampler_.get(), &TrendSampler::sampleAdded, this, &frmTrend::onSampleAdded);
    connect(sampler_.get(), &TrendSampler::stateChanged, this, &frmTrend::updateStatus);
    // chart_ alone holds which channels are shown. A change made in either legend arrives here and
    // is copied to the split view's buttons.
    connect(chart_, &TrendChart::channelShownChanged, this, [this] {
        updateSplitLegend();
        if (isSplit())
            redraw(); // the split view shows the channels the legend shows
        updateStatus();
    });
    setMinimumSize(kMinimumSize);
    resize(kOpeningSize);
    redraw();
    updateStatus();
}

// This body runs before members and child widgets are destroyed, so a state change signalled by
// stop() still finds the status line that updateStatus() writes to.
frmTrend::~frmTrend() {
    sampler_->stop();
}

// One chooser serves both exporting and recording. The copy has to come first, because the second
// line moves from the argument.
void frmTrend::setSaveFileChooser(SaveFileChooser chooser) {
    chooseFile_ = chooser;
    chooseAppendFile_ = std::move(chooser);
}

// The same wiring for the chart of all channels and the six single ones. The charts ask for a new
// time view by signal and the window decides, so a drag in one chart moves them all.
void frmTrend::connectChart(TrendChart* chart) {
    connect(chart, &TrendChart::plotResized, this, &frmTrend::redraw);
    connect(chart, &TrendChart::timeViewRequested, this, [this](qint64 from, qint64 to) {
        follow_ = false; // the user moved the view
        setTimeView(from, to);
    });
    connect(chart, &TrendChart::fullViewRequested, this, &frmTrend::showFullView);
    connect(chart, &TrendChart::markerRequested, this, &frmTrend::onMarkerClicked);
}

// Appends the newest sample and counts it only if the write succeeded. On failure the recording is
// closed and the button goes back to its starting text, as after a normal stop. The path is read
// before close(), and lastExport_ is set before showWriteFailure(), which refreshes the status
// line from it.
void frmTrend::recordLatest() {
    const FileResult written = recording_.append(TrendCsvRow(history_.latest()));
    if (written.ok) {
        ++recordedRows_;
        return;
    }
    const QString path = recording_.path();
    recording_.close();
    record_->setText(QCoreApplication::translate("frmTrend", "记录到文件..."));
    lastExport_ = QCoreApplication::translate("frmTrend", "记录中断, 已记录 %1 行: %2")
                      .arg(recordedRows_)
                      .arg(path);
    showWriteFailure(path, written.reason);
}

// The order matters: the row is recorded whatever the view shows, and a followed zoom is moved
// before redraw() reads it. An unzoomed view needs no moving, since shownSpan() already ends it at
// the newest sample. The status comes last, to pick up the new row count or a broken recording.
void frmTrend::onSampleAdded() {
    if (isRecording())
        recordLatest();
    if (follow_ && zoomed_)
        followNewest();
    if (isVisible()) // a hidden window is drawn when it shows again
        redraw();
    updateStatus();
}

QLayout* frmTrend::buildReadingRow() {
    auto* row = new QHBoxLayout;
    intervalLabel_ = new QLabel(QCoreApplication::translate("frmTrend", "间隔(秒):"), this);
    interval_ = new QDoubleSpinBox(this);
    interval_->setObjectName(QStringLiteral("spinInterval"));
    interval_->setRange(TrendSampler::kMinIntervalMs / 1000.0,
                        TrendSampler::kMaxIntervalMs / 1000.0);
    interval_->setDecimals(1);
    interval_->setSingleStep(0.5);
    // Set before the connect below, so the opening value is not passed to the sampler as a change.
    interval_->setValue(TrendSampler::kDefaultIntervalMs / 1000.0);
    interval_->setToolTip(QCoreApplication::translate("frmTrend", "0.5~60秒"));
    intervalLabel_->setBuddy(interval_);
    connect(interval_, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
        // The cast cuts off the fraction, so a product a hair under 1100 would become 1099; adding
        // 0.5 first gives 1100.
        sampler_->setIntervalMs(static_cast<int>(seconds * 1000 + 0.5));
        updateStatus();
    });
    pause_ = Button(this, QCoreApplication::translate("frmTrend", "暂停"), "cmdPause");
    connect(pause_, &QPushButton::clicked, this, &frmTrend::togglePause);
    clear_ = Button(this, QCoreApplication::translate("frmTrend", "清除"), "cmdClear");
    connect(clear_, &QPushButton::clicked, this, &frmTrend::clearHistory);
    // Made here but placed by buildFileRow(), so this row has to be built first.
    open_ = Button(this, QCoreApplication::translate("frmTrend", "打开..."), "cmdOpen");
    open_->setToolTip(QCoreApplication::translate(
        "frmTrend", "打开记录的 CSV 文件 (趋势图的记录或导出, watch --output)"));
    connect(open_, &QPushButton::clicked, this, &frmTrend::openRecordFile);
    row->addWidget(intervalLabel_);
    row->addWidget(interval_);
    row->addWidget(pause_);
    row->addWidget(clear_);
    row->addStretch(1);
    return row;
}

QLayout* frmTrend::buildViewRow() {
    auto* row = new QHBoxLayout;
    auto* spanLabel = new QLabel(QCoreApplication::translate("frmTrend", "显示:"), this);
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("comboSpan"));
    // shownSpan() uses the index of the chosen item to look up kSpansMsecs, so the items and that
    // table must keep the same order.
    span_->addItems({QCoreApplication::translate("frmTrend", "全部"),
                     QCoreApplication::translate("frmTrend", "最近1分钟"),
                     QCoreApplication::translate("frmTrend", "最近10分钟"),
                     QCoreApplication::translate("frmTrend", "最近1小时")});
    spanLabel->setBuddy(span_);
    // Connected only once the items are in: adding the first one makes it current, and the handler
    // would run into redraw(), which asks splitView_ before it has been created.
    connect(span_, &QComboBox::currentIndexChanged, this, [this] {
        zoomHistory_.clear(); // a new span: the steps of the old one are off
        showFullView();
    });
    splitView_ = new QCheckBox(QCoreApplication::translate("frmTrend", "分开显示"), this);
    splitView_->setObjectName(QStringLiteral("checkSplit"));
    connect(splitView_, &QCheckBox::toggled, this, &frmTrend::setSplit);
    axes_ = Button(this, QCoreApplication::translate("frmTrend", "纵轴..."), "cmdAxes");
    axes_->setToolTip(QCoreApplication::translate("frmTrend", "纵轴范围 (自动或输入) 与限值线"));
    connect(axes_, &QPushButton::clicked, this, &frmTrend::editAxes);
    // Filled by showRecord() and visible only for a record with more than one station. Its index
    // is also the index into recorded_.histories.
    station_ = new QComboBox(this);
    station_->setObjectName(QStringLiteral("comboStation"));
    station_->setToolTip(QCoreApplication::translate("frmTrend", "站号"));
    station_->hide();
    connect(station_, &QComboBox::currentIndexChanged, this, &frmTrend::showStation);
    row->addWidget(spanLabel);
    row->addWidget(span_);
    row->addWidget(splitView_);
    row->addWidget(station_);
    row->addStretch(1);
    row->addWidget(axes_);
    return row;
}

QLayout* frmTrend::buildFileRow() {
    auto* row = new QHBoxLayout;
    exportCsv_ =
        Button(this, QCoreApplication::translate("frmTrend", "导出CSV..."), "cmdExportCsv");
    connect(exportCsv_, &QPushButton::clicked, this, &frmTrend::exportCsv);
    exportPng_ =
        Button(this, QCoreApplication::translate("frmTrend", "导出图片..."), "cmdExportPng");
    connect(exportPng_, &QPushButton::clicked, this, &frmTrend::exportPng);
    record_ = Button(this, QCoreApplication::translate("frmTrend", "记录到文件..."), "cmdRecord");
    record_->setToolTip(
        QCoreApplication::translate("frmTrend", "每次读取追加一行; 已有的文件接着写, 不会替换"));
    connect(record_, &QPushButton::clicked, this, &frmTrend::toggleRecording);
    // Wide enough for either of its texts: nothing moves when it changes.
    record_->setText(QCoreApplication::translate("frmTrend", "停止记录"));
    const int stopWidth = record_->sizeHint().width();
    record_->setText(QCoreApplication::translate("frmTrend", "记录到文件..."));
    record_->setMinimumWidth(std::max(stopWidth, record_->sizeHint().width()));
    // Created in buildReadingRow(), which must have run by now.
    row->addWidget(open_);
    row->addStretch(1);
    row->addWidget(exportCsv_);
    row->addWidget(exportPng_);
    row->addWidget(record_);
    return row;
}

// Needs chart_ to exist already, because updateSplitLegend() at the end reads the shown channels
// from it.
QWidget* frmTrend::buildSplitPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panelSplit"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The split view's legend: a channel hidden here or in the chart of all
    // six comes back from either.
    auto* legend = new QHBoxLayout;
    legend->setSpacing(2);
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        auto* button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("buttonShowCH%1").arg(ch + 1));
        button->setText(QStringLiteral("CH%1").arg(ch + 1));
        button->setCheckable(true);
        button->setChecked(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(SongFont(9));
        // The button only passes the wish on. chart_ reports the change through
        // channelShownChanged, and updateSplitLegend() then sets the buttons from it.
        connect(button, &QToolButton::toggled, this,
                [this, ch](bool shown) { chart_->setChannelShown(ch, shown); });
        legend->addWidget(button);
        splitLegend_[size_t(ch)] = button;
    }
    legend->addStretch(1);
    layout->addLayout(legend);
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        // The second argument is the bit of the chart's channel: index 2, named CH3, gives 1u << 2
        // = 4.
        auto* one = new TrendChart(panel, 1u << ch);
        one->setObjectName(QStringLiteral("chartTrendCH%1").arg(ch + 1));
        one->setMinimumHeight(45);
        one->setCompact(false);
        connectChart(one);
        layout->addWidget(one, 1);
        split_[static_cast<size_t>(ch)] = one;
    }
    // Runs after the loop above, since it takes a tooltip from each chart in split_.
    updateSplitLegend();
    return panel;
}

// The charts, the table and the status line come before the rows of controls, whose handlers reach
// all of them through redraw() and updateStatus().
void frmTrend::buildControls() {
    chart_ = new TrendChart(this);
    chart_->setMinimumHeight(220);
    connectChart(chart_);
    splitPanel_ = buildSplitPanel();
    // One stack for both views: its size is the larger of the two, so turning
    // the split view on or off never changes the window's.
    views_ = new QStackedWidget(this);
    views_->addWidget(chart_);
    views_->addWidget(splitPanel_);

    stats_ = new TrendStatsTable(this);
    // Elided: the window's width never follows the status text.
    status_ = new ElidedLabel(this);
    status_->setObjectName(QStringLiteral("lblStatus"));
    status_->setFont(SongFont(9));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(buildReadingRow());
    layout->addLayout(buildViewRow());
    layout->addLayout(buildFileRow());
    layout->addWidget(views_, 1);
    layout->addWidget(stats_);
    layout->addWidget(status_);
    // Taken once, before updateStats() first sets a minimum height on views_; that method adds to
    // this base on each call.
    viewsMinimum_ = views_->minimumSizeHint().height();
}

void frmTrend::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keys go to the chart, not to the interval's spin box.
    if (!focusWidget())
        views_->currentWidget()->setFocus();
    // Samples that arrived while the window was hidden were stored but not drawn.
    redraw();
    // The counterpart of the stop in closeEvent(). A show event can also come when a minimized
    // window is restored, so start() may meet a sampler that is already running.
    if (!review_)
        sampler_->start();
}

void frmTrend::closeEvent(QCloseEvent* event) {
    // Closing stops the reading; what was read stays for the next opening.
    sampler_->stop();
    event->accept();
}

// The one place that decides which stretch of time is on view; drawing, statistics, keys and the
// picture header all ask here. A zoom wins over the chosen span, and without a zoom the span ends
// at the newest sample rather than at the current time.
std::pair<qint64, qint64> frmTrend::shownSpan() const {
    if (zoomed_)
        return {zoomFrom_, zoomTo_};
    // A combo box with nothing chosen has index -1, which counts as the first item.
    const qint64 span = kSpansMsecs[std::max(span_->currentIndex(), 0)];
    if (history_.isEmpty()) {
        // With no samples the axis still needs a width: the chosen span, or one minute when that
        // is not above 0, ending now.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        return {now - (span > 0 ? span : 60'000), now};
    }
    const qint64 last = history_.latest().msecsSinceEpoch;
    if (span > 0)
        return {last - span, last};
    // All there is. A single sample would give a span of no width, so the end is at least one
    // interval after the start: one sample at 5000 with an interval of 1000 gives 5000 to 6000,
    // and a newest sample at 9000 gives 5000 to 9000.
    const qint64 first = history_.at(0).msecsSinceEpoch;
    return {first, std::max(last, first + sampler_->intervalMs())};
}

TrendRange frmTrend::shownRange() const {
    const auto [from, to] = shownSpan();
    return history_.rangeBetween(from, to);
}

bool frmTrend::isSplit() const {
    return splitView_->isChecked();
}

// The checkbox holds the mode. A call that disagrees with it only flips the box; the toggled
// signal then calls again with box and argument equal, and that inner call switches the view.
void frmTrend::setSplit(bool split) {
    if (splitView_->isChecked() != split) {
        splitView_->setChecked(split); // comes back here through toggled
        return;
    }
    views_->setCurrentWidget(split ? splitPanel_ : static_cast<QWidget*>(chart_));
    redraw();
}

// Saves the view on screen before a change, for stepBack(). A view equal to the last one saved is
// left out, so asking twice for the full view costs one step. Two unzoomed views count as equal
// whatever their leftover from and to, which mean nothing without a zoom.
void frmTrend::pushTimeView() {
    const TimeView now{zoomed_, zoomFrom_, zoomTo_};
    if (!zoomHistory_.empty() && zoomHistory_.back().zoomed == now.zoomed &&
        (!now.zoomed || (zoomHistory_.back().from == now.from && zoomHistory_.back().to == now.to)))
        return;
    zoomHistory_.push_back(now);
}

// Sets a view without saving the one before it, so stepBack() can use it without adding a step.
void frmTrend::applyTimeView(const TimeView& view) {
    zoomed_ = view.zoomed;
    zoomFrom_ = view.from;
    zoomTo_ = view.to;
    redraw();
}

// Changes the view and keeps the old one as a step back. An empty or reversed range is dropped
// before anything is touched.
void frmTrend::setTimeView(qint64 fromMsecs, qint64 toMsecs) {
    if (toMsecs <= fromMsecs)
        return;
    pushTimeView();
    // Cleared first so that shownSpan() returns the full span instead of the zoom being replaced.
    // If that span is 1000 to 61000, a request for 0 to 62000 covers it and the view stays
    // unzoomed, while 0 to 50000 becomes a zoom.
    zoomed_ = false;
    const auto [fullFrom, fullTo] = shownSpan();
    if (fromMsecs <= fullFrom && toMsecs >= fullTo) {
        redraw(); // zoomed out to all there is: the span follows the readings again
        return;
    }
    applyTimeView({true, fromMsecs, toMsecs});
}

// Leaves the zoom and fits the value axes of both views, including the one not on screen. Only the
// time view is saved, so stepping back does not restore the value axes.
void frmTrend::showFullView() {
    pushTimeView();
    zoomed_ = false;
    chart_->fitValues();
    for (TrendChart* one : split_)
        one->fitValues();
    redraw();
}

// The view being left is not saved, so there is no step forward again. Following goes off because
// the next sample would otherwise slide the restored view away. Returns false when there was no
// step to take.
bool frmTrend::stepBack() {
    if (zoomHistory_.empty())
        return false;
    const TimeView view = zoomHistory_.back();
    zoomHistory_.pop_back();
    follow_ = false;
    applyTimeView(view);
    return true;
}

// Scales the shown span around its middle, or around its right edge when following. With 0 to
// 100000 and a factor of 0.8 the result is 10000 to 90000, or 20000 to 100000 when following.
void frmTrend::zoomTimeBy(double factor) {
    const auto [from, to] = shownSpan();
    const double span = std::max(double(to - from) * factor, double(kMinTimeSpanMsecs));
    // Following, the newest sample stays at the right edge.
    const double about = follow_ ? double(to) : (from + to) / 2.0;
    const double share = follow_ ? 1.0 : 0.5;
    // Only the left edge is rounded from the anchor; the right one is the left plus the rounded
    // span, so the width does not depend on how two edges happen to round.
    const auto newFrom = static_cast<qint64>(std::llround(about - share * span));
    setTimeView(newFrom, newFrom + static_cast<qint64>(std::llround(span)));
}

// A negative share moves toward older samples: -0.1 on a 60 s view goes back 6 s. The move is not
// held to the samples there are, so a view can run past either end.
void frmTrend::panTimeBy(double shareOfSpan) {
    const auto [from, to] = shownSpan();
    const auto shift = static_cast<qint64>(std::llround(double(to - from) * shareOfSpan));
    follow_ = false;
    setTimeView(from + shift, to + shift);
}

// Keeps the width of the view and puts its left edge on the oldest sample. Following is turned
// off, or the next sample would pull the view back to the end.
void frmTrend::goToStart() {
    if (history_.isEmpty())
        return;
    const auto [from, to] = shownSpan();
    const qint64 first = history_.at(0).msecsSinceEpoch;
    follow_ = false;
    setTimeView(first, first + (to - from));
}

// Puts the right edge on the newest sample and leaves follow_ as it is. An unzoomed view of the
// last minute asks for exactly its own full span here, so setTimeView() keeps it unzoomed.
void frmTrend::goToEnd() {
    if (history_.isEmpty())
        return;
    const auto [from, to] = shownSpan();
    const qint64 last = history_.latest().msecsSinceEpoch;
    setTimeView(last - (to - from), last);
}

// Turning it on moves a zoomed view at once instead of waiting for the next sample.
void frmTrend::setFollowLive(bool follow) {
    follow_ = follow;
    if (follow_ && zoomed_)
        followNewest();
    redraw();
    updateStatus();
}

// Slides the zoom to end at the newest sample with its width unchanged: 10000 to 40000 becomes
// 15000 to 45000 for a sample at 45000. It writes the fields directly, because setTimeView() would
// save a step back for every sample. Callers check zoomed_ first, as the fields mean nothing
// without it.
void frmTrend::followNewest() {
    if (history_.isEmpty())
        return;
    const qint64 last = history_.latest().msecsSinceEpoch;
    const qint64 width = zoomTo_ - zoomFrom_;
    zoomFrom_ = last - width;
    zoomTo_ = last;
}

// In the split view this is the first chart from the top that has the focus or lies under the
// pointer, so the upper one wins when two qualify.
TrendChart* frmTrend::focusedChart() const {
    if (!isSplit())
        return chart_;
    for (TrendChart* one : split_)
        if (one->isVisible() && (one->hasFocus() || one->underMouse()))
            return one;
    return nullptr; // all of them
}

// Handles the keys for the value axis; act stays empty for any other key, and the false returned
// then lets timeKey() try. The change goes to the chart in use, or to all visible single charts
// when none is.
bool frmTrend::valueKey(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    std::function<void(TrendChart*)> act;
    switch (event->key()) {
    case Qt::Key_Up:
        act = [](TrendChart* c) { c->panValuesBy(kKeyPanShare); };
        break;
    case Qt::Key_Down:
        act = [](TrendChart* c) { c->panValuesBy(-kKeyPanShare); };
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // Without Shift act stays empty, so the same key zooms the time in timeKey().
        if (shift)
            act = [](TrendChart* c) { c->zoomValuesBy(kKeyZoomStep); };
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        if (shift || event->key() == Qt::Key_Underscore)
            act = [](TrendChart* c) { c->zoomValuesBy(1 / kKeyZoomStep); };
        break;
    default:
        break;
    }
    if (!act)
        return false;
    if (TrendChart* one = focusedChart()) {
        act(one);
    } else {
        for (TrendChart* each : split_)
            if (each->isVisible())
                act(each);
    }
    return true;
}

// Does not look at Shift, which is why keyPressEvent() has to ask valueKey() first: Shift with
// plus would otherwise zoom the time instead of the values.
bool frmTrend::timeKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        panTimeBy(-kKeyPanShare);
        return true;
    case Qt::Key_Right:
        panTimeBy(kKeyPanShare);
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomTimeBy(kKeyZoomStep);
        return true;
    case Qt::Key_Minus:
        zoomTimeBy(1 / kKeyZoomStep);
        return true;
    case Qt::Key_Home:
        goToStart();
        return true;
    case Qt::Key_End:
        goToEnd();
        return true;
    // Counts as handled even when there is no step left, so the key is not passed on.
    case Qt::Key_Backspace:
        stepBack();
        return true;
    case Qt::Key_F:
        setFollowLive(!follow_);
        return true;
    default:
        return false;
    }
}

// Tries the value keys, then the time keys, then the markers; a key none of them wants goes to the
// base class.
void frmTrend::keyPressEvent(QKeyEvent* event) {
    if (valueKey(event) || timeKey(event)) {
        event->accept();
        return;
    }
    const auto [from, to] = shownSpan();
    switch (event->key()) {
    case Qt::Key_A:
    case Qt::Key_B: {
        // At the pointer's time where it is over a chart, else the middle.
        qint64 at = (from + to) / 2;
        // Both views are searched, but charts of the one not on screen are not visible and cannot
        // match. setMarker() then moves the time found to the nearest sample.
        for (TrendChart* one : std::array<TrendChart*, 7>{chart_, split_[0], split_[1], split_[2],
                                                          split_[3], split_[4], split_[5]}) {
            const QPoint pos = one->mapFromGlobal(QCursor::pos());
            if (one->isVisible() && one->plotRect().contains(pos))
                at = from + qint64((pos.x() - one->plotRect().left()) / one->plotRect().width() *
                                   double(to - from));
        }
        setMarker(event->key() == Qt::Key_A ? 0 : 1, at);
        event->accept();
        return;
    }
    case Qt::Key_Escape:
        clearMarkers();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Snaps to the nearest sample and keeps its time rather than its index. A negative index means
// there was nothing to snap to, and the marker stays as it was.
void frmTrend::setMarker(int which, qint64 msecs) {
    const int index = NearestTick(history_, msecs);
    if (index < 0)
        return;
    markers_[size_t(which)] = history_.at(index).msecsSinceEpoch;
    updateMarkers();
}

void frmTrend::clearMarkers() {
    markers_ = {};
    updateMarkers();
}

// Clicks fill the first marker, then the second; after that the nearer one moves, and a tie goes
// to the first. With markers at 1000 and 5000, a click at 2900 or 3000 moves the first and one at
// 3100 the second.
void frmTrend::onMarkerClicked(qint64 msecs) {
    if (!markers_[0])
        return setMarker(0, msecs);
    if (!markers_[1])
        return setMarker(1, msecs);
    const bool nearerA = std::llabs(*markers_[0] - msecs) <= std::llabs(*markers_[1] - msecs);
    setMarker(nearerA ? 0 : 1, msecs);
}

// Charts of both views get the markers, so switching views needs no copying. The table follows, as
// its report depends on the two times.
void frmTrend::updateMarkers() {
    chart_->setMarkers(markers_[0], markers_[1]);
    for (TrendChart* one : split_)
        one->setMarkers(markers_[0], markers_[1]);
    updateStats(shownRange());
}

// A negative index means the chart of all channels, otherwise it is the channel's place in split_
// and must be below kTrendChannels, since it is not checked.
void frmTrend::setValueLimits(int chart, std::optional<std::pair<double, double>> limits) {
    TrendChart* target = chart < 0 ? chart_ : split_[size_t(chart)];
    target->setValueLimits(limits);
    redraw();
}

// limitLines_ is the copy that editAxes() starts from; both charts that draw the channel and the
// table are given the same values, so all of them have to be set together. The channel must be
// from 0 to kTrendChannels - 1.
void frmTrend::setLimitLines(int channel, double low, double high) {
    limitLines_[size_t(channel)] = {low, high};
    chart_->setLimitLines(channel, low, high);
    split_[size_t(channel)]->setLimitLines(channel, low, high);
    stats_->setLimits(limitLines_);
    updateStats(shownRange());
}

QWidget* frmTrend::editAxes() {
    TrendAxisDialog::Settings settings;
    QList<TrendChart*> charts;
    if (isSplit()) {
        for (int ch = 0; ch < kTrendChannels; ++ch) {
            settings.chartNames << QStringLiteral("CH%1").arg(ch + 1);
            charts << split_[size_t(ch)];
        }
    } else {
        settings.chartNames << QCoreApplication::translate("frmTrend", "全部通道");
        charts << chart_;
    }
    // axes, current and chartNames share their order with charts; the accepted handler relies on
    // it to give each typed range back to its chart.
    for (TrendChart* one : charts) {
        settings.axes << one->valueLimits();
        settings.current << std::pair{one->valueAxis()->min(), one->valueAxis()->max()};
    }
    settings.lines = limitLines_;
    auto* dialog = new TrendAxisDialog(settings, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the result arrives here later. The list of charts is captured by
    // value, and the values go to the charts the dialog was filled from.
    connect(dialog, &QDialog::accepted, this, [this, dialog, charts] {
        const TrendAxisDialog::Settings& typed = dialog->settings();
        for (int i = 0; i < charts.size(); ++i)
            charts[i]->setValueLimits(typed.axes[i]);
        for (int ch = 0; ch < kTrendChannels; ++ch)
            setLimitLines(ch, typed.lines[size_t(ch)].first, typed.lines[size_t(ch)].second);
        redraw();
    });
    dialog->open();
    return dialog;
}

// Replaces the samples but leaves zoom and markers alone. The argument must not be history_
// itself, which the first line empties.
void frmTrend::loadHistory(const TrendHistory& samples) {
    history_.clear();
    for (int i = 0; i < samples.size(); ++i)
        history_.append(samples.at(i));
    redraw();
    updateStatus();
}

// Turns the window into a viewer of a loaded record. review_ has to be set before showStation(),
// which does nothing without it, and it also keeps showEvent() from starting the sampler again.
void frmTrend::showRecord(TrendRecord record) {
    review_ = true;
    sampler_->stop();
    recorded_ = std::move(record);
    setWindowTitle(Title() + QStringLiteral(" - ") + QFileInfo(recorded_.path).fileName());
    // Nothing is read in review: the reading's controls go.
    for (QWidget* reading :
         std::initializer_list<QWidget*>{intervalLabel_, interval_, pause_, clear_, record_})
        reading->hide();
    // Filling the list would emit index changes and show the first station by itself; blocked,
    // that happens once, through the explicit call at the end.
    const QSignalBlocker quiet(station_);
    station_->clear();
    for (int station : recorded_.stations)
        station_->addItem(QCoreApplication::translate("frmTrend", "站号 %1").arg(station));
    station_->setVisible(recorded_.stations.size() > 1);
    showStation(0);
}

// Outside review, and for the -1 of a list with nothing chosen, there is no history to show.
// Markers and zoom are dropped, because their times belong to the samples of the station before.
void frmTrend::showStation(int index) {
    if (!review_ || index < 0 || size_t(index) >= recorded_.histories.size())
        return;
    history_ = recorded_.histories[size_t(index)];
    zoomed_ = false;
    zoomHistory_.clear();
    markers_ = {};
    chart_->setMarkers({}, {});
    for (TrendChart* one : split_)
        one->setMarkers({}, {});
    showFullView();
    // showFullView() has just saved a step, and stepping back to it would make no sense for this
    // station's samples.
    zoomHistory_.clear();
    updateStatus();
}

// The record opens in a window of its own and this one goes on as before. Returns null if the user
// cancels or the file cannot be read; only the second shows a message.
frmTrend* frmTrend::openRecordFile() {
    const QString path =
        chooseOpenFile_(this, QCoreApplication::translate("frmTrend", "打开记录"), CsvFilter());
    if (path.isEmpty())
        return nullptr;
    TrendRecord record = ReadTrendRecord(path);
    if (!record.ok()) {
        messages_.showMessage(
            QCoreApplication::translate("frmTrend", "无法打开 %1: %2").arg(path, record.error),
            MessageBoxService::Icon::Warning, Title());
        return nullptr;
    }
    frmTrend* review = OpenTrendReview(std::move(record), messages_);
    review->setSaveFileChooser(chooseFile_);
    review->setOpenFileChooser(chooseOpenFile_);
    review->resize(size());
    // Shifted a little, so that the new window does not hide this one completely.
    review->move(pos() + QPoint(24, 24));
    review->show();
    return review;
}

void frmTrend::updateSplitLegend() {
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        QToolButton* button = splitLegend_[size_t(ch)];
        // Without this, setChecked() would emit toggled and send the state just read from chart_
        // back to it.
        const QSignalBlocker quiet(button);
        button->setChecked(chart_->isChannelShown(ch));
        const QColor colour = TrendChart::channelColor(ch);
        button->setStyleSheet(button->isChecked()
                                  ? QStringLiteral("QToolButton { color: %1; }").arg(colour.name())
                                  : QStringLiteral("QToolButton { color: #b0b0b0; }"));
        button->setToolTip(split_[size_t(ch)]->brokenSensorText());
    }
}

// Draws only the view on screen; setSplit() calls this again after a switch, which brings the
// other one up to date. The table uses the same range as the charts.
void frmTrend::redraw() {
    const auto [from, to] = shownSpan();
    const TrendRange range = history_.rangeBetween(from, to);
    if (isSplit()) {
        // The last shown channel wins: with CH1 and CH3 shown this ends at 2. With none shown it
        // stays -1, which matches no chart.
        int lowest = -1;
        for (int ch = 0; ch < kTrendChannels; ++ch)
            lowest = chart_->isChannelShown(ch) ? ch : lowest;
        for (int ch = 0; ch < kTrendChannels; ++ch) {
            TrendChart* one = split_[static_cast<size_t>(ch)];
            one->setVisible(chart_->isChannelShown(ch));
            one->setCompact(ch == lowest); // one time axis under them all
            // A child is never visible while its window is hidden, so the second test lets the
            // charts be drawn before the window is first shown.
            if (one->isVisible() || !isVisible())
                one->draw(history_, range, from, to);
        }
        updateSplitLegend();
    } else {
        chart_->draw(history_, range, from, to);
    }
    updateStats(range);
}

// The marker report needs both markers. The least height of the views grows by the room the marker
// rows do not take yet: with a base of 300 and a table of 120 that would be 160 with markers, the
// views get 340; once the rows show they get 300, and the sum is 460 both times.
void frmTrend::updateStats(TrendRange range) {
    std::optional<TrendMarkerReport> report;
    if (markers_[0] && markers_[1])
        report = MarkerReport(history_, *markers_[0], *markers_[1]);
    stats_->showStats(history_, history_.statsOfAll(range), report ? &*report : nullptr);
    // The window's least size holds the markers' rows too: they take their room
    // from the plot, never from the screen.
    views_->setMinimumHeight(viewsMinimum_ + stats_->heightWithMarkers() - stats_->height());
}

// Review comes first, since the sampler's state says nothing about a loaded record. Of the live
// states only Reading goes on to the interval text.
QString frmTrend::statusText() const {
    if (review_) {
        QString text = QCoreApplication::translate("frmTrend", "记录文件 %1: %2 行")
                           .arg(recorded_.path)
                           .arg(recorded_.rows);
        if (recorded_.skippedRows > 0)
            text += QCoreApplication::translate("frmTrend", ", %1 行无法读取 (第一处: 第 %2 行)")
                        .arg(recorded_.skippedRows)
                        .arg(recorded_.firstSkippedLine);
        return text;
    }
    switch (sampler_->state()) {
    case TrendSampler::State::Stopped:
        return QCoreApplication::translate("frmTrend", "已停止");
    case TrendSampler::State::Paused:
        return QCoreApplication::translate("frmTrend", "已暂停");
    case TrendSampler::State::PortClosed:
        return QCoreApplication::translate("frmTrend", "串口未打开，读取已暂停");
    case TrendSampler::State::Reading:
        break;
    }
    return QCoreApplication::translate("frmTrend", "每 %1 秒读取一次")
        .arg(sampler_->intervalMs() / 1000.0, 0, 'f', 1);
}

// Builds the whole line anew from the current state. A caller that changes follow_, lastExport_ or
// the recording has to do so before calling this.
void frmTrend::updateStatus() {
    QString text = statusText();
    if (!review_)
        text += QCoreApplication::translate("frmTrend",
                                            "  |  已读 %1 次，无读数 %2 次，等待其他应答跳过 %3 次")
                    .arg(history_.tickCount())
                    .arg(history_.failedCount())
                    .arg(sampler_->ticksSkipped());
    // The last outcome is named only when that sample failed; a break is not a failed reading and
    // is left out.
    if (!history_.isEmpty() && !history_.latest().isBreak() &&
        history_.latest().outcome != ReplyOutcome::Decoded)
        text += QCoreApplication::translate("frmTrend", "  |  上次: ") +
                OutcomeText(history_.latest().outcome);
    if (follow_)
        text += QCoreApplication::translate("frmTrend", "  |  跟随最新");
    if (isRecording())
        text += QCoreApplication::translate("frmTrend", "  |  记录中 %1 行: %2")
                    .arg(recordedRows_)
                    .arg(recording_.path());
    if (!lastExport_.isEmpty())
        text += QStringLiteral("  |  ") + lastExport_;
    status_->setFullText(text);
}

// The text is taken from the sampler after the change and names what the next press will do.
void frmTrend::togglePause() {
    sampler_->setPaused(!sampler_->isPaused());
    pause_->setText(sampler_->isPaused() ? QCoreApplication::translate("frmTrend", "继续")
                                         : QCoreApplication::translate("frmTrend", "暂停"));
}

// Drops the samples and all that refers to their times: zoom, steps back and markers. Following
// and a running recording go on, and rows already in the file stay.
void frmTrend::clearHistory() {
    history_.clear();
    lastExport_.clear();
    zoomed_ = false;
    zoomHistory_.clear();
    markers_ = {};
    updateMarkers();
    redraw();
    updateStatus();
}

// The status line is refreshed first, so it already agrees with the message when that appears.
void frmTrend::showWriteFailure(const QString& path, const QString& reason) {
    updateStatus();
    messages_.showMessage(
        QCoreApplication::translate("frmTrend", "无法写入文件 %1: %2").arg(path, reason),
        MessageBoxService::Icon::Warning, Title());
}

// Opens, writes and commits, with each step run only if the one before succeeded, so the reason
// shown is that of the first failure. The callback gets the file only for the length of the call
// and must not keep the reference.
bool frmTrend::writeFile(const QString& path,
                         const std::function<FileResult(FileReplacer&)>& write) {
    // The old file stays as it was unless every byte of the new one is written.
    FileReplacer file(path);
    FileResult result = file.open();
    if (result.ok)
        result = write(file);
    if (result.ok)
        result = file.commit();
    if (result.ok)
        return true;
    file.cancel();
    showWriteFailure(path, result.reason);
    return false;
}

// Exports the whole history, not just the span on view. Returns false both for a cancelled dialog
// and for a failed write.
bool frmTrend::exportCsv() {
    const QString path =
        chooseFile_(this, QCoreApplication::translate("frmTrend", "导出CSV"),
                    SuggestedName(QStringLiteral("trend"), QStringLiteral("csv")), CsvFilter());
    if (path.isEmpty())
        return false;
    int rows = 0;
    const bool ok = writeFile(path, [this, &rows](FileReplacer& file) {
        FileResult result;
        // The writer itself returns only a row count, so result carries the failure out of the
        // callback. Returning false tells it that a chunk could not be written.
        rows = WriteTrendCsv(history_, [&](const QByteArray& chunk) {
            result = file.write(chunk);
            return result.ok;
        });
        return result;
    });
    if (ok) {
        lastExport_ =
            QCoreApplication::translate("frmTrend", "已导出 %1 行: %2").arg(rows).arg(path);
        updateStatus();
    }
    return ok;
}

// Builds two lines of text: the title with the span and its zone, then where the readings come
// from and which channels are hidden.
QStringList frmTrend::pictureHeader() const {
    const auto [from, to] = shownSpan();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(from);
    const int offset = local.offsetFromUtc();
    // The sign is written separately because dividing a negative offset would put a minus into
    // both numbers. 19800 s gives 19800 / 3600 = 5 and 1800 / 60 = 30, so UTC+05:30; -12600 s
    // gives UTC-03:30. The offset is the one at the start of the span.
    const QString zone = QStringLiteral("UTC%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    QStringList first = {Title(), ShownTime(from) + QStringLiteral(" ~ ") + ShownTime(to) +
                                      QStringLiteral(" (") + zone + QLatin1Char(')')};
    QStringList second;
    if (review_) {
        second << QFileInfo(recorded_.path).fileName();
        if (station_->isVisible())
            second << station_->currentText();
    } else {
        const TrendSource source = feed_->source();
        second << QCoreApplication::translate("frmTrend", "间隔 %1 秒")
                      .arg(sampler_->intervalMs() / 1000.0, 0, 'f', 1);
        if (!source.port.isEmpty())
            second << QCoreApplication::translate("frmTrend", "串口 ") + source.port;
        if (!source.station.isEmpty())
            second << QCoreApplication::translate("frmTrend", "站号 ") + source.station;
        if (!source.moduleId.isEmpty())
            second << QStringLiteral("ID ") + source.moduleId;
    }
    // Named in the picture, so that a missing curve is not taken for missing data.
    QStringList hidden;
    for (int ch = 0; ch < kTrendChannels; ++ch)
        if (!chart_->isChannelShown(ch))
            hidden << QStringLiteral("CH%1").arg(ch + 1);
    if (!hidden.isEmpty())
        second << QCoreApplication::translate("frmTrend", "未显示 %1")
                      .arg(hidden.join(QStringLiteral(", ")));
    return {first.join(QStringLiteral("    ")), second.join(QStringLiteral("    "))};
}

// Stacks the header, the current view and the table as they look on screen. Sizes are worked out
// in logical units and multiplied by the screen's ratio only for the image: 800 by 552 at a ratio
// of 2 makes 1600 by 1104 pixels.
QImage frmTrend::picture() const {
    const QPixmap chart = views_->currentWidget()->grab();
    const QPixmap table = stats_->grab();
    const qreal ratio = chart.devicePixelRatio();
    const QStringList lines = pictureHeader();

    const QFont font = SongFont(10.5);
    const QFontMetrics metrics(font);
    const int margin = 8;
    // Two lines of 20 units give 8 + 40 + 4 = 52.
    const int headerHeight = margin + int(lines.size()) * metrics.height() + margin / 2;
    const QSize chartSize = chart.deviceIndependentSize().toSize();
    const QSize tableSize = table.deviceIndependentSize().toSize();
    const int width = std::max(chartSize.width(), tableSize.width());
    QImage image(QSize(width, headerHeight + chartSize.height() + tableSize.height()) * ratio,
                 QImage::Format_RGB32);
    // Set before the painter starts, so that all drawing below can use logical units.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText() takes the baseline, not the top of the line, hence the added ascent.
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPoint(margin, margin + metrics.ascent() + i * metrics.height()),
                         lines[i]);
    painter.drawPixmap(QPoint(0, headerHeight), chart);
    painter.drawPixmap(QPoint(0, headerHeight + chartSize.height()), table);
    painter.end();
    return image;
}

bool frmTrend::exportPng() {
    const QString path =
        chooseFile_(this, QCoreApplication::translate("frmTrend", "导出图片"),
                    SuggestedName(QStringLiteral("trend"), QStringLiteral("png")),
                    QCoreApplication::translate("frmTrend", "PNG 图片 (*.png);;所有文件 (*)"));
    if (path.isEmpty())
        return false;
    // The picture is encoded in memory first, so a failed encoding ends before any file is opened.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture().save(&buffer, "PNG")) {
        showWriteFailure(path, QCoreApplication::translate("frmTrend", "PNG 编码失败"));
        return false;
    }
    const bool ok = writeFile(path, [&png](FileReplacer& file) { return file.write(png); });
    if (ok) {
        lastExport_ = QCoreApplication::translate("frmTrend", "已导出图片: %1").arg(path);
        updateStatus();
    }
    return ok;
}

// Returns whether a recording is running after the call, so stopping, cancelling and failing all
// give false.
bool frmTrend::toggleRecording() {
    if (isRecording()) {
        // Put together before close(), while the recording still has its path.
        lastExport_ = QCoreApplication::translate("frmTrend", "已记录 %1 行: %2")
                          .arg(recordedRows_)
                          .arg(recording_.path());
        recording_.close();
        record_->setText(QCoreApplication::translate("frmTrend", "记录到文件..."));
        updateStatus();
        return false;
    }
    const QString path = chooseAppendFile_(
        this, QCoreApplication::translate("frmTrend", "记录到文件 (追加到已有文件之后)"),
        SuggestedName(QStringLiteral("trend-log"), QStringLiteral("csv")), CsvFilter());
    if (path.isEmpty())
        return false;
    FileResult result = recording_.open(path);
    // A new or empty file starts with the header; rows go on after those there.
    if (result.ok && QFileInfo(path).size() == 0)
        result = recording_.append(TrendCsvHeader());
    // Reached by a failed open and by a header that could not be written; either way the recording
    // is closed, so no rows follow.
    if (!result.ok) {
        recording_.close();
        showWriteFailure(path, result.reason);
        return false;
    }
    // Counts the rows of this recording only, not those already in the file. Samples read earlier
    // are not written; the first row comes with the next sample.
    recordedRows_ = 0;
    record_->setText(QCoreApplication::translate("frmTrend", "停止记录"));
    updateStatus();
    return true;
}
