#include "frmTrend.h"

#include "MessageBoxService.h"
#include "ReplyDecoder.h"
#include "SongFont.h"
#include "TrendChart.h"
#include "TrendCsv.h"
#include "TrendFeed.h"
#include "ValueTexts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("趋势图");
const QStringList kStatRows = {QStringLiteral("最新"), QStringLiteral("最小"),
                               QStringLiteral("最大"), QStringLiteral("平均")};

QString DefaultChooser(QWidget* parent, const QString& caption, const QString& suggested,
                       const QString& filter) {
    // The dialog asks before it overwrites a file that exists.
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

QString LatestText(const TrendSample& s, int ch) {
    if (s.isValue(ch))
        return QString::number(s.values[static_cast<size_t>(ch)], 'f', s.decimals);
    if (s.isBroken(ch))
        return BrokenSensorText();
    return OutcomeText(s.outcome).isEmpty() ? QStringLiteral("--") : OutcomeText(s.outcome);
}

} // namespace

frmTrend::frmTrend(std::unique_ptr<TrendFeed> feed, MessageBoxService& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(std::move(feed)), messages_(messages),
      chooseFile_(&DefaultChooser) {
    setObjectName(QStringLiteral("frmTrend"));
    setWindowTitle(kTitle);
    setFont(SongFont(10.5));
    sampler_ = std::make_unique<TrendSampler>(*feed_, history_);
    buildControls();
    connect(sampler_.get(), &TrendSampler::sampleAdded, this, [this] {
        if (isVisible()) // a hidden window is drawn when it shows again
            redraw();
        updateStatus();
    });
    connect(sampler_.get(), &TrendSampler::stateChanged, this, &frmTrend::updateStatus);
    connect(chart_, &TrendChart::plotResized, this, &frmTrend::redraw);
    connect(chart_, &TrendChart::channelShownChanged, this, [this] { updateStatus(); });
    resize(700, 560);
    redraw();
    updateStatus();
}

frmTrend::~frmTrend() {
    sampler_->stop();
}

void frmTrend::buildControls() {
    auto* bar = new QHBoxLayout;
    auto* intervalLabel = new QLabel(QStringLiteral("间隔(秒):"), this);
    interval_ = new QDoubleSpinBox(this);
    interval_->setObjectName(QStringLiteral("spinInterval"));
    interval_->setRange(TrendSampler::kMinIntervalMs / 1000.0,
                        TrendSampler::kMaxIntervalMs / 1000.0);
    interval_->setDecimals(1);
    interval_->setSingleStep(0.5);
    interval_->setValue(TrendSampler::kDefaultIntervalMs / 1000.0);
    interval_->setToolTip(QStringLiteral("0.5~60秒"));
    intervalLabel->setBuddy(interval_);
    connect(interval_, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
        sampler_->setIntervalMs(static_cast<int>(seconds * 1000 + 0.5));
        updateStatus();
    });

    pause_ = new QPushButton(QStringLiteral("暂停"), this);
    pause_->setObjectName(QStringLiteral("cmdPause"));
    connect(pause_, &QPushButton::clicked, this, &frmTrend::togglePause);
    clear_ = new QPushButton(QStringLiteral("清除"), this);
    clear_->setObjectName(QStringLiteral("cmdClear"));
    connect(clear_, &QPushButton::clicked, this, &frmTrend::clearHistory);

    auto* spanLabel = new QLabel(QStringLiteral("显示:"), this);
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("comboSpan"));
    span_->addItems({QStringLiteral("全部"), QStringLiteral("最近1分钟"),
                     QStringLiteral("最近10分钟"), QStringLiteral("最近1小时")});
    spanLabel->setBuddy(span_);
    connect(span_, &QComboBox::currentIndexChanged, this, &frmTrend::redraw);

    exportCsv_ = new QPushButton(QStringLiteral("导出CSV..."), this);
    exportCsv_->setObjectName(QStringLiteral("cmdExportCsv"));
    connect(exportCsv_, &QPushButton::clicked, this, &frmTrend::exportCsv);
    exportPng_ = new QPushButton(QStringLiteral("导出图片..."), this);
    exportPng_->setObjectName(QStringLiteral("cmdExportPng"));
    connect(exportPng_, &QPushButton::clicked, this, &frmTrend::exportPng);

    bar->addWidget(intervalLabel);
    bar->addWidget(interval_);
    bar->addWidget(pause_);
    bar->addWidget(clear_);
    bar->addSpacing(12);
    bar->addWidget(spanLabel);
    bar->addWidget(span_);
    bar->addStretch(1);
    bar->addWidget(exportCsv_);
    bar->addWidget(exportPng_);

    chart_ = new TrendChart(this);

    stats_ = new QTableWidget(kStatRows.size(), kTrendChannels, this);
    stats_->setObjectName(QStringLiteral("tableStats"));
    stats_->setFont(SongFont(9));
    stats_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stats_->setSelectionMode(QAbstractItemView::NoSelection);
    stats_->setFocusPolicy(Qt::NoFocus);
    stats_->setVerticalHeaderLabels(kStatRows);
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        auto* header = new QTableWidgetItem(QStringLiteral("CH%1").arg(ch + 1));
        header->setForeground(TrendChart::channelColor(ch));
        stats_->setHorizontalHeaderItem(ch, header);
        for (int row = 0; row < kStatRows.size(); ++row) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            stats_->setItem(row, ch, item);
        }
    }
    stats_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    stats_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    stats_->verticalHeader()->setDefaultSectionSize(stats_->fontMetrics().height() + 6);
    stats_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stats_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stats_->setFixedHeight(stats_->horizontalHeader()->sizeHint().height() +
                           kStatRows.size() * stats_->verticalHeader()->defaultSectionSize() + 4);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblStatus"));
    status_->setFont(SongFont(9));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(chart_, 1);
    layout->addWidget(stats_);
    layout->addWidget(status_);
}

