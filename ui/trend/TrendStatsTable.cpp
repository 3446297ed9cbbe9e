/*
 * Shows trend statistics in a grid whose items are all created in the constructor and afterwards
 * only rewritten. Each showStats call first shows or hides the marker rows, then updates the row
 * headings, passes the cells through setCell, and last fits the widget's height to the visible
 * rows. setCell compares a reading with limits_ and stores the verdict in the item itself, where
 * isBeyondLimit finds it. The text export reads the same items back, so it matches what is on
 * screen.
 */
#include "TrendStatsTable.h"

#include "SongFont.h"
#include "TrendChart.h"
#include "TrendCsv.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <cmath>
#include <limits>

namespace {

// Stands both for a limit that is not set and for a cell value that must not be checked against
// limits.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

QString RowName(int row) {
    switch (row) {
    case TrendStatsTable::Latest:
        return QCoreApplication::translate("frmTrend", "最新");
    case TrendStatsTable::AtA:
        return QStringLiteral("A");
    case TrendStatsTable::AtB:
        return QStringLiteral("B");
    case TrendStatsTable::Delta:
        return QStringLiteral("B-A");
    case TrendStatsTable::Minimum:
        return QCoreApplication::translate("frmTrend", "最小");
    case TrendStatsTable::Maximum:
        return QCoreApplication::translate("frmTrend", "最大");
    default:
        return QCoreApplication::translate("frmTrend", "平均");
    }
}

// In local time, as fromMSecsSinceEpoch gives it.
QString ClockTime(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

TrendStatsTable::TrendStatsTable(QWidget* parent) : QTableWidget(RowCount, kTrendChannels, parent) {
    // A default pair would be 0 and 0, which would mark every reading other than zero as beyond
    // its limits.
    limits_.fill({NaN, NaN});
    setObjectName(QStringLiteral("tableStats"));
    setFont(SongFont(9));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    for (int row = 0; row < RowCount; ++row)
        setVerticalHeaderItem(row, new QTableWidgetItem(RowName(row)));
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        auto* header = new QTableWidgetItem(QStringLiteral("CH%1 (℃)").arg(ch + 1));
        header->setForeground(TrendChart::channelColor(ch));
        setHorizontalHeaderItem(ch, header);
        // Each cell gets its item here, so setCell, isBeyondLimit and text can use item() without
        // a null check.
        for (int row = 0; row < RowCount; ++row) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            setItem(row, ch, item);
        }
    }
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* copy = new QAction(QCoreApplication::translate("frmTrend", "复制表格"), this);
    copy->setObjectName(QStringLiteral("actionCopyTable"));
    copy->setShortcut(QKeySequence::Copy);
    // The table takes no focus, so a shortcut bound to the widget would not fire; this one works
    // anywhere in the window.
    copy->setShortcutContext(Qt::WindowShortcut);
    connect(copy, &QAction::triggered, this, &TrendStatsTable::copyToClipboard);
    // Adding the action to the widget both activates its shortcut and, with the policy below, puts
    // it in the context menu.
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    for (int row : {AtA, AtB, Delta})
        setRowHidden(row, true);
    fitHeight();
}

// The same sum as in fitHeight, with all rows counted whether hidden or not; keep the two in step.
int TrendStatsTable::heightWithMarkers() const {
    return horizontalHeader()->sizeHint().height() +
           RowCount * verticalHeader()->defaultSectionSize() + 4;
}

// The scroll bars are off, so a height that is too small would cut rows off. Must run again
// whenever a row is shown or hidden.
void TrendStatsTable::fitHeight() {
    int rows = 0;
    for (int row = 0; row < RowCount; ++row)
        rows += isRowHidden(row) ? 0 : 1;
    setFixedHeight(horizontalHeader()->sizeHint().height() +
                   rows * verticalHeader()->defaultSectionSize() + 4);
}

// Only stores the limits: cells keep their old marking until the next showStats.
void TrendStatsTable::setLimits(
    const std::array<std::pair<double, double>, kTrendChannels>& limits) {
    limits_ = limits;
}

bool TrendStatsTable::isBeyondLimit(int row, int ch) const {
    return item(row, ch)->data(Qt::UserRole).toBool();
}

