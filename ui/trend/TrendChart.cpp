/*
 * Draws the temperature channels against time with its own plot item, and turns mouse and wheel
 * input into zooming, panning and a readout. draw() is the entry: it stores the time range, has
 * the points computed for the plot's width in pixels and sets both axes, and PlotItem paints those
 * points; the line series get none and serve the legend and the shown state. Value zooming is
 * applied here at once, while time changes go out as timeViewRequested() and take effect with the
 * next draw(). The history is kept by address for the readout, so it must outlive that use.
 */
#include "TrendChart.h"

#include "SongFont.h"
#include "TrendCsv.h"
#include "TrendTicks.h"

#include <QBrush>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QDateTime>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QResizeEvent>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Six colours apart on a white plot, also for most colour-blind readers.
const std::array<QColor, kTrendChannels> kChannelColors = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x17, 0xbe, 0xcf),
};

// The fitted temperature axis never spans less: a steady reading at 0.01
// degree steps is not all noise, yet a settling of a few tenths fills the plot.
constexpr double kMinValueSpan = 0.2;
// Zoomed in no further than this on the time axis.
constexpr qint64 kMinTimeSpanMsecs = 2000;
// One notch leaves 0.8 of the span, two 0.64, and one back gives 1.25 times.
constexpr double kWheelZoomStep = 0.8; // per notch, towards the cursor
constexpr int kDragThresholdPx = 4;
constexpr qreal kLoneMarkerSize = 5.0;

// The fitted range ends on whole steps of 1, 2 or 5 times a power of ten.
std::pair<double, double> FittedRange(double low, double high, int maxTicks) {
    // Widened evenly about the middle, a tenth in all: 20 to 30 becomes 19.5 to 30.5, and a step
    // of 2 then gives 18 to 32. A steady 20 gets the least span, 0.22 with the margin, or 19.89 to
    // 20.11.
    const double middle = (low + high) / 2;
    const double span = std::max(high - low, kMinValueSpan) * 1.1;
    low = middle - span / 2;
    high = middle + span / 2;
    const double step = ValueStepFor(low, high, maxTicks).step;
    return {std::floor(low / step) * step, std::ceil(high / step) * step};
}

// Room for one time label and the space beside it.
constexpr int kTimeLabelRoom = 34;
// Pixels of plot height per value tick.
constexpr int kValueTickPx = 40;
constexpr int kCompactValueTickPx = 18;
constexpr qreal kBrokenMarkerSize = 4.0;

QString ChannelName(int ch) {
    return QStringLiteral("CH%1").arg(ch + 1);
}

} // namespace

// Paints the channels' points into the plot area, on the axes' ranges: each
// run a polyline, broken at every NaN, each lone reading a round dot.
class TrendChart::PlotItem : public QGraphicsItem {
public:
    explicit PlotItem(TrendChart& chart) : chart_(chart) { setZValue(10); }

    void relayout() {
        // Must come before area_ changes: boundingRect() returns it, and the scene has to know
        // that the old rectangle no longer holds.
        prepareGeometryChange();
        area_ = chart_.chart()->plotArea();
        update();
    }

    QRectF boundingRect() const override { return area_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        if (area_.isEmpty())
            return;
        const double span = double(chart_.toMsecs_ - chart_.fromMsecs_);
        const double low = chart_.valueAxis_->min();
        const double high = chart_.valueAxis_->max();
        if (span <= 0 || high <= low)
            return;
        const double xScale = area_.width() / span;
        const double yScale = area_.height() / (high - low);
        // Folds the offsets into x0 and y0, so that a point costs one multiplication and one
        // addition per axis. With an axis from 0 to 100 on 200 px, yScale is 2 and a value of 25
        // lies 50 px above the bottom.
        const double x0 = area_.left() - double(chart_.fromMsecs_) * xScale;
        const double y0 = area_.bottom() + low * yScale;
        auto map = [&](const QPointF& p) {
            return QPointF(x0 + p.x() * xScale, y0 - p.y() * yScale);
        };

        painter->save();
        // The line points reach past the edges, and limit lines or markers may lie outside the
        // ranges; clipping cuts them off.
        painter->setClipRect(area_);
        painter->setRenderHint(QPainter::Antialiasing, false);
        for (int ch = 0; ch < kTrendChannels; ++ch) {
            if (chart_.isChannelShown(ch))
                paintChannel(painter, ch, map);
        }
        paintLimitLines(painter, map);
        paintMarkers(painter, map);
        painter->restore();
    }

private:
    template <typename Map> void paintChannel(QPainter* painter, int ch, const Map& map) {
        const TrendSeriesPoints& points = chart_.points_[size_t(ch)];
        QPen line(channelColor(ch));
        line.setWidthF(1.0); // a wider line costs three times the paint
        painter->setPen(line);
        run_.clear();
        for (const QPointF& p : points.line) {
            if (std::isnan(p.y())) {
                // A run needs two points for a line: 20, 21, NaN, 22 draws one segment and nothing
                // for 22. Readings standing alone come in points.lone.
                if (run_.size() > 1)
                    painter->drawPolyline(run_);
                run_.clear();
                continue;
            }
            run_.append(map(p));
        }
        // The last run has no NaN behind it to end it.
        if (run_.size() > 1)
            painter->drawPolyline(run_);
        if (!points.lone.isEmpty()) {
            // A round cap on a zero-length line is a dot.
            QPen dot(channelColor(ch));
            dot.setWidthF(kLoneMarkerSize);
            dot.setCapStyle(Qt::RoundCap);
            painter->setPen(dot);
            painter->setRenderHint(QPainter::Antialiasing, true);
            run_.clear();
            for (const QPointF& p : points.lone)
                run_.append(map(p));
            painter->drawPoints(run_);
            painter->setRenderHint(QPainter::Antialiasing, false);
        }
        paintBroken(painter, ch, points.broken, map);
    }