void frmTrend::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    redraw();
    sampler_->start();
}

void frmTrend::closeEvent(QCloseEvent* event) {
    // Closing stops the reading; what was read stays for the next opening.
    sampler_->stop();
    event->accept();
}

std::pair<qint64, qint64> frmTrend::shownSpan() const {
    const qint64 span = kSpansMsecs[std::max(span_->currentIndex(), 0)];
    if (history_.isEmpty()) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        return {now - (span > 0 ? span : 60'000), now};
    }
    const qint64 last = history_.latest().msecsSinceEpoch;
    if (span > 0)
        return {last - span, last};
    const qint64 first = history_.at(0).msecsSinceEpoch;
    return {first, std::max(last, first + sampler_->intervalMs())};
}

TrendRange frmTrend::shownRange() const {
    const auto [from, to] = shownSpan();
    return history_.rangeBetween(from, to);
}

void frmTrend::loadHistory(const TrendHistory& samples) {
    history_.clear();
    for (int i = 0; i < samples.size(); ++i)
        history_.append(samples.at(i));
    redraw();
    updateStatus();
}

void frmTrend::redraw() {
    const auto [from, to] = shownSpan();
    const TrendRange range = history_.rangeBetween(from, to);
    chart_->draw(history_, range, from, to);
    updateStats(range);
}

void frmTrend::updateStats(TrendRange range) {
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        const TrendChannelStats s = history_.stats(ch, range);
        QStringList cells = {QString(), QString(), QString(), QString()};
        if (s.latest)
            cells[0] = LatestText(*s.latest, ch);
        if (s.count > 0) {
            cells[1] = QString::number(s.minimum, 'f', s.decimals);
            cells[2] = QString::number(s.maximum, 'f', s.decimals);
            // One digit more than was read: a mean lies between the steps.
            cells[3] = QString::number(s.mean, 'f', s.decimals + 1);
        }
        for (int row = 0; row < cells.size(); ++row)
            stats_->item(row, ch)->setText(cells[row]);
    }
}

void frmTrend::updateStatus() {
    QString text;
    switch (sampler_->state()) {
    case TrendSampler::State::Stopped:
        text = QStringLiteral("已停止");
        break;
    case TrendSampler::State::Paused:
        text = QStringLiteral("已暂停");
        break;
    case TrendSampler::State::PortClosed:
        text = QStringLiteral("串口未打开，读取已暂停");
        break;
    case TrendSampler::State::Reading:
        text = QStringLiteral("每 %1 秒读取一次").arg(sampler_->intervalMs() / 1000.0, 0, 'f', 1);
        break;
    }
    text += QStringLiteral("  |  已读 %1 次，无读数 %2 次，等待其他应答跳过 %3 次")
                .arg(history_.size())
                .arg(history_.failedCount())
                .arg(sampler_->ticksSkipped());
    if (!history_.isEmpty() && history_.latest().outcome != ReplyOutcome::Decoded)
        text += QStringLiteral("  |  上次: ") + OutcomeText(history_.latest().outcome);
    if (!lastExport_.isEmpty())
        text += QStringLiteral("  |  ") + lastExport_;
    status_->setText(text);
}

void frmTrend::togglePause() {
    sampler_->setPaused(!sampler_->isPaused());
    pause_->setText(sampler_->isPaused() ? QStringLiteral("继续") : QStringLiteral("暂停"));
}

void frmTrend::clearHistory() {
    history_.clear();
    lastExport_.clear();
    redraw();
    updateStatus();
}

bool frmTrend::writeFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
    // Written beside the target and renamed over it at the end, so a failed
    // export leaves the file the user chose as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && write(file) && file.commit())
        return true;
    const QString reason = file.errorString();
    file.cancelWriting();
    messages_.showMessage(QStringLiteral("无法写入文件 %1: %2").arg(path, reason),
                          MessageBoxService::Icon::Warning, kTitle);
    return false;
}

bool frmTrend::exportCsv() {
    const QString suggested =
        QStringLiteral("trend-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = chooseFile_(this, QStringLiteral("导出CSV"), suggested,
                                     QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return false;
    int rows = 0;
    const bool ok = writeFile(path, [this, &rows](QIODevice& device) {
        rows = WriteTrendCsv(history_, device);
        return rows >= 0;
    });
    if (ok) {
        lastExport_ = QStringLiteral("已导出 %1 行: %2").arg(rows).arg(path);
        updateStatus();
    }
    return ok;
}

bool frmTrend::exportPng() {
    const QString suggested =
        QStringLiteral("trend-%1.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = chooseFile_(this, QStringLiteral("导出图片"), suggested,
                                     QStringLiteral("PNG 图片 (*.png);;所有文件 (*)"));
    if (path.isEmpty())
        return false;
    const QPixmap picture = chart_->grab();
    const bool ok =
        writeFile(path, [&picture](QIODevice& device) { return picture.save(&device, "PNG"); });
    if (ok) {
        lastExport_ = QStringLiteral("已导出图片: %1").arg(path);
        updateStatus();
    }
    return ok;
}