// value is the number checked against the limits, apart from the text shown; NaN leaves the cell
// unmarked. A reading equal to a limit is still within it: with limits 10 and 50, 50.0 stays plain
// and 50.1 is marked.
void TrendStatsTable::setCell(int row, int ch, const QString& text, double value) {
    QTableWidgetItem* cell = item(row, ch);
    const auto [low, high] = limits_[size_t(ch)];
    const bool beyond = !std::isnan(value) &&
                        ((!std::isnan(low) && value < low) || (!std::isnan(high) && value > high));
    // Each change repaints the table: on every redraw only what differs.
    if (cell->text() != text)
        cell->setText(text);
    // A new item has no stored flag, and that reads as false too. The isValid test lets the first
    // call through so the flag and colours get set once.
    if (cell->data(Qt::UserRole).toBool() == beyond && cell->data(Qt::UserRole).isValid())
        return;
    cell->setData(Qt::UserRole, beyond);
    cell->setForeground(beyond ? QColor(0xc0, 0x00, 0x00) : palette().color(QPalette::Text));
    cell->setBackground(beyond ? QColor(0xff, 0xe0, 0xe0) : QColor(Qt::transparent));
    cell->setToolTip(beyond ? QCoreApplication::translate("frmTrend", "超出限值") : QString());
}

void TrendStatsTable::showStats(const TrendHistory& history,
                                const std::array<TrendChannelStats, kTrendChannels>& all,
                                const TrendMarkerReport* markers) {
    const bool withMarkers = markers != nullptr;
    // Equal means the row is in the wrong state: hidden with markers, or shown without. Only then
    // is it touched.
    for (int row : {AtA, AtB, Delta})
        if (isRowHidden(row) == withMarkers)
            setRowHidden(row, !withMarkers);
    const QString between = withMarkers ? QStringLiteral(" (A~B)") : QString();
    for (int row : {Minimum, Maximum, Mean})
        if (verticalHeaderItem(row)->text() != RowName(row) + between)
            verticalHeaderItem(row)->setText(RowName(row) + between);
    if (markers) {
        verticalHeaderItem(AtA)->setText(QStringLiteral("A ") +
                                         ClockTime(markers->a(history).msecsSinceEpoch));
        verticalHeaderItem(AtB)->setText(QStringLiteral("B ") +
                                         ClockTime(markers->b(history).msecsSinceEpoch));
        verticalHeaderItem(Delta)->setText(QCoreApplication::translate("frmTrend", "B-A (Δt %1 秒)")
                                               .arg(markers->deltaMsecs / 1000.0, 0, 'f', 3));
    }
    // Minimum, maximum and mean narrow to the stretch between the markers; the latest reading
    // below comes from all either way.
    const auto& stats = markers ? markers->between : all;
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        const TrendChannelStats& s = all[size_t(ch)];
        // The text may also name a failure or a broken sensor, so the value is handed over only
        // when the channel has one.
        setCell(Latest, ch, s.latest ? ReadingText(*s.latest, ch) : QString(),
                s.latest && s.latest->isValue(ch) ? s.latest->values[size_t(ch)] : NaN);
        if (markers) {
            const TrendSample& a = markers->a(history);
            const TrendSample& b = markers->b(history);
            setCell(AtA, ch, ReadingText(a, ch), a.isValue(ch) ? a.values[size_t(ch)] : NaN);
            setCell(AtB, ch, ReadingText(b, ch), b.isValue(ch) ? b.values[size_t(ch)] : NaN);
            const auto delta = markers->delta(history, ch);
            // The finer of the two resolutions: 21.5 at A and 22.25 at B give 0.75.
            const int digits = std::max(a.decimals, b.decimals);
            // A difference is no reading, so NaN keeps it from being held against the limits.
            setCell(Delta, ch, delta ? QString::number(*delta, 'f', digits) : QString(), NaN);
        }
        const TrendChannelStats& range = stats[size_t(ch)];
        // Without a single value the three cells go blank instead of showing numbers that mean
        // nothing.
        const bool any = range.count > 0;
        setCell(Minimum, ch, any ? QString::number(range.minimum, 'f', range.decimals) : QString(),
                any ? range.minimum : NaN);
        setCell(Maximum, ch, any ? QString::number(range.maximum, 'f', range.decimals) : QString(),
                any ? range.maximum : NaN);
        // One digit more than was read: a mean lies between the steps.
        setCell(Mean, ch, any ? QString::number(range.mean, 'f', range.decimals + 1) : QString(),
                NaN);
    }
    // The marker rows may have come or gone above.
    fitHeight();
}

QString TrendStatsTable::text() const {
    QStringList lines;
    // The empty first cell stands over the row names and keeps the columns lined up when pasted.
    QStringList header = {QString()};
    for (int ch = 0; ch < columnCount(); ++ch)
        header << horizontalHeaderItem(ch)->text();
    lines << header.join(QLatin1Char('\t'));
    for (int row = 0; row < rowCount(); ++row) {
        if (isRowHidden(row))
            continue;
        QStringList cells = {verticalHeaderItem(row)->text()};
        for (int ch = 0; ch < columnCount(); ++ch)
            cells << item(row, ch)->text();
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TrendStatsTable::copyToClipboard() const {
    QApplication::clipboard()->setText(text());
}