    // A cross at each broken reading: on the line where it broke off, along
    // the plot's foot where the channel had no value before.
    template <typename Map>
    void paintBroken(QPainter* painter, int ch, const QList<QPointF>& broken, const Map& map) {
        if (broken.isEmpty())
            return;
        QPen pen(channelColor(ch));
        pen.setWidthF(1.5);
        painter->setPen(pen);
        const qreal r = kBrokenMarkerSize;
        for (const QPointF& p : broken) {
            // With no value to map, 0 stands in to get the time's x, and y is then set near the
            // foot.
            QPointF at = map(QPointF(p.x(), std::isnan(p.y()) ? 0.0 : p.y()));
            if (std::isnan(p.y()))
                at.setY(area_.bottom() - r - 2);
            // Values outside the axis range get their cross at the nearer edge, whole.
            at.setY(std::clamp(at.y(), area_.top() + r + 1, area_.bottom() - r - 1));
            painter->drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
            painter->drawLine(at + QPointF(-r, r), at + QPointF(r, -r));
        }
    }

    template <typename Map> void paintLimitLines(QPainter* painter, const Map& map) {
        for (int ch = 0; ch < kTrendChannels; ++ch) {
            // Limit lines go with their channel and vanish when it is hidden.
            if (!chart_.isChannelShown(ch))
                continue;
            QPen pen(channelColor(ch), 1, Qt::DashLine);
            painter->setPen(pen);
            const auto& [low, high] = chart_.limitLines_[size_t(ch)];
            for (double v : {low, high}) {
                if (std::isnan(v))
                    continue;
                const qreal y = map(QPointF(0, v)).y();
                painter->drawLine(QPointF(area_.left(), y), QPointF(area_.right(), y));
            }
        }
    }

    template <typename Map> void paintMarkers(QPainter* painter, const Map& map) {
        const std::pair<const std::optional<qint64>*, QString> markers[] = {
            {&chart_.markerA_, QStringLiteral("A")}, {&chart_.markerB_, QStringLiteral("B")}};
        painter->setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        painter->setFont(SongFont(8));
        for (const auto& [time, name] : markers) {
            if (!*time)
                continue;
            const qreal x = map(QPointF(double(**time), 0)).x();
            painter->drawLine(QPointF(x, area_.top()), QPointF(x, area_.bottom()));
            painter->drawText(QPointF(x + 3, area_.top() + 11), name);
        }
    }

private:
    TrendChart& chart_;
    QRectF area_;
    QPolygonF run_; // reused: a redraw allocates nothing per run
};

QColor TrendChart::channelColor(int channel) {
    return kChannelColors[static_cast<size_t>(channel)];
}

// Of the channel mask the low six bits count: 0xC1 is taken as 0x01. The order of the steps
// matters: axes before the series that attach to them, and plot_ before the signal handler and
// applyValueRange() that use it.
TrendChart::TrendChart(QWidget* parent, unsigned channels)
    : QChartView(parent), channels_(channels & 0x3Fu) {
    setObjectName(QStringLiteral("chartTrend"));
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus); // a click on the plot takes the keys
    setRubberBand(QChartView::NoRubberBand);
    auto* chart = new QChart;
    chart->setFont(SongFont(9));
    chart->legend()->setFont(SongFont(9));
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setAnimationOptions(QChart::NoAnimation);
    buildAxes(chart);
    buildSeries(chart);
    setChart(chart);
    plot_ = new PlotItem(*this);
    plot_->setParentItem(chart);
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        plot_->relayout();
        if (compactTitle_)
            compactTitle_->setPos(this->chart()->plotArea().topLeft() + QPointF(4, 1));
    });
    // Zeros would draw a line at 0 degrees for each channel shown; NaN means none.
    for (auto& lines : limitLines_)
        lines = {std::numeric_limits<double>::quiet_NaN(),
                 std::numeric_limits<double>::quiet_NaN()};
    buildOverlays();

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    fromMsecs_ = now - 60000;
    toMsecs_ = now;
    timeAxis_->setRange(double(fromMsecs_), double(toMsecs_));
    updateTimeTicks();
    // Not setValueRange(), which would mark the axis as zoomed and stop draw() from fitting it.
    applyValueRange(0, 100);
}

