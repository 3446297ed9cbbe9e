#pragma once

#include "TrendHistory.h"

#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>
#include <array>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

// The chart of the six channels: one line series per channel, CH1..CH6, each
// in its colour, a legend whose markers hide and show their series, a time
// axis and a temperature axis. A gap is a NaN point, where the line breaks.
// Points are decimated to the plot's pixel width before they reach a series,
// so a redraw costs the same for a minute as for a day.
class TrendChart : public QChartView {
    Q_OBJECT
public:
    explicit TrendChart(QWidget* parent = nullptr);

    static QColor channelColor(int channel);

    // Draws range (of history) on a time axis from fromMsecs to toMsecs.
    void draw(const TrendHistory& history, TrendRange range, qint64 fromMsecs, qint64 toMsecs);

    QLineSeries* series(int channel) const { return series_[static_cast<size_t>(channel)]; }
    bool isChannelShown(int channel) const;
    void setChannelShown(int channel, bool shown);
    // Pixel columns the points are decimated to.
    int plotColumns() const;

signals:
    void channelShownChanged(int channel, bool shown);
    // The plot's width changed: points decimated for the old one are off.
    void plotResized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Fits the temperature axis to the shown channels' points.
    void fitValueAxis();
    void fitValueAxis(const std::array<QList<QPointF>, kTrendChannels>& points);

    std::array<QLineSeries*, kTrendChannels> series_{};
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
};
