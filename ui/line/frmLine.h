#pragma once

#include "LineSweep.h"

#include <QWidget>
#include <memory>

class LineFeed;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "总线": the stations on the line. "扫描" lists the stations that answer in
// the address range at the port's current settings, then reads them in turn
// at the interval; per station its address, ID, device temperature, the six
// temperatures and its health from the line's counters (replies decoded,
// failures by class, last response time). A double-click on a station puts
// its address into the main window's "地址".
class frmLine : public QWidget {
    Q_OBJECT
public:
    // Table columns, left to right.
    enum Column {
        ColAddress,
        ColId,
        ColDeviceTemp,
        ColCh1,
        ColHealth = ColCh1 + 6,
        ColDecoded,
        ColFailures,
        ColLastMs,
        kColumnCount
    };

    explicit frmLine(std::unique_ptr<LineFeed> feed, QWidget* parent = nullptr);
    ~frmLine() override;

    LineSweep& sweep() { return *sweep_; }
    LineFeed& feed() { return *feed_; }
    // "正常" after a decoded reply, else what the last request met.
    static QString HealthText(const StationReading& reading);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startScan();
    void showStations();
    void showStation(int index);
    void showState();
    void chooseRow(int row);

    std::unique_ptr<LineFeed> feed_;
    std::unique_ptr<LineSweep> sweep_;
    QSpinBox* first_ = nullptr;
    QSpinBox* last_ = nullptr;
    QSpinBox* timeout_ = nullptr;
    QSpinBox* interval_ = nullptr;
    QCheckBox* hundredths_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* state_ = nullptr;
    QTableWidget* table_ = nullptr;
};