void TrendChart::buildAxes(QChart* chart) {
    int held = 0;
    int only = 0;
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        if (holdsChannel(ch)) {
            ++held;
            only = ch;
        }
    }
    timeAxis_ = new QCategoryAxis;
    // Puts a label at the category's end value, where the tick is, rather than in the middle of
    // the category.
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    timeAxis_->setTitleText(QCoreApplication::translate("TrendChart", "时间"));
    timeAxis_->setTitleFont(SongFont(9));
    timeAxis_->setLabelsFont(SongFont(8));
    valueAxis_ = new QValueAxis;
    valueAxis_->setTickType(QValueAxis::TicksDynamic);
    // Ticks lie on multiples of the interval counted from 0, so a range of 18 to 32 with steps of
    // 5 has them at 20, 25 and 30.
    valueAxis_->setTickAnchor(0);
    valueAxis_->setTitleText(held == 1 ? ChannelName(only) + QStringLiteral(" (℃)")
                                       : QCoreApplication::translate("TrendChart", "温度 (℃)"));
    valueAxis_->setTitleFont(SongFont(9));
    valueAxis_->setLabelsFont(SongFont(8));
    chart->addAxis(timeAxis_, Qt::AlignBottom);
    chart->addAxis(valueAxis_, Qt::AlignLeft);
}

void TrendChart::buildSeries(QChart* chart) {
    int held = 0;
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        if (!holdsChannel(ch))
            continue;
        ++held;
        auto* line = new QLineSeries;
        line->setName(ChannelName(ch));
        line->setObjectName(line->name());
        line->setUseOpenGL(false);
        QPen pen(channelColor(ch));
        pen.setWidthF(1.0);
        line->setPen(pen);
        chart->addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(valueAxis_);
        // Stored by channel number: the place of a series in the array is its channel, as the
        // legend handler below uses.
        series_[static_cast<size_t>(ch)] = line;
    }
    chart->legend()->setVisible(held > 1);
    for (QLegendMarker* marker : chart->legend()->markers()) {
        connect(marker, &QLegendMarker::clicked, this, [this, marker] {
            const auto it = std::find(series_.begin(), series_.end(), marker->series());
            if (it != series_.end()) {
                const int ch = static_cast<int>(it - series_.begin());
                setChannelShown(ch, !isChannelShown(ch));
            }
        });
    }
}

void TrendChart::buildOverlays() {
    band_ = new QGraphicsRectItem;
    band_->setBrush(QColor(0x33, 0x66, 0xcc, 0x30));
    band_->setPen(QPen(QColor(0x33, 0x66, 0xcc, 0x90)));
    band_->setZValue(20);
    band_->hide();
    scene()->addItem(band_);
    cursorLine_ = new QGraphicsLineItem;
    cursorLine_->setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
    cursorLine_->setZValue(20);
    cursorLine_->hide();
    scene()->addItem(cursorLine_);
    readoutBox_ = new QGraphicsRectItem;
    readoutBox_->setBrush(QColor(0xff, 0xff, 0xf0, 0xe8));
    readoutBox_->setPen(QPen(QColor(0xa0, 0xa0, 0xa0)));
    readoutBox_->setZValue(21);
    readoutBox_->hide();
    scene()->addItem(readoutBox_);
    // A child of the box, so it moves, shows and hides with it.
    readout_ = new QGraphicsSimpleTextItem(readoutBox_);
    readout_->setFont(SongFont(9));
}

