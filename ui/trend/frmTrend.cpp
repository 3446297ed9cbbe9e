#include "frmTrend.h"

#include "ElidedLabel.h"
#include "MessageBoxService.h"
#include "ReplyDecoder.h"
#include "SaveFolder.h"
#include "SongFont.h"
#include "TrendChart.h"
#include "TrendCsv.h"
#include "TrendFeed.h"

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
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Functions, not constants: the texts are translated when the window is built.
QString Title() {
    return QCoreApplication::translate("frmTrend", "趋势图");
}
QStringList StatRows() {
    return {QCoreApplication::translate("frmTrend", "最新"),
            QCoreApplication::translate("frmTrend", "最小"),
            QCoreApplication::translate("frmTrend", "最大"),
            QCoreApplication::translate("frmTrend", "平均")};
}

QString DefaultChooser(QWidget* parent, const QString& caption, const QString& suggested,
                       const QString& filter) {
    // The dialog asks before it overwrites a file that exists.
    return AskSaveFileName(parent, caption, suggested, filter);
}

QString SuggestedName(const QString& stem, const QString& suffix) {
    return QStringLiteral("%1-%2.%3")
        .arg(stem, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")),
             suffix);
}

QString ShownTime(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

frmTrend::frmTrend(std::unique_ptr<TrendFeed> feed, MessageBoxService& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(std::move(feed)), messages_(messages),
      chooseFile_(&DefaultChooser) {
    setObjectName(QStringLiteral("frmTrend"));
    setWindowTitle(Title());
    setFont(SongFont(10.5));
    sampler_ = std::make_unique<TrendSampler>(*feed_, history_);
    buildControls();
    connect(sampler_.get(), &TrendSampler::sampleAdded, this, &frmTrend::onSampleAdded);
    connect(sampler_.get(), &TrendSampler::stateChanged, this, &frmTrend::updateStatus);
    connect(chart_, &TrendChart::channelShownChanged, this, [this] {
        if (isSplit())
            redraw(); // the split view shows the channels the legend shows
        updateStatus();
    });
    // Beside the main window on a 1920 x 1080 screen.
    resize(640, 620);
    redraw();
    updateStatus();
}

frmTrend::~frmTrend() {
    sampler_->stop();
}

void frmTrend::connectChart(TrendChart* chart) {
    connect(chart, &TrendChart::plotResized, this, &frmTrend::redraw);
    connect(chart, &TrendChart::timeViewRequested, this, &frmTrend::setTimeView);
    connect(chart, &TrendChart::fullViewRequested, this, &frmTrend::showFullView);
}

void frmTrend::onSampleAdded() {
    if (isRecording()) {
        const FileResult written = recording_.append(TrendCsvRow(history_.latest()));
        if (written.ok) {
            ++recordedRows_;
        } else {
            const QString path = recording_.path();
            recording_.close();
            record_->setText(QCoreApplication::translate("frmTrend", "记录到文件..."));
            lastExport_ = QCoreApplication::translate("frmTrend", "记录中断, 已记录 %1 行: %2")
                              .arg(recordedRows_)
                              .arg(path);
            showWriteFailure(path, written.reason);
        }
    }
    if (isVisible()) // a hidden window is drawn when it shows again
        redraw();
    updateStatus();
}

void frmTrend::buildControls() {
    auto* bar = new QHBoxLayout;
    auto* intervalLabel = new QLabel(QCoreApplication::translate("frmTrend", "间隔(秒):"), this);
    interval_ = new QDoubleSpinBox(this);
    interval_->setObjectName(QStringLiteral("spinInterval"));
    interval_->setRange(TrendSampler::kMinIntervalMs / 1000.0,
                        TrendSampler::kMaxIntervalMs / 1000.0);
    interval_->setDecimals(1);
    interval_->setSingleStep(0.5);
    interval_->setValue(TrendSampler::kDefaultIntervalMs / 1000.0);
    interval_->setToolTip(QCoreApplication::translate("frmTrend", "0.5~60秒"));
    intervalLabel->setBuddy(interval_);
    connect(interval_, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
        sampler_->setIntervalMs(static_cast<int>(seconds * 1000 + 0.5));
        updateStatus();
    });

    pause_ = new QPushButton(QCoreApplication::translate("frmTrend", "暂停"), this);
    pause_->setObjectName(QStringLiteral("cmdPause"));
    connect(pause_, &QPushButton::clicked, this, &frmTrend::togglePause);
    clear_ = new QPushButton(QCoreApplication::translate("frmTrend", "清除"), this);
    clear_->setObjectName(QStringLiteral("cmdClear"));
    connect(clear_, &QPushButton::clicked, this, &frmTrend::clearHistory);

    auto* spanLabel = new QLabel(QCoreApplication::translate("frmTrend", "显示:"), this);
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("comboSpan"));
    span_->addItems({QCoreApplication::translate("frmTrend", "全部"),
                     QCoreApplication::translate("frmTrend", "最近1分钟"),
                     QCoreApplication::translate("frmTrend", "最近10分钟"),
                     QCoreApplication::translate("frmTrend", "最近1小时")});
    spanLabel->setBuddy(span_);
    connect(span_, &QComboBox::currentIndexChanged, this, &frmTrend::showFullView);

    splitView_ = new QCheckBox(QCoreApplication::translate("frmTrend", "分开显示"), this);
    splitView_->setObjectName(QStringLiteral("checkSplit"));
    connect(splitView_, &QCheckBox::toggled, this, &frmTrend::setSplit);

    exportCsv_ = new QPushButton(QCoreApplication::translate("frmTrend", "导出CSV..."), this);
    exportCsv_->setObjectName(QStringLiteral("cmdExportCsv"));
    connect(exportCsv_, &QPushButton::clicked, this, &frmTrend::exportCsv);
    exportPng_ = new QPushButton(QCoreApplication::translate("frmTrend", "导出图片..."), this);
    exportPng_->setObjectName(QStringLiteral("cmdExportPng"));
    connect(exportPng_, &QPushButton::clicked, this, &frmTrend::exportPng);
    record_ = new QPushButton(QCoreApplication::translate("frmTrend", "记录到文件..."), this);
    record_->setObjectName(QStringLiteral("cmdRecord"));
    connect(record_, &QPushButton::clicked, this, &frmTrend::toggleRecording);
    // Wide enough for either of its texts: nothing moves when it changes.
    record_->setText(QCoreApplication::translate("frmTrend", "停止记录"));
    const int stopWidth = record_->sizeHint().width();
    record_->setText(QCoreApplication::translate("frmTrend", "记录到文件..."));
    record_->setMinimumWidth(std::max(stopWidth, record_->sizeHint().width()));

    bar->addWidget(intervalLabel);
    bar->addWidget(interval_);
    bar->addWidget(pause_);
    bar->addWidget(clear_);
    bar->addSpacing(12);
    bar->addWidget(spanLabel);
    bar->addWidget(span_);
    bar->addWidget(splitView_);
    bar->addStretch(1);
    // The files in a row of their own, so the window fits beside the main one.
    auto* files = new QHBoxLayout;
    files->addStretch(1);
    files->addWidget(exportCsv_);
    files->addWidget(exportPng_);
    files->addWidget(record_);

    chart_ = new TrendChart(this);
    connectChart(chart_);
    splitPanel_ = new QWidget(this);
    splitPanel_->setObjectName(QStringLiteral("panelSplit"));
    auto* splitLayout = new QVBoxLayout(splitPanel_);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    splitLayout->setSpacing(0);
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        auto* one = new TrendChart(splitPanel_, 1u << ch);
        one->setObjectName(QStringLiteral("chartTrendCH%1").arg(ch + 1));
        one->setMinimumHeight(60);
        connectChart(one);
        splitLayout->addWidget(one, 1);
        split_[static_cast<size_t>(ch)] = one;
    }
    splitPanel_->hide();

    stats_ = new QTableWidget(StatRows().size(), kTrendChannels, this);
    stats_->setObjectName(QStringLiteral("tableStats"));
    stats_->setFont(SongFont(9));
    stats_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stats_->setSelectionMode(QAbstractItemView::NoSelection);
    stats_->setFocusPolicy(Qt::NoFocus);
    stats_->setVerticalHeaderLabels(StatRows());
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        auto* header = new QTableWidgetItem(QStringLiteral("CH%1 (℃)").arg(ch + 1));
        header->setForeground(TrendChart::channelColor(ch));
        stats_->setHorizontalHeaderItem(ch, header);
        for (int row = 0; row < StatRows().size(); ++row) {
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
                           StatRows().size() * stats_->verticalHeader()->defaultSectionSize() + 4);

    // Elided: the window's width never follows the status text.
    status_ = new ElidedLabel(this);
    status_->setObjectName(QStringLiteral("lblStatus"));
    status_->setFont(SongFont(9));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(files);
    layout->addWidget(chart_, 1);
    layout->addWidget(splitPanel_, 1);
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
    if (zoomed_)
        return {zoomFrom_, zoomTo_};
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

