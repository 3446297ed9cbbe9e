/*
 * Shows the line view: settings on top, one table row per station found, a status line below. The
 * window owns the feed and the sweep; the controls steer the sweep, and the signals of sweep, feed
 * and counters bring the display up to date. The show functions read the current state afresh each
 * time, so they may be called in any order and repeatedly. Readings and health come from the
 * sweep, the reply and failure counts from the feed's counters.
 */
#include "frmLine.h"

#include "LineCounters.h"
#include "LineFeed.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QSpinBox* SpinBox(QWidget* parent, const char* name, int min, int max, int value,
                  const QString& suffix = QString()) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // The range goes before the value: a new QSpinBox ends at 99 and would cut a default of 200
    // down to that.
    box->setRange(min, max);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

// Exception, mismatch and the rest are told apart, but a reply from another station reads the same
// as one that does not fit.
QString OutcomeText(ReplyOutcome outcome) {
    switch (outcome) {
    case ReplyOutcome::Decoded:
    case ReplyOutcome::EchoOnly:
        return QCoreApplication::translate("frmLine", "正常");
    case ReplyOutcome::Exception:
        return QCoreApplication::translate("frmLine", "异常应答");
    case ReplyOutcome::Mismatch:
    case ReplyOutcome::OtherStation:
        return QCoreApplication::translate("frmLine", "应答不符");
    case ReplyOutcome::BadCrc:
        return QCoreApplication::translate("frmLine", "校验错误");
    case ReplyOutcome::Fragment:
        return QCoreApplication::translate("frmLine", "不完整");
    case ReplyOutcome::NoReply:
        return QCoreApplication::translate("frmLine", "无应答");
    }
    return QString();
}

// "无应答 3, 校验错误 1": the failure classes that occurred, by the counters.
QString FailuresText(const StationCounts& c) {
    QStringList parts;
    // Classes with a count of 0 are left out. The names are only marked for translation at the
    // calls below and translated here, when shown.
    const auto add = [&parts](const char* name, quint64 n) {
        if (n)
            parts << QCoreApplication::translate("frmLine", name) + QLatin1Char(' ') +
                         QString::number(n);
    };
    add(QT_TRANSLATE_NOOP("frmLine", "异常"), c.exceptionTotal());
    add(QT_TRANSLATE_NOOP("frmLine", "不符"), c.mismatches);
    add(QT_TRANSLATE_NOOP("frmLine", "校验错误"), c.badCrc);
    add(QT_TRANSLATE_NOOP("frmLine", "不完整"), c.fragments);
    add(QT_TRANSLATE_NOOP("frmLine", "无应答"), c.noReply);
    add(QT_TRANSLATE_NOOP("frmLine", "断开"), c.portLost);
    // One bad CRC and three time-outs give "校验错误 1, 无应答 3"; no failures at all give "0".
    return parts.isEmpty() ? QStringLiteral("0") : parts.join(QStringLiteral(", "));
}

} // namespace

QString frmLine::HealthText(const StationReading& reading) {
    return reading.lastOutcome ? OutcomeText(*reading.lastOutcome) : QString();
}

