#pragma once

#include <QCoreApplication>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class MonitorBox;

// Every control of the main window, laid out on it with its caption, entries,
// initial text, tool tip, font, position and size, and the keyboard focus
// order. Layout only: the window connects the handlers.
struct frmMainControls {
    Q_DECLARE_TR_FUNCTIONS(frmMainControls)

public:
    // Builds the controls as children of window; window keeps ownership.
    static frmMainControls build(QWidget* window);

    // Twips (1/1440 inch) to pixels at 96 dots per inch.
    static int toPixels(int twips);

    // The six temperature fields, CH1 first.
    std::array<QLineEdit*, 6> channelFields() const {
        return {PT_T1, PT_T2, PT_T3, PT_T4, PT_T5, PT_T6};
    }
    // The 0.01-degree choice: ticked means checked.
    bool tempHighTicked() const;

    QLabel* Label5 = nullptr;

    // PC port panel.
    QGroupBox* StopBits = nullptr;
    QComboBox* ComboPort = nullptr;
    QComboBox* Combt = nullptr;
    QComboBox* StopBit = nullptr;
    QComboBox* Parity = nullptr;
    QPushButton* cmdClosePort = nullptr;
    QPushButton* cmdOpenPort = nullptr;

    // Channel and address.
    QGroupBox* Frame4 = nullptr;
    QComboBox* CHx = nullptr;
    QGroupBox* Frame15 = nullptr;
    QLineEdit* Slaveaddr = nullptr;
    QPushButton* Command38 = nullptr;

    // Station address.
    QGroupBox* Frame5 = nullptr;
    QPushButton* Command21 = nullptr;
    QLineEdit* fhGPRSaddr = nullptr;
    QPushButton* Command20 = nullptr;

    // Device baud rate.
    QGroupBox* Frame7 = nullptr;
    QPushButton* Command6 = nullptr;
    QComboBox* bt = nullptr;
    QPushButton* Command7 = nullptr;

    // Device stop bits.
    QGroupBox* Frame24 = nullptr;
    QPushButton* Command64 = nullptr;
    QComboBox* usart_stop = nullptr;
    QPushButton* Command65 = nullptr;

    // Device parity.
    QGroupBox* Frame23 = nullptr;
    QPushButton* Command60 = nullptr;
    QComboBox* usart_PS = nullptr;
    QPushButton* Command55 = nullptr;

    // Channel offset.
    QGroupBox* Frame1 = nullptr;
    QPushButton* Command10 = nullptr;
    QLineEdit* TM_User_revise = nullptr;
    QPushButton* Command11 = nullptr;

    // Channel input type.
    QGroupBox* Frame12 = nullptr;
    QPushButton* Command31 = nullptr;
    QComboBox* IN_Type = nullptr;
    QPushButton* Command30 = nullptr;

    // Identity number.
    QGroupBox* Frame11 = nullptr;
    QLineEdit* random_ID = nullptr;
    QPushButton* Command29 = nullptr;

    // Module temperature.
    QGroupBox* Frame16 = nullptr;
    QLineEdit* device_Temp = nullptr;
    QPushButton* Command37 = nullptr;

    // Channel temperatures.
    QGroupBox* Frame20 = nullptr;
    QCheckBox* temp_High = nullptr;
    QLineEdit* PT_T1 = nullptr;
    QPushButton* Command41 = nullptr;
    QLineEdit* PT_T2 = nullptr;
    QPushButton* Command43 = nullptr;
    QLineEdit* PT_T3 = nullptr;
    QPushButton* Command2 = nullptr;
    QLineEdit* PT_T4 = nullptr;
    QPushButton* Command3 = nullptr;
    QLineEdit* PT_T5 = nullptr;
    QPushButton* Command8 = nullptr;
    QLineEdit* PT_T6 = nullptr;
    QPushButton* Command9 = nullptr;
    QPushButton* Command45 = nullptr;

    // Monitor.
    MonitorBox* txtMonitor = nullptr;
    QPushButton* Command23 = nullptr;
};
