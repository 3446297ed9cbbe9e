/*
 * Shows the counters of one line as a table. Changes of the counters reach refresh() through
 * scheduleRefresh() and a single-shot timer, which gathers a burst into one redraw; a direct call
 * of refresh() skips the wait. Table, label and clipboard text are built from the counters
 * themselves, so the window holds no figures of its own beyond what it displays.
 */
#include "frmStatistics.h"

#include "LineCounters.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A burst of replies is shown once; a person reads no faster.
constexpr int kRefreshDelayMs = 200;

} // namespace

frmStatistics::frmStatistics(LineCounters& counters, QWidget* parent)
    : QWidget(parent, Qt::Window), counters_(counters) {
    setObjectName(QStringLiteral("frmStatistics"));
    setWindowTitle(QCoreApplication::translate("frmStatistics", "通信统计"));

    since_ = new QLabel(this);
    since_->setObjectName(QStringLiteral("labelSince"));
    table_ = new QTableWidget(0, static_cast<int>(CountsColumnTitles().size()), this);
    table_->setObjectName(QStringLiteral("tableStatistics"));
    table_->setHorizontalHeaderLabels(CountsColumnTitles());
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus); // nothing to select or edit in it
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* clear = new QPushButton(QCoreApplication::translate("frmStatistics", "清零"), this);
    clear->setObjectName(QStringLiteral("cmdClearStatistics"));
    connect(clear, &QPushButton::clicked, &counters_, &LineCounters::reset);
    auto* copy = new QPushButton(QCoreApplication::translate("frmStatistics", "复制"), this);
    copy->setObjectName(QStringLiteral("cmdCopyStatistics"));
    connect(copy, &QPushButton::clicked, this, &frmStatistics::copyToClipboard);

    auto* buttons = new QHBoxLayout;
    // The stretch gives the label the spare width and keeps the buttons at the right.
    buttons->addWidget(since_, 1);
    buttons->addWidget(clear);
    buttons->addWidget(copy);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(table_);
    resize(900, 360);

    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshDelayMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &frmStatistics::refresh);
    connect(&counters_, &LineCounters::changed, this, &frmStatistics::scheduleRefresh);
    // A direct call, since scheduleRefresh() does nothing while the window is not yet visible.
    refresh();
}

void frmStatistics::scheduleRefresh() {
    // A running timer is left alone: restarted at each change, it would put the redraw off for as
    // long as replies kept coming closer than the delay.
    if (isVisible() && !refreshTimer_.isActive())
        refreshTimer_.start();
}

void frmStatistics::refresh() {
    // Whatever was pending is covered by this redraw.
    refreshTimer_.stop();
    since_->setText(SinceText(counters_));
    const QList<QStringList> rows = CountsRows(counters_);
    // Surplus rows go with their items; added rows start without items, which the loop creates.
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < rows[row].size(); ++column) {
            QTableWidgetItem* item = table_->item(row, column);
            // Cells keep their item between refreshes, so the alignment is set once, at creation.
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                   : Qt::AlignRight | Qt::AlignVCenter);
                table_->setItem(row, column, item);
            }
            item->setText(rows[row][column]);
        }
}

void frmStatistics::copyToClipboard() {
    // Taken from the counters, so it can be ahead of a table that still waits for its timer.
    QApplication::clipboard()->setText(CountersText(counters_));
}