// The first call restyles the chart for good, guarded by compact_ so that the title is not created
// twice; later calls change the time labels and the plot's edges.
void TrendChart::setCompact(bool timeLabels) {
    if (!compact_) {
        chart()->setMargins(QMargins(0, 0, 0, 0));
        chart()->layout()->setContentsMargins(0, 0, 0, 0);
        chart()->setBackgroundRoundness(0);
        valueAxis_->setLabelsFont(SongFont(7));
        timeAxis_->setLabelsFont(SongFont(7));
        timeAxis_->setTitleVisible(false);
        // The name inside the plot: a rotated title does not fit a short chart.
        valueAxis_->setTitleVisible(false);
        compactTitle_ = new QGraphicsSimpleTextItem(valueAxis_->titleText(), chart());
        compactTitle_->setFont(SongFont(8));
        compactTitle_->setZValue(15);
        for (int ch = 0; ch < kTrendChannels; ++ch)
            if (holdsChannel(ch))
                compactTitle_->setBrush(channelColor(ch));
        compact_ = true;
    }
    compactTimeLabels_ = timeLabels;
    timeAxis_->setLabelsVisible(timeLabels);
    placeCompactPlot();
}

// An explicit plot area replaces the automatic one, so it has to be set anew at each resize.
// Compact charts of equal width thus share their left and right edges. At 600 by 120 with time
// labels 12 px high, the bottom takes 20 and the plot is 97 high.
void TrendChart::placeCompactPlot() {
    if (!compact_)
        return;
    // Fixed edges: wide enough for any label of the module's range.
    const QFontMetrics labels(valueAxis_->labelsFont());
    const qreal left = labels.horizontalAdvance(QStringLiteral("-0000.00")) + 10;
    const qreal right = 12;
    const qreal top = 3;
    const qreal bottom = compactTimeLabels_ ? labels.height() + 8 : 3;
    const QSizeF size = chart()->size();
    chart()->setPlotArea(QRectF(left, top, std::max(size.width() - left - right, 1.0),
                                std::max(size.height() - top - bottom, 1.0)));
}

// The series' visibility is the one record of what is shown; a channel this chart does not hold
// has no series and counts as hidden.
bool TrendChart::isChannelShown(int channel) const {
    const QLineSeries* line = series(channel);
    return line && line->isVisible();
}

// Returns without a signal when nothing changes. The points of a hidden channel stay in points_,
// so showing it again needs no new draw().
void TrendChart::setChannelShown(int channel, bool shown) {
    QLineSeries* line = series(channel);
    if (!line || line->isVisible() == shown)
        return;
    line->setVisible(shown);
    // A hidden series keeps its marker, drawn faint, so it can be clicked back.
    for (QLegendMarker* marker : chart()->legend()->markers(line)) {
        // Hiding a series hides its marker as well, so it is turned on again.
        marker->setVisible(true);
        QColor label = palette().color(QPalette::WindowText);
        QColor colour = channelColor(channel);
        if (!shown) {
            label.setAlphaF(0.35);
            colour.setAlphaF(0.25);
        }
        marker->setLabelBrush(label);
        marker->setBrush(colour);
        marker->setPen(QPen(colour));
    }
    // Refits to the channels still shown; the update below covers the case where the fit leaves
    // the axis alone.
    fitValueAxis();
    plot_->update();
    emit channelShownChanged(channel, shown);
}

// Before the first layout the plot has no width and the widget's stands in; at least 1, since the
// time ticks divide by it.
int TrendChart::plotColumns() const {
    const int plot = static_cast<int>(chart()->plotArea().width());
    return std::max(plot > 0 ? plot : width(), 1);
}

void TrendChart::draw(const TrendHistory& history, TrendRange range, qint64 fromMsecs,
                      qint64 toMsecs) {
    // An empty or reversed range becomes one second, so that spans are above zero.
    if (toMsecs <= fromMsecs)
        toMsecs = fromMsecs + 1000;
    history_ = &history;
    range_ = range;
    fromMsecs_ = fromMsecs;
    toMsecs_ = toMsecs;
    const int columns = plotColumns();
    points_ = PointsForChannels(history, channels_, range, fromMsecs, toMsecs, columns);
    timeAxis_->setRange(double(fromMsecs), double(toMsecs));
    updateTimeTicks();
    fitValueAxis();
    // New labels can move the plot's edges: laid out now, the points are for
    // the plot they are drawn in (and a redraw gives the same points).
    chart()->layout()->activate();
    if (plotColumns() != columns)
        points_ = PointsForChannels(history, channels_, range, fromMsecs, toMsecs, plotColumns());
    plot_->relayout();
    updateBrokenToolTip();
    // The readout stays under a pointer that is still there, with the new samples.
    if (pointer_ && drag_ == Drag::None)
        showReadout(*pointer_);
    else
        hideReadout();
}

