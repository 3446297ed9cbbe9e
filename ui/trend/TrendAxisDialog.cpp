/*
 * Edits a copy of the trend's axis ranges and limit lines. The constructor builds a row per chart
 * and a row per channel from settings_, keeping the widgets in lists indexed like the settings;
 * accept() reads them back in the same order, checks them and replaces settings_ in one go. A
 * failed check shows its message and leaves the dialog open, so the caller sees either the old
 * settings or a complete new set.
 */
#include "TrendAxisDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Beyond what any input of the module reads, either way.
constexpr double kAxisReach = 10000;

// NaN stands for no line and becomes an empty field, the form ReadLimit() turns back into NaN.
QString LimitText(double v) {
    return std::isnan(v) ? QString() : QString::number(v);
}

// An empty field is no line; otherwise a number with a point.
bool ReadLimit(const QLineEdit* edit, double& value) {
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) {
        value = NaN;
        return true;
    }
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

TrendAxisDialog::TrendAxisDialog(const Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("dialogTrendAxes"));
    setWindowTitle(QCoreApplication::translate("TrendAxisDialog", "纵轴与限值"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildAxes());
    layout->addWidget(buildLines());
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("lblProblem"));
    problem_->setStyleSheet(QStringLiteral("color: #c00000"));
    // Hidden until accept() has something to report.
    problem_->hide();
    layout->addWidget(problem_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TrendAxisDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TrendAxisDialog::reject);
    layout->addWidget(buttons);
}

QWidget* TrendAxisDialog::buildAxes() {
    auto* box = new QGroupBox(QCoreApplication::translate("TrendAxisDialog", "纵轴 (℃)"), this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QCoreApplication::translate("TrendAxisDialog", "下限"), box), 0, 2);
    grid->addWidget(new QLabel(QCoreApplication::translate("TrendAxisDialog", "上限"), box), 0, 3);
    for (int i = 0; i < settings_.chartNames.size(); ++i) {
        auto* automatic =
            new QCheckBox(QCoreApplication::translate("TrendAxisDialog", "自动"), box);
        automatic->setObjectName(QStringLiteral("checkAuto%1").arg(i));
        auto* low = new QDoubleSpinBox(box);
        auto* high = new QDoubleSpinBox(box);
        low->setObjectName(QStringLiteral("spinLow%1").arg(i));
        high->setObjectName(QStringLiteral("spinHigh%1").arg(i));
        // Fixed limits if the chart has them, else the range the axis shows now, so switching off
        // the automatic mode starts from what is on screen. value(i) gives a default entry when a
        // list is short.
        const auto range = settings_.axes.value(i).value_or(settings_.current.value(i));
        for (auto [spin, value] : {std::pair{low, range.first}, std::pair{high, range.second}}) {
            // Range before value: a new spin box reaches from 0 to 99.99 and would clamp -20 to 0
            // and 150 to 99.99.
            spin->setRange(-kAxisReach, kAxisReach);
            spin->setDecimals(2);
            spin->setValue(value);
        }
        connect(automatic, &QCheckBox::toggled, low, &QWidget::setDisabled);
        connect(automatic, &QCheckBox::toggled, high, &QWidget::setDisabled);
        // setChecked(false) on a new box emits no toggled(), so the spin boxes are also set
        // directly.
        automatic->setChecked(!settings_.axes.value(i));
        low->setDisabled(automatic->isChecked());
        high->setDisabled(automatic->isChecked());
        grid->addWidget(new QLabel(settings_.chartNames[i], box), i + 1, 0);
        grid->addWidget(automatic, i + 1, 1);
        grid->addWidget(low, i + 1, 2);
        grid->addWidget(high, i + 1, 3);
        // Appended in chart order: index i in these lists is row i of chartNames, which accept()
        // relies on.
        auto_ << automatic;
        low_ << low;
        high_ << high;
    }
    return box;
}

QWidget* TrendAxisDialog::buildLines() {
    auto* box =
        new QGroupBox(QCoreApplication::translate("TrendAxisDialog", "限值线 (℃, 空: 无)"), this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QCoreApplication::translate("TrendAxisDialog", "低限"), box), 0, 1);
    grid->addWidget(new QLabel(QCoreApplication::translate("TrendAxisDialog", "高限"), box), 0, 2);
    // Channels count from 0 in the arrays and from 1 on screen and in object names.
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        auto* low = new QLineEdit(LimitText(settings_.lines[size_t(ch)].first), box);
        auto* high = new QLineEdit(LimitText(settings_.lines[size_t(ch)].second), box);
        low->setObjectName(QStringLiteral("editLineLow%1").arg(ch + 1));
        high->setObjectName(QStringLiteral("editLineHigh%1").arg(ch + 1));
        grid->addWidget(new QLabel(QStringLiteral("CH%1").arg(ch + 1), box), ch + 1, 0);
        grid->addWidget(low, ch + 1, 1);
        grid->addWidget(high, ch + 1, 2);
        lineLow_[size_t(ch)] = low;
        lineHigh_[size_t(ch)] = high;
    }
    return box;
}

void TrendAxisDialog::accept() {
    Settings typed = settings_;
    for (int i = 0; i < auto_.size(); ++i) {
        if (auto_[i]->isChecked()) {
            // Written by index, so axes must have an entry for each chart.
            typed.axes[i] = std::nullopt;
            continue;
        }
        // Equal limits fail too: 20.00 and 20.00 would give an axis without height.
        if (!(high_[i]->value() > low_[i]->value())) {
            problem_->setText(QCoreApplication::translate("TrendAxisDialog", "%1: 上限须大于下限")
                                  .arg(settings_.chartNames[i]));
            problem_->show();
            return;
        }
        typed.axes[i] = std::pair{low_[i]->value(), high_[i]->value()};
    }
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        double low = NaN;
        double high = NaN;
        if (!ReadLimit(lineLow_[size_t(ch)], low) || !ReadLimit(lineHigh_[size_t(ch)], high)) {
            problem_->setText(
                QCoreApplication::translate("TrendAxisDialog", "CH%1: 限值须为数字, 如 25.5")
                    .arg(ch + 1));
            problem_->show();
            return;
        }
        // A lone limit is allowed: low empty and high 25.5 is stored as NaN and 25.5. With both
        // given, high must be the greater.
        if (!std::isnan(low) && !std::isnan(high) && !(high > low)) {
            problem_->setText(
                QCoreApplication::translate("TrendAxisDialog", "CH%1: 高限须大于低限").arg(ch + 1));
            problem_->show();
            return;
        }
        typed.lines[size_t(ch)] = {low, high};
    }
    settings_ = typed;
    QDialog::accept();
}
