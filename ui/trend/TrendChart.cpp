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
    for (int ch = 0; ch < kTrendChannels; ++ch)
        series(ch)->replace(DecimateForColumns(history, ch, range, fromMsecs, toMsecs, columns));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(fromMsecs),
                        QDateTime::fromMSecsSinceEpoch(toMsecs));
    timeAxis_->setFormat(toMsecs - fromMsecs > 24LL * 3600 * 1000 ? QStringLiteral("MM-dd HH:mm")
                                                                  : QStringLiteral("HH:mm:ss"));
    fitValueAxis();
}

void TrendChart::fitValueAxis() {
    double low = 0;
    double high = 0;
    bool any = false;
    for (QLineSeries* line : series_) {
        if (!line->isVisible())
            continue;
        for (const QPointF& p : line->points()) {
            if (std::isnan(p.y()))
                continue;
            low = any ? std::min(low, p.y()) : p.y();
            high = any ? std::max(high, p.y()) : p.y();
            any = true;
        }
    }
    if (!any)
        return; // nothing to fit: the axis stays where it was
    const double span = std::max(high - low, kMinValueSpan);
    const double middle = (low + high) / 2;
    valueAxis_->setRange(middle - span * 0.55, middle + span * 0.55);
    valueAxis_->applyNiceNumbers();
}

void TrendChart::resizeEvent(QResizeEvent* event) {
    const int before = plotColumns();
    QChartView::resizeEvent(event);
    if (plotColumns() != before)
        emit plotResized();
}