void TrendChart::updateTimeTicks() {
    const QFontMetrics labels(timeAxis_->labelsFont());
    // The widest label form and its gap. With a text 66 px wide, room is 100, and 650 columns ask
    // for 650 / 100 + 1 = 7 ticks.
    const int room = labels.horizontalAdvance(QStringLiteral("00-00 00:00")) + kTimeLabelRoom;
    const int offset = QDateTime::fromMSecsSinceEpoch(fromMsecs_).offsetFromUtc();
    const TimeTicks ticks = TimeTicksFor(fromMsecs_, toMsecs_, plotColumns() / room + 1, offset);
    // The axis lays itself out anew on every change: only when the ticks differ.
    // A label centred on a tick near the right edge would be cut there: none.
    const double msecsPerPx = double(toMsecs_ - fromMsecs_) / std::max(plotColumns(), 1);
    // Half a label and 2 px before the right edge, in time: a label 60 px wide at 100 ms per pixel
    // puts the limit 3200 ms before toMsecs_.
    const qint64 lastTick =
        toMsecs_ - qint64((labels.horizontalAdvance(ticks.format) / 2.0 + 2) * msecsPerPx);
    QStringList labelsNow;
    QList<qint64> shown;
    for (qint64 t : ticks.ticks) {
        // The first tick is kept even there, so the axis is not left without a label.
        if (t > lastTick && t != ticks.ticks.first())
            continue;
        labelsNow << QDateTime::fromMSecsSinceEpoch(t).toString(ticks.format);
        shown << t;
    }
    // Equal texts can belong to other times, such as the same hour a day later, so the first value
    // is compared too.
    if (labelsNow == timeAxis_->categoriesLabels() && !shown.isEmpty() &&
        timeAxis_->endValue(labelsNow.first()) == double(shown.first()))
        return;
    for (const QString& label : timeAxis_->categoriesLabels())
        timeAxis_->remove(label);
    // Set while no category exists. One millisecond early, so that a tick on the left edge still
    // ends a category of some width.
    timeAxis_->setStartValue(double(fromMsecs_) - 1);
    for (int i = 0; i < shown.size(); ++i)
        timeAxis_->append(labelsNow[i], double(shown[i]));
}

// Chooses the label step from the plot's height: 360 px allow 9 ticks, a compact chart of 90 px
// allows 5. Until the plot has a height 300 px are assumed, and the count is at least one.
void TrendChart::updateValueTicks() {
    const qreal height = chart()->plotArea().height() > 0 ? chart()->plotArea().height() : 300;
    const int maxTicks = std::max(1, int(height / (compact_ ? kCompactValueTickPx : kValueTickPx)));
    const ValueStep step = ValueStepFor(valueAxis_->min(), valueAxis_->max(), maxTicks);
    // Each change lays the chart out anew: only what differs.
    if (valueAxis_->tickInterval() != step.step)
        valueAxis_->setTickInterval(step.step);
    // arg() fills in %1 and leaves the rest: 2 decimals give "%.2f".
    const QString format = QStringLiteral("%.%1f").arg(step.decimals);
    if (valueAxis_->labelFormat() != format)
        valueAxis_->setLabelFormat(format);
}

// The common way for fit, fixed limits and zoom; valueZoomed_ is left to the callers. PlotItem
// reads the axis when painting, so a repaint is enough.
void TrendChart::applyValueRange(double low, double high) {
    valueAxis_->setRange(low, high);
    updateValueTicks();
    plot_->update();
}

// Marks the axis as zoomed, so later draws keep this range until fitValues(). Written as !(high >
// low), the test turns away NaN as well as equal or reversed bounds.
void TrendChart::setValueRange(double low, double high) {
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high))
        return;
    valueZoomed_ = true;
    applyValueRange(low, high);
}

void TrendChart::fitValues() {
    valueZoomed_ = false;
    fitValueAxis();
}

// No value returns the axis to fitting; a pair in the wrong order is ignored and the earlier
// limits stay. Accepted limits also end a zoom.
void TrendChart::setValueLimits(std::optional<std::pair<double, double>> limits) {
    if (limits && !(limits->second > limits->first))
        return;
    valueLimits_ = limits;
    fitValues();
}

void TrendChart::zoomValuesBy(double factor) {
    const double middle = (valueAxis_->min() + valueAxis_->max()) / 2;
    zoomValues(factor, middle);
}

// Positive shares move the range up: 0.1 turns 20 to 30 into 21 to 31.
void TrendChart::panValuesBy(double shareOfSpan) {
    const double shift = (valueAxis_->max() - valueAxis_->min()) * shareOfSpan;
    setValueRange(valueAxis_->min() + shift, valueAxis_->max() + shift);
}

void TrendChart::setLimitLines(int channel, double low, double high) {
    limitLines_[size_t(channel)] = {low, high};
    plot_->update();
}

void TrendChart::setMarkers(std::optional<qint64> a, std::optional<qint64> b) {
    markerA_ = a;
    markerB_ = b;
    plot_->update();
}