bool frmTrend::isSplit() const {
    return splitView_->isChecked();
}

void frmTrend::setSplit(bool split) {
    if (splitView_->isChecked() != split) {
        splitView_->setChecked(split); // comes back here through toggled
        return;
    }
    chart_->setVisible(!split);
    splitPanel_->setVisible(split);
    redraw();
}

void frmTrend::setTimeView(qint64 fromMsecs, qint64 toMsecs) {
    if (toMsecs <= fromMsecs)
        return;
    zoomed_ = false;
    const auto [fullFrom, fullTo] = shownSpan();
    if (fromMsecs <= fullFrom && toMsecs >= fullTo) {
        redraw(); // zoomed out to all there is: the span follows the readings again
        return;
    }
    zoomed_ = true;
    zoomFrom_ = fromMsecs;
    zoomTo_ = toMsecs;
    redraw();
}

void frmTrend::showFullView() {
    zoomed_ = false;
    chart_->fitValues();
    for (TrendChart* one : split_)
        one->fitValues();
    redraw();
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
    if (isSplit()) {
        int lowest = -1;
        for (int ch = 0; ch < kTrendChannels; ++ch)
            lowest = chart_->isChannelShown(ch) ? ch : lowest;
        for (int ch = 0; ch < kTrendChannels; ++ch) {
            TrendChart* one = split_[static_cast<size_t>(ch)];
            one->setVisible(chart_->isChannelShown(ch));
            one->setCompact(ch == lowest); // one time axis under them all
            if (one->isVisible() || !isVisible())
                one->draw(history_, range, from, to);
        }
    } else {
        chart_->draw(history_, range, from, to);
    }
    updateStats(range);
}

