#pragma once

#include "TrendDecimation.h"
#include "TrendHistory.h"

#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QVector>
#include <array>
#include <optional>

class QCategoryAxis;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

// A chart of some of the six channels (all six, or one in the split view): per
// channel its runs of joined readings as lines and the readings joined to
// nothing as dots, in the channel's colour; a time axis and a temperature axis
// fitted to the shown channels. Points are decimated to the plot's pixel width
// first, so a redraw costs the same for a minute as for a day. The chart's own
// line series carry the legend and the axes' mapping; the points are painted
// by one item of the plot (Qt Charts lays out every series' points anew with
// a stroked outline on each change, some 2 ms per thousand points).
//
// The mouse: the wheel zooms the time axis about the cursor (with Shift, or
// over the temperature axis, the temperature axis); a drag with the left
// button picks a time range (with Shift a temperature range); a drag with the
// right or middle button pans; a double click shows everything again. The time
// axis is the window's to set (timeViewRequested), the temperature axis the
// chart's own. Under the cursor a readout gives the nearest tick's time and
// the values of the shown channels; it stays while the pointer is over the
// plot and follows new samples. A click with Ctrl asks for a marker at the
// time clicked (markerRequested). Keys are left to the window.
class TrendChart : public QChartView {
    Q_OBJECT
public:
    // channels: which of CH1..CH6 this chart holds (bit ch); a chart of more
    // than one has a legend whose markers hide and show their channel.
    explicit TrendChart(QWidget* parent = nullptr, unsigned channels = 0x3F);

    static QColor channelColor(int channel);

    // Draws range (of history) on a time axis from fromMsecs to toMsecs.
    void draw(const TrendHistory& history, TrendRange range, qint64 fromMsecs, qint64 toMsecs);

    bool holdsChannel(int channel) const { return (channels_ >> channel) & 1u; }
    // The legend's series of a channel; null for a channel this chart does not hold.
    QLineSeries* series(int channel) const { return series_[static_cast<size_t>(channel)]; }
    // The points drawn for a channel: its lines and its lone readings.
    const TrendSeriesPoints& points(int channel) const {
        return points_[static_cast<size_t>(channel)];
    }
    bool isChannelShown(int channel) const;
    void setChannelShown(int channel, bool shown);
    // Pixel columns the points are decimated to.
    int plotColumns() const;

    // Milliseconds since the epoch, labelled at round times.
    QCategoryAxis* timeAxis() const { return timeAxis_; }
    QValueAxis* valueAxis() const { return valueAxis_; }
    // The temperature range set by zoom or pan; off: fitted to what is shown.
    bool isValueZoomed() const { return valueZoomed_; }
    void setValueRange(double low, double high);
    // Back to the typed limits, or fitted to what is shown ("自动").
    void fitValues();
    // Typed limits of the temperature axis; none: "自动".
    void setValueLimits(std::optional<std::pair<double, double>> limits);
    std::optional<std::pair<double, double>> valueLimits() const { return valueLimits_; }
    // Zooms the temperature axis about its middle (factor < 1: in) or moves it
    // by a share of its span (up: positive).
    void zoomValuesBy(double factor);
    void panValuesBy(double shareOfSpan);

    // A channel's limit lines, drawn across the plot (NaN: none).
    void setLimitLines(int channel, double low, double high);
    // The two markers' times (none: not set), drawn as labelled lines.
    void setMarkers(std::optional<qint64> a, std::optional<qint64> b);

    // The view's x of a time and the plot area, in this view's coordinates.
    double xOfTime(qint64 msecs) const;
    QRectF plotRect() const;
    // Which shown channels have a broken reading in view ("传感器错误: CH3"), or "".
    QString brokenSensorText() const { return brokenText_; }
    // The title inside a compact chart's plot (null when not compact).
    QGraphicsSimpleTextItem* compactTitle() const { return compactTitle_; }

    // Small, as in the split view: no margins, the channel's name inside the
    // plot, the time axis' labels only where asked (the lowest chart), and a
    // plot area of fixed left and right edges, so the charts of a split view
    // share their time axis to the pixel.
    void setCompact(bool timeLabels);

    // The readout's text for the tick nearest to a time ("" without one).
    QString readoutAt(qint64 msecs) const;
    QString readoutText() const;

signals:
    void channelShownChanged(int channel, bool shown);
    // The plot's width changed: points decimated for the old one are off.
    void plotResized();
    // The user zoomed or panned the time axis to [from, to].
    void timeViewRequested(qint64 fromMsecs, qint64 toMsecs);
    // A double click: everything again.
    void fullViewRequested();
    // A click with Ctrl at a time of the plot.
    void markerRequested(qint64 msecs);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag { None, TimeRange, ValueRange, Pan };

    void buildAxes(QChart* chart);
    void buildSeries(QChart* chart);
    // The drag's band, the cursor's line and the readout, over the plot.
    void buildOverlays();
    // Fits the temperature axis to the shown channels' points in the shown time.
    void fitValueAxis();
    // Round ticks on both axes for their ranges and the plot's size.
    void updateTimeTicks();
    void updateValueTicks();
    void applyValueRange(double low, double high);
    void placeCompactPlot();
    void updateBrokenToolTip();
    QPointF valueAt(const QPointF& viewPos) const;
    bool overPlot(const QPointF& viewPos) const;
    void zoomTime(double factor, qint64 aboutMsecs);
    void zoomValues(double factor, double about);
    void showReadout(const QPointF& viewPos);
    void hideReadout();
    void updateBand(const QPointF& viewPos);

    unsigned channels_;
    std::array<QLineSeries*, kTrendChannels> series_{};
    class PlotItem;
    PlotItem* plot_ = nullptr;
    std::array<TrendSeriesPoints, kTrendChannels> points_{};
    QCategoryAxis* timeAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
    qint64 fromMsecs_ = 0;
    qint64 toMsecs_ = 0;
    const TrendHistory* history_ = nullptr;
    TrendRange range_;
    bool valueZoomed_ = false;
    std::optional<std::pair<double, double>> valueLimits_;
    bool compact_ = false;
    bool compactTimeLabels_ = false;
    std::array<std::pair<double, double>, kTrendChannels> limitLines_;
    std::optional<qint64> markerA_;
    std::optional<qint64> markerB_;
    // Where the pointer is over the plot; none once it left.
    std::optional<QPointF> pointer_;

    Drag drag_ = Drag::None;
    QPointF dragStart_;
    qint64 dragFromMsecs_ = 0;
    qint64 dragToMsecs_ = 0;
    double dragLow_ = 0;
    double dragHigh_ = 0;
    QGraphicsRectItem* band_ = nullptr;
    QGraphicsLineItem* cursorLine_ = nullptr;
    QGraphicsRectItem* readoutBox_ = nullptr;
    QGraphicsSimpleTextItem* readout_ = nullptr;
    QGraphicsSimpleTextItem* compactTitle_ = nullptr;
    QString brokenText_;
};
