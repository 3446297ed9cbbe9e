#include "TrendChart.h"

#include "SongFont.h"
#include "TrendDecimation.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QResizeEvent>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// Six colours apart on a white plot, also for most colour-blind readers.
const std::array<QColor, kTrendChannels> kChannelColors = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x17, 0xbe, 0xcf),
};

// The temperature axis never spans less, so a steady reading is not all noise.
constexpr double kMinValueSpan = 1.0;

// Ends on whole steps of 1, 2 or 5 times a power of ten, about five of them.
struct NiceScale {
    double low;
    double high;
    int ticks;
};

NiceScale NiceScaleFor(double low, double high) {
    const double middle = (low + high) / 2;
    const double span = std::max(high - low, kMinValueSpan) * 1.1;
    low = middle - span / 2;
    high = middle + span / 2;
    const double raw = span / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude * 10;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (magnitude * factor >= raw) {
            step = magnitude * factor;
            break;
        }
    }
    const double niceLow = std::floor(low / step) * step;
    const double niceHigh = std::ceil(high / step) * step;
    const int ticks = static_cast<int>(std::lround((niceHigh - niceLow) / step)) + 1;
    return {niceLow, niceHigh, ticks};
}

} // namespace

QColor TrendChart::channelColor(int channel) {
    return kChannelColors[static_cast<size_t>(channel)];
}

TrendChart::TrendChart(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("chartTrend"));
    setRenderHint(QPainter::Antialiasing, false);
    auto* chart = new QChart;
    chart->setFont(SongFont(9));
    chart->legend()->setFont(SongFont(9));
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setAnimationOptions(QChart::NoAnimation);

    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis_->setTitleText(QStringLiteral("时间"));
    timeAxis_->setTitleFont(SongFont(9));
    timeAxis_->setLabelsFont(SongFont(8));
    timeAxis_->setTickCount(6);
    valueAxis_ = new QValueAxis;
    valueAxis_->setTitleText(QStringLiteral("温度 (℃)"));
    valueAxis_->setTitleFont(SongFont(9));
    valueAxis_->setLabelsFont(SongFont(8));
    chart->addAxis(timeAxis_, Qt::AlignBottom);
    chart->addAxis(valueAxis_, Qt::AlignLeft);

    for (int ch = 0; ch < kTrendChannels; ++ch) {
        auto* line = new QLineSeries;
        line->setName(QStringLiteral("CH%1").arg(ch + 1));
        line->setObjectName(line->name());
        line->setUseOpenGL(false);
        QPen pen(channelColor(ch));
        pen.setWidthF(1.5);
        line->setPen(pen);
        chart->addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(valueAxis_);
        series_[static_cast<size_t>(ch)] = line;
    }
    for (QLegendMarker* marker : chart->legend()->markers()) {
        connect(marker, &QLegendMarker::clicked, this, [this, marker] {
            const auto it = std::find(series_.begin(), series_.end(), marker->series());
            if (it != series_.end()) {
                const int ch = static_cast<int>(it - series_.begin());
                setChannelShown(ch, !isChannelShown(ch));
            }
        });
    }
    setChart(chart);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(now - 60000),
                        QDateTime::fromMSecsSinceEpoch(now));
    valueAxis_->setRange(0, 100);
}

bool TrendChart::isChannelShown(int channel) const {
    return series(channel)->isVisible();
}

void TrendChart::setChannelShown(int channel, bool shown) {
    QLineSeries* line = series(channel);
    if (line->isVisible() == shown)
        return;
    line->setVisible(shown);
    // A hidden series keeps its marker, drawn faint, so it can be clicked back.
    for (QLegendMarker* marker : chart()->legend()->markers(line)) {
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
    fitValueAxis();
    emit channelShownChanged(channel, shown);
}

int TrendChart::plotColumns() const {
    const int plot = static_cast<int>(chart()->plotArea().width());
    return std::max(plot > 0 ? plot : width(), 1);
}

void TrendChart::draw(const TrendHistory& history, TrendRange range, qint64 fromMsecs,
                      qint64 toMsecs) {
    if (toMsecs <= fromMsecs)
        toMsecs = fromMsecs + 1000;
    const int columns = plotColumns();
    std::array<QList<QPointF>, kTrendChannels> points;
    for (int ch = 0; ch < kTrendChannels; ++ch)
        points[size_t(ch)] = DecimateForColumns(history, ch, range, fromMsecs, toMsecs, columns);
    // Each change of an axis lays out every series' points anew: emptied
    // first, the series cost nothing then, and each new set is laid out once.
    for (QLineSeries* line : series_)
        line->clear();
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(fromMsecs),
                        QDateTime::fromMSecsSinceEpoch(toMsecs));
    timeAxis_->setFormat(toMsecs - fromMsecs > 24LL * 3600 * 1000 ? QStringLiteral("MM-dd HH:mm")
                                                                  : QStringLiteral("HH:mm:ss"));
    fitValueAxis(points);
    for (int ch = 0; ch < kTrendChannels; ++ch)
        series(ch)->replace(points[size_t(ch)]);
}

void TrendChart::fitValueAxis() {
    std::array<QList<QPointF>, kTrendChannels> points;
    for (int ch = 0; ch < kTrendChannels; ++ch)
        points[size_t(ch)] = series(ch)->points();
    fitValueAxis(points);
}

void TrendChart::fitValueAxis(const std::array<QList<QPointF>, kTrendChannels>& points) {
    double low = 0;
    double high = 0;
    bool any = false;
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        if (!isChannelShown(ch))
            continue;
        for (const QPointF& p : points[size_t(ch)]) {
            if (std::isnan(p.y()))
                continue;
            low = any ? std::min(low, p.y()) : p.y();
            high = any ? std::max(high, p.y()) : p.y();
            any = true;
        }
    }
    if (!any)
        return; // nothing to fit: the axis stays where it was
    const NiceScale scale = NiceScaleFor(low, high);
    valueAxis_->setTickCount(scale.ticks);
    valueAxis_->setRange(scale.low, scale.high);
}

void TrendChart::resizeEvent(QResizeEvent* event) {
    const int before = plotColumns();
    QChartView::resizeEvent(event);
    if (plotColumns() != before)
        emit plotResized();
}