// In view coordinates, the inverse of valueAt() for time. Times outside the shown range give
// positions outside the plot.
double TrendChart::xOfTime(qint64 msecs) const {
    const QRectF plot = plotRect();
    return plot.left() + double(msecs - fromMsecs_) /
                             double(std::max<qint64>(toMsecs_ - fromMsecs_, 1)) * plot.width();
}

QRectF TrendChart::plotRect() const {
    return mapFromScene(chart()->mapRectToScene(chart()->plotArea())).boundingRect();
}

void TrendChart::updateBrokenToolTip() {
    QStringList broken;
    // Held channels count even while hidden, so a broken sensor behind a hidden curve is still
    // named.
    for (int ch = 0; ch < kTrendChannels; ++ch)
        if (holdsChannel(ch) && !points_[size_t(ch)].broken.isEmpty())
            broken << ChannelName(ch);
    const QString text = broken.isEmpty()
                             ? QString()
                             : QCoreApplication::translate("TrendChart", "传感器错误: %1")
                                   .arg(broken.join(QStringLiteral(", ")));
    // On the legend and a compact chart's name, never the whole plot: a tool tip
    // there would cover the readout.
    brokenText_ = text;
    if (chart()->legend()->isVisible())
        chart()->legend()->setToolTip(text);
    if (compactTitle_)
        compactTitle_->setToolTip(text);
}

// Three cases in order of rank: a zoomed range is kept, fixed limits are applied, and otherwise
// the range follows the points of the shown channels.
void TrendChart::fitValueAxis() {
    if (valueZoomed_)
        return;
    if (valueLimits_) {
        applyValueRange(valueLimits_->first, valueLimits_->second);
        return;
    }
    double low = 0;
    double high = 0;
    bool any = false;
    auto take = [&](const QList<QPointF>& points) {
        for (const QPointF& p : points) {
            // The neighbours beyond the edges lead the line out; they are not shown.
            if (std::isnan(p.y()) || p.x() < fromMsecs_ || p.x() > toMsecs_)
                continue;
            // The first value starts both bounds; starting from 0 would stretch 20 to 30 down to
            // 0.
            low = any ? std::min(low, p.y()) : p.y();
            high = any ? std::max(high, p.y()) : p.y();
            any = true;
        }
    };
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        if (!isChannelShown(ch))
            continue;
        take(points_[size_t(ch)].line);
        take(points_[size_t(ch)].lone);
    }
    if (!any)
        return; // nothing to fit: the axis stays where it was
    // About five steps; a compact chart labels fewer of them.
    const auto [niceLow, niceHigh] = FittedRange(low, high, 5);
    applyValueRange(niceLow, niceHigh);
}

void TrendChart::resizeEvent(QResizeEvent* event) {
    // Compared at the end: points are computed per column, so a new width is announced for a new
    // draw(), while a mere change of height is not.
    const int before = plotColumns();
    QChartView::resizeEvent(event);
    placeCompactPlot();
    updateValueTicks();
    if (plotColumns() != before)
        emit plotResized();
}

// Undoes the mapping used in painting: 50 px below the top of a 200 px plot from 20 to 30 reads
// 27.5. Not clamped, so positions beside the plot give values beyond the axes.
QPointF TrendChart::valueAt(const QPointF& viewPos) const {
    const QPointF inChart = chart()->mapFromScene(mapToScene(viewPos.toPoint()));
    const QRectF plot = chart()->plotArea();
    const double x = fromMsecs_ + (inChart.x() - plot.left()) / std::max(plot.width(), 1.0) *
                                      double(toMsecs_ - fromMsecs_);
    const double low = valueAxis_->min();
    const double high = valueAxis_->max();
    const double y =
        high - (inChart.y() - plot.top()) / std::max(plot.height(), 1.0) * (high - low);
    return {x, y};
}

bool TrendChart::overPlot(const QPointF& viewPos) const {
    return chart()->plotArea().contains(chart()->mapFromScene(mapToScene(viewPos.toPoint())));
}

// Keeps the given time at its share of the width: 0 to 10000 ms by 0.8 about 2500 asks for 500 to
// 8500. The span does not go below kMinTimeSpanMsecs, and nothing moves here until draw() is
// called.
void TrendChart::zoomTime(double factor, qint64 aboutMsecs) {
    const double span = std::max(double(toMsecs_ - fromMsecs_) * factor, double(kMinTimeSpanMsecs));
    const double share =
        double(aboutMsecs - fromMsecs_) / std::max(double(toMsecs_ - fromMsecs_), 1.0);
    const auto from = static_cast<qint64>(std::llround(aboutMsecs - share * span));
    emit timeViewRequested(from, from + static_cast<qint64>(std::llround(span)));
}