// The sweep keeps a reference to the feed, so the feed must be built before it and destroyed after
// it.
frmLine::frmLine(std::unique_ptr<LineFeed> feed, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(std::move(feed)),
      sweep_(std::make_unique<LineSweep>(*feed_)) {
    setObjectName(QStringLiteral("frmLine"));
    setWindowTitle(QCoreApplication::translate("frmLine", "总线"));

    // Both ends have the limits scan() clamps to, so what the user sees is what is probed.
    first_ = SpinBox(this, "spinFirstAddress", 1, 247, 1);
    last_ = SpinBox(this, "spinLastAddress", 1, 247, 16);
    timeout_ = SpinBox(this, "spinTimeout", LineSweep::kMinTimeoutMs, LineSweep::kMaxTimeoutMs,
                       LineSweep::kDefaultTimeoutMs, QStringLiteral(" ms"));
    interval_ = SpinBox(this, "spinInterval", LineSweep::kMinIntervalMs, LineSweep::kMaxIntervalMs,
                        LineSweep::kDefaultIntervalMs, QStringLiteral(" ms"));
    interval_->setSingleStep(100);
    hundredths_ = new QCheckBox(QCoreApplication::translate("frmLine", "0.01度"), this);
    hundredths_->setObjectName(QStringLiteral("checkHundredths"));
    scan_ = new QPushButton(QCoreApplication::translate("frmLine", "扫描"), this);
    scan_->setObjectName(QStringLiteral("cmdScan"));
    stop_ = new QPushButton(QCoreApplication::translate("frmLine", "停止"), this);
    stop_->setObjectName(QStringLiteral("cmdStop"));
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("labelState"));

    table_ = new QTableWidget(0, kColumnCount, this);
    table_->setObjectName(QStringLiteral("tableStations"));
    // The thirteen titles must keep the order in which showStation() fills its cells: three for
    // the station, six channels, four for health.
    QStringList titles{QCoreApplication::translate("frmLine", "地址"), QStringLiteral("ID"),
                       QCoreApplication::translate("frmLine", "设备温度")};
    for (int ch = 1; ch <= 6; ++ch)
        titles << QStringLiteral("CH%1").arg(ch);
    titles << QCoreApplication::translate("frmLine", "状态")
           << QCoreApplication::translate("frmLine", "应答")
           << QCoreApplication::translate("frmLine", "失败")
           << QCoreApplication::translate("frmLine", "响应(ms)");
    table_->setHorizontalHeaderLabels(titles);
    table_->verticalHeader()->hide();
    // With editing off, a double click is free to choose the address.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setToolTip(QCoreApplication::translate("frmLine", "双击把站地址填入主窗口的“地址”"));

    auto* settings = new QGridLayout;
    settings->addWidget(new QLabel(QCoreApplication::translate("frmLine", "地址"), this), 0, 0);
    settings->addWidget(first_, 0, 1);
    settings->addWidget(new QLabel(QCoreApplication::translate("frmLine", "至"), this), 0, 2);
    settings->addWidget(last_, 0, 3);
    settings->addWidget(new QLabel(QCoreApplication::translate("frmLine", "超时"), this), 0, 4);
    settings->addWidget(timeout_, 0, 5);
    settings->addWidget(new QLabel(QCoreApplication::translate("frmLine", "间隔"), this), 0, 6);
    settings->addWidget(interval_, 0, 7);
    settings->addWidget(hundredths_, 0, 8);
    settings->addWidget(scan_, 0, 9);
    settings->addWidget(stop_, 0, 10);
    // The empty last column takes the spare width and keeps the controls together at the left.
    settings->setColumnStretch(11, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    // Only the table has a stretch, so it gets the extra height when the window grows.
    layout->addWidget(table_, 1);
    layout->addWidget(state_);
    resize(900, 380);

    connect(scan_, &QPushButton::clicked, this, &frmLine::startScan);
    connect(stop_, &QPushButton::clicked, sweep_.get(), &LineSweep::stop);
    // Interval and resolution take effect while the sweep runs; address range and time-out are
    // read only when a scan starts.
    connect(interval_, &QSpinBox::valueChanged, sweep_.get(), &LineSweep::setIntervalMs);
    connect(hundredths_, &QCheckBox::toggled, sweep_.get(), &LineSweep::setHundredths);
    connect(table_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { chooseRow(row); });
    // A changed list rebuilds the rows, a single reading only refreshes its own.
    connect(sweep_.get(), &LineSweep::stationsChanged, this, &frmLine::showStations);
    connect(sweep_.get(), &LineSweep::stationUpdated, this, &frmLine::showStation);
    connect(sweep_.get(), &LineSweep::phaseChanged, this, &frmLine::showState);
    connect(sweep_.get(), &LineSweep::roundFinished, this, &frmLine::showState);
    connect(feed_.get(), &LineFeed::portOpenChanged, this, &frmLine::showState);
    // The health columns follow the counters, which every reply changes.
    connect(&feed_->counters(), &LineCounters::changed, this, [this] {
        // Every row is redrawn, since this handler is not told which station changed.
        for (int i = 0; i < sweep_->stations().size(); ++i)
            showStation(i);
    });
    // The box got its value before it was connected, so the sweep is given it here.
    sweep_->setIntervalMs(interval_->value());
    showState();
    // Space or Enter starts the scan when the window opens.
    scan_->setDefault(true);
    scan_->setFocus();
}

frmLine::~frmLine() {
    // Stopping may signal a phase change that runs showState(), so it is done while the labels,
    // buttons and feed still exist.
    sweep_->stop();
}

// Closing only hides the window: the stations and their rows are kept, but the sweep no longer
// occupies the line and does not start again by itself.
void frmLine::closeEvent(QCloseEvent* event) {
    sweep_->stop();
    event->accept();
}

void frmLine::startScan() {
    sweep_->setIntervalMs(interval_->value());
    sweep_->setHundredths(hundredths_->isChecked());
    sweep_->scan(first_->value(), last_->value(), timeout_->value());
    showState();
}

void frmLine::showStations() {
    // Goes before the loop, because showStation() passes over an index that has no row yet.
    // Surplus rows are removed with their items.
    table_->setRowCount(static_cast<int>(sweep_->stations().size()));
    for (int i = 0; i < sweep_->stations().size(); ++i)
        showStation(i);
    showState();
}

void frmLine::showStation(int index) {
    // Checked against both the list and the table, whose row count is adjusted only in
    // showStations().
    if (index < 0 || index >= sweep_->stations().size() || index >= table_->rowCount())
        return;
    const StationReading& reading = sweep_->stations()[index];
    QStringList cells{QString::number(reading.address), reading.id, reading.deviceTemp};
    for (const QString& channel : reading.channels)
        cells << channel;
    cells << HealthText(reading);
    // Counts are looked up by address, not by row; a station without counts yet shows zeros and a
    // dash.
    const StationCounts* counts = feed_->counters().station(reading.address);
    if (counts) {
        cells << QString::number(counts->decoded) << FailuresText(*counts)
              << (counts->lastResponseMs ? QString::number(*counts->lastResponseMs)
                                         : QStringLiteral("-"));
    } else {
        cells << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("-");
    }
    // Must name the same outcomes that OutcomeText() calls "正常", or text and colour would
    // disagree.
    const bool healthy = reading.lastOutcome && (*reading.lastOutcome == ReplyOutcome::Decoded ||
                                                 *reading.lastOutcome == ReplyOutcome::EchoOnly);
    for (int column = 0; column < cells.size(); ++column) {
        QTableWidgetItem* item = table_->item(index, column);
        // Items are made once and then reused; setItem() hands them to the table, which deletes
        // them.
        if (!item) {
            item = new QTableWidgetItem;
            table_->setItem(index, column, item);
        }
        item->setText(cells[column]);
        // The colour is set in both cases because the item is reused: a station that recovers must
        // lose its red.
        if (column == ColHealth)
            item->setForeground(healthy ? palette().text() : QBrush(Qt::red));
    }
}

// The label's text depends on the phase, while the two buttons follow the port and the phase.
void frmLine::showState() {
    const bool open = feed_->portOpen();
    QString text;
    switch (sweep_->phase()) {
    case LineSweep::Phase::Idle:
        text = QCoreApplication::translate("frmLine", "已停止, %1 个站")
                   .arg(sweep_->stations().size());
        break;
    case LineSweep::Phase::Scanning:
        text = QCoreApplication::translate("frmLine", "扫描 %1 (%2-%3), 已找到 %4 个站")
                   .arg(sweep_->probedAddress())
                   .arg(sweep_->scanFirst())
                   .arg(sweep_->scanLast())
                   .arg(sweep_->stations().size());
        break;
    case LineSweep::Phase::Polling:
        // roundsDone() counts finished rounds, so 1 is added for the current one: the first shows
        // as 1. During the pause after it the label already says 2.
        text = QCoreApplication::translate("frmLine", "读取 %1 个站, 第 %2 轮")
                   .arg(sweep_->stations().size())
                   .arg(sweep_->roundsDone() + 1);
        break;
    }
    if (!open)
        text += QCoreApplication::translate("frmLine", " (串口未打开)");
    state_->setText(text);
    scan_->setEnabled(open);
    // Stop stays available with the port closed, since a sweep that is not idle would go on when
    // the port opens.
    stop_->setEnabled(sweep_->phase() != LineSweep::Phase::Idle);
}

// The row number serves directly as the index into the stations, which holds as long as the table
// keeps the list's order; sorting the rows would pick wrong addresses.
void frmLine::chooseRow(int row) {
    if (row >= 0 && row < sweep_->stations().size())
        feed_->chooseAddress(sweep_->stations()[row].address);
}