void frmTrend::updateStats(TrendRange range) {
    const std::array<TrendChannelStats, kTrendChannels> all = history_.statsOfAll(range);
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        const TrendChannelStats& s = all[static_cast<size_t>(ch)];
        QStringList cells = {QString(), QString(), QString(), QString()};
        if (s.latest)
            cells[0] = ReadingText(*s.latest, ch);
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
        text = QCoreApplication::translate("frmTrend", "已停止");
        break;
    case TrendSampler::State::Paused:
        text = QCoreApplication::translate("frmTrend", "已暂停");
        break;
    case TrendSampler::State::PortClosed:
        text = QCoreApplication::translate("frmTrend", "串口未打开，读取已暂停");
        break;
    case TrendSampler::State::Reading:
        text = QCoreApplication::translate("frmTrend", "每 %1 秒读取一次")
                   .arg(sampler_->intervalMs() / 1000.0, 0, 'f', 1);
        break;
    }
    text += QCoreApplication::translate("frmTrend",
                                        "  |  已读 %1 次，无读数 %2 次，等待其他应答跳过 %3 次")
                .arg(history_.tickCount())
                .arg(history_.failedCount())
                .arg(sampler_->ticksSkipped());
    if (!history_.isEmpty() && !history_.latest().isBreak() &&
        history_.latest().outcome != ReplyOutcome::Decoded)
        text += QCoreApplication::translate("frmTrend", "  |  上次: ") +
                OutcomeText(history_.latest().outcome);
    if (isRecording())
        text += QCoreApplication::translate("frmTrend", "  |  记录中 %1 行: %2")
                    .arg(recordedRows_)
                    .arg(recording_.path());
    if (!lastExport_.isEmpty())
        text += QStringLiteral("  |  ") + lastExport_;
    status_->setFullText(text);
}