// The value given stays in place: 0 to 100 by 0.8 about 25 becomes 5 to 85.
void TrendChart::zoomValues(double factor, double about) {
    const double low = valueAxis_->min();
    const double high = valueAxis_->max();
    if ((high - low) * factor < 0.01 && factor < 1)
        return; // finer than the module reads
    setValueRange(about - (about - low) * factor, about + (high - about) * factor);
}

void TrendChart::wheelEvent(QWheelEvent* event) {
    // A wheel notch is 120 units; fine wheels and touchpads send fractions. Sideways scrolling
    // gives 0 and is left to the parent.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    const QPointF pos = event->position();
    const QPointF value = valueAt(pos);
    const double factor = std::pow(kWheelZoomStep, notches);
    const QPointF inChart = chart()->mapFromScene(mapToScene(pos.toPoint()));
    const bool overValueAxis = inChart.x() < chart()->plotArea().left();
    if ((event->modifiers() & Qt::ShiftModifier) || overValueAxis)
        zoomValues(factor, value.y());
    else
        zoomTime(factor, static_cast<qint64>(value.x()));
    event->accept();
}

void TrendChart::mousePressEvent(QMouseEvent* event) {
    QChartView::mousePressEvent(event); // the legend's markers
    const QPointF pos = event->position();
    if (!overPlot(pos))
        return;
    // Returns before the drag is set up, so the release does nothing more.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        emit markerRequested(static_cast<qint64>(valueAt(pos).x()));
        return;
    }
    // The ranges at the press are the base for panning; the current ones change during the drag.
    dragStart_ = pos;
    dragFromMsecs_ = fromMsecs_;
    dragToMsecs_ = toMsecs_;
    dragLow_ = valueAxis_->min();
    dragHigh_ = valueAxis_->max();
    if (event->button() == Qt::LeftButton)
        drag_ = (event->modifiers() & Qt::ShiftModifier) ? Drag::ValueRange : Drag::TimeRange;
    else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)
        drag_ = Drag::Pan;
    hideReadout();
}

void TrendChart::updateBand(const QPointF& viewPos) {
    const QRectF plot = chart()->plotArea();
    const QPointF a = chart()->mapFromScene(mapToScene(dragStart_.toPoint()));
    const QPointF b = chart()->mapFromScene(mapToScene(viewPos.toPoint()));
    QRectF rect;
    if (drag_ == Drag::TimeRange) {
        rect = QRectF(
            QPointF(std::clamp(std::min(a.x(), b.x()), plot.left(), plot.right()), plot.top()),
            QPointF(std::clamp(std::max(a.x(), b.x()), plot.left(), plot.right()), plot.bottom()));
    } else {
        rect = QRectF(
            QPointF(plot.left(), std::clamp(std::min(a.y(), b.y()), plot.top(), plot.bottom())),
            QPointF(plot.right(), std::clamp(std::max(a.y(), b.y()), plot.top(), plot.bottom())));
    }
    band_->setRect(chart()->mapRectToScene(rect));
    band_->show();
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
    QChartView::mouseMoveEvent(event);
    const QPointF pos = event->position();
    switch (drag_) {
    case Drag::None:
        if (overPlot(pos)) {
            pointer_ = pos;
            showReadout(pos);
        } else {
            // draw() uses pointer_ to decide on the readout, so it is cleared outside the plot.
            pointer_.reset();
            hideReadout();
        }
        return;
    case Drag::TimeRange:
    case Drag::ValueRange:
        updateBand(pos);
        return;
    case Drag::Pan: {
        const QRectF plot = chart()->plotArea();
        const QPointF moved = pos - dragStart_;
        // The shift is counted from the press, so steps do not add up. Moving 50 px to the right
        // on a 500 px plot showing 10 s asks for a view 1000 ms earlier: the curve follows the
        // pointer.
        const double span = double(dragToMsecs_ - dragFromMsecs_);
        const auto shift =
            static_cast<qint64>(std::llround(-moved.x() / std::max(plot.width(), 1.0) * span));
        // Small vertical movement is ignored, as setValueRange() would end the automatic fit.
        if (std::abs(moved.y()) > kDragThresholdPx) {
            const double shiftValue =
                moved.y() / std::max(plot.height(), 1.0) * (dragHigh_ - dragLow_);
            setValueRange(dragLow_ + shiftValue, dragHigh_ + shiftValue);
        }
        if (std::abs(moved.x()) > 0)
            emit timeViewRequested(dragFromMsecs_ + shift, dragToMsecs_ + shift);
        return;
    }
    }
}

