#pragma once

#include "TrendHistory.h"

#include <QDialog>
#include <QVector>
#include <array>
#include <optional>
#include <utility>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

// The value axes and limit lines of the trend, typed: per chart "自动" (fitted
// to what is shown) or a low and a high limit; per channel a low and a high
// limit line (empty: none).
class TrendAxisDialog : public QDialog {
    Q_OBJECT
public:
    using Limits = std::optional<std::pair<double, double>>;
    struct Settings {
        QStringList chartNames; // one row per chart: "全部通道", or "CH1".. in the split view
        QVector<Limits> axes;   // per chart
        QVector<std::pair<double, double>> current; // per chart: the axis' range now
        std::array<std::pair<double, double>, kTrendChannels> lines; // NaN: none
    };

    TrendAxisDialog(const Settings& settings, QWidget* parent);

    // What was typed; valid once accepted.
    const Settings& settings() const { return settings_; }

    void accept() override;

private:
    QWidget* buildAxes();
    QWidget* buildLines();

    Settings settings_;
    QVector<QCheckBox*> auto_;
    QVector<QDoubleSpinBox*> low_;
    QVector<QDoubleSpinBox*> high_;
    std::array<QLineEdit*, kTrendChannels> lineLow_{};
    std::array<QLineEdit*, kTrendChannels> lineHigh_{};
    QLabel* problem_ = nullptr;
};