void frmTrend::togglePause() {
    sampler_->setPaused(!sampler_->isPaused());
    pause_->setText(sampler_->isPaused() ? QCoreApplication::translate("frmTrend", "继续")
                                         : QCoreApplication::translate("frmTrend", "暂停"));
}

void frmTrend::clearHistory() {
    history_.clear();
    lastExport_.clear();
    zoomed_ = false;
    redraw();
    updateStatus();
}

void frmTrend::showWriteFailure(const QString& path, const QString& reason) {
    updateStatus();
    messages_.showMessage(
        QCoreApplication::translate("frmTrend", "无法写入文件 %1: %2").arg(path, reason),
        MessageBoxService::Icon::Warning, Title());
}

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

bool frmTrend::exportCsv() {
    const QString path =
        chooseFile_(this, QCoreApplication::translate("frmTrend", "导出CSV"),
                    SuggestedName(QStringLiteral("trend"), QStringLiteral("csv")),
                    QCoreApplication::translate("frmTrend", "CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return false;
    int rows = 0;
    const bool ok = writeFile(path, [this, &rows](FileReplacer& file) {
        FileResult result;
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

QImage frmTrend::picture() const {
    QWidget* plot = isSplit() ? splitPanel_ : static_cast<QWidget*>(chart_);
    const QPixmap chart = plot->grab();
    const QPixmap table = stats_->grab();
    const qreal ratio = chart.devicePixelRatio();

    const auto [from, to] = shownSpan();
    const TrendSource source = feed_->source();
    QStringList first = {Title(), ShownTime(from) + QStringLiteral(" ~ ") + ShownTime(to)};
    QStringList second;
    if (!source.port.isEmpty())
        second << QCoreApplication::translate("frmTrend", "串口 ") + source.port;
    if (!source.station.isEmpty())
        second << QCoreApplication::translate("frmTrend", "站号 ") + source.station;
    if (!source.moduleId.isEmpty())
        second << QStringLiteral("ID ") + source.moduleId;
    const QStringList lines = {first.join(QStringLiteral("    ")),
                               second.join(QStringLiteral("    "))};

    const QFont font = SongFont(10.5);
    const QFontMetrics metrics(font);
    const int margin = 8;
    const int headerHeight = margin + int(lines.size()) * metrics.height() + margin / 2;
    const QSize chartSize = chart.deviceIndependentSize().toSize();
    const QSize tableSize = table.deviceIndependentSize().toSize();
    const int width = std::max(chartSize.width(), tableSize.width());
    QImage image(QSize(width, headerHeight + chartSize.height() + tableSize.height()) * ratio,
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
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

bool frmTrend::toggleRecording() {
    if (isRecording()) {
        lastExport_ = QCoreApplication::translate("frmTrend", "已记录 %1 行: %2")
                          .arg(recordedRows_)
                          .arg(recording_.path());
        recording_.close();
        record_->setText(QCoreApplication::translate("frmTrend", "记录到文件..."));
        updateStatus();
        return false;
    }
    const QString path =
        chooseFile_(this, QCoreApplication::translate("frmTrend", "记录到文件"),
                    SuggestedName(QStringLiteral("trend-log"), QStringLiteral("csv")),
                    QCoreApplication::translate("frmTrend", "CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return false;
    FileResult result = recording_.open(path);
    // A new or empty file starts with the header; rows go on after those there.
    if (result.ok && QFileInfo(path).size() == 0)
        result = recording_.append(TrendCsvHeader());
    if (!result.ok) {
        recording_.close();
        showWriteFailure(path, result.reason);
        return false;
    }
    recordedRows_ = 0;
    record_->setText(QCoreApplication::translate("frmTrend", "停止记录"));
    updateStatus();
    return true;
}