void TrendChart::mouseReleaseEvent(QMouseEvent* event) {
    QChartView::mouseReleaseEvent(event);
    // Cleared before the signals below, since a draw() they cause shows the readout only with no
    // drag under way.
    const Drag drag = drag_;
    drag_ = Drag::None;
    band_->hide();
    const QPointF pos = event->position();
    const QPointF moved = pos - dragStart_;
    if (drag == Drag::TimeRange && std::abs(moved.x()) > kDragThresholdPx) {
        const double a = valueAt(dragStart_).x();
        const double b = valueAt(pos).x();
        // The release may lie outside the plot, where valueAt() goes beyond the range shown.
        const auto from = static_cast<qint64>(std::max(std::min(a, b), double(fromMsecs_)));
        const auto to = static_cast<qint64>(std::min(std::max(a, b), double(toMsecs_)));
        // Too narrow a band falls back to the least span: 500 ms in a 60 s view gives a factor of
        // 2000 / 60000, and the 2 s view holds the band's middle.
        if (to - from >= kMinTimeSpanMsecs)
            emit timeViewRequested(from, to);
        else
            zoomTime(double(kMinTimeSpanMsecs) / double(toMsecs_ - fromMsecs_), (from + to) / 2);
    } else if (drag == Drag::ValueRange && std::abs(moved.y()) > kDragThresholdPx) {
        const double a = valueAt(dragStart_).y();
        const double b = valueAt(pos).y();
        setValueRange(std::min(a, b), std::max(a, b));
    }
}

void TrendChart::mouseDoubleClickEvent(QMouseEvent* event) {
    QChartView::mouseDoubleClickEvent(event);
    // Ends a drag, so the release that follows the double click does nothing.
    drag_ = Drag::None;
    band_->hide();
    fitValues();
    emit fullViewRequested();
}

void TrendChart::leaveEvent(QEvent* event) {
    QChartView::leaveEvent(event);
    // Forgotten, or the next draw() would bring the readout back.
    pointer_.reset();
    hideReadout();
}

void TrendChart::keyPressEvent(QKeyEvent* event) {
    // The window's keys: the time view is the window's, shared by the charts.
    event->ignore();
}

// Empty before the first draw() and when no samples are in the shown range.
QString TrendChart::readoutAt(qint64 msecs) const {
    if (!history_ || range_.isEmpty())
        return {};
    // The tick nearest the time, within what is shown.
    const TrendRange after = history_->rangeBetween(msecs, std::numeric_limits<qint64>::max());
    // range_.last is one past the end. The search gives the sample at or after the time, and the
    // one before it wins if nearer: with samples at 1000 and 2000, 1400 gives the first, while
    // 1500 stays with the second.
    int index = std::clamp(after.first, range_.first, range_.last - 1);
    if (index > range_.first &&
        (index >= range_.last || history_->at(index).msecsSinceEpoch - msecs >
                                     msecs - history_->at(index - 1).msecsSinceEpoch))
        --index;
    const TrendSample& s = history_->at(index);
    QString text = QDateTime::fromMSecsSinceEpoch(s.msecsSinceEpoch)
                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        if (isChannelShown(ch))
            text += QStringLiteral("\n%1  %2").arg(ChannelName(ch), ReadingText(s, ch));
    }
    return text;
}

QString TrendChart::readoutText() const {
    return readoutBox_->isVisible() ? readout_->text() : QString();
}

void TrendChart::showReadout(const QPointF& viewPos) {
    const auto msecs = static_cast<qint64>(valueAt(viewPos).x());
    const QString text = readoutAt(msecs);
    if (text.isEmpty()) {
        hideReadout();
        return;
    }
    readout_->setText(text);
    readout_->setPos(4, 2);
    const QRectF plot = chart()->mapRectToScene(chart()->plotArea());
    // Measured after the text is set; 8 by 4 leaves 4 px at the sides and 2 px above and below.
    const QSizeF size = readout_->boundingRect().size() + QSizeF(8, 4);
    const QPointF at = mapToScene(viewPos.toPoint());
    // Beside the cursor, inside the plot.
    qreal x = at.x() + 14;
    // Goes to the left of the cursor when the right side is too short: at 500 with a box 120 wide
    // and the plot ending at 600, 634 is too far and x becomes 366.
    if (x + size.width() > plot.right())
        x = at.x() - 14 - size.width();
    // The inner max keeps the bounds in order when the box is taller than the plot.
    const qreal y =
        std::clamp(at.y() + 14, plot.top(), std::max(plot.top(), plot.bottom() - size.height()));
    readoutBox_->setRect(0, 0, size.width(), size.height());
    readoutBox_->setPos(std::max(x, plot.left()), y);
    readoutBox_->show();
    cursorLine_->setLine(at.x(), plot.top(), at.x(), plot.bottom());
    cursorLine_->show();
}

void TrendChart::hideReadout() {
    if (readoutBox_)
        readoutBox_->hide();
    if (cursorLine_)
        cursorLine_->hide();
}
