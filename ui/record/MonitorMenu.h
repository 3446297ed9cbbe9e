#pragma once

#include "FileChooser.h"
#include "MonitorCapture.h"
#include "SettingsStore.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class MessageBoxService;
class MonitorBox;
class QAction;
class QMenu;
class QPoint;

// The monitor's context menu: Qt's own entries, then "显示时间" (remembered as
// MonitorTime in Config), "保存...", "记录到文件..." or "停止记录", and
// "通信统计...". It owns the capture and tells of its failures in the monitor
// and in a message box; the window goes on.
class MonitorMenu : public QObject {
    Q_OBJECT
public:
    static const QString kMonitorTimeKey;
    static const QString kShowTimesText;
    static const QString kSaveText;
    static const QString kCaptureText;
    static const QString kStopCaptureText;
    static const QString kStatisticsText;

    // The choosers default to QFileDialog; showStatistics opens "通信统计".
    // settings: the window's store, so a refused settings file is told of once.
    MonitorMenu(MonitorBox& box, MessageBoxService& messages, SettingsStore& settings,
                std::function<void()> showStatistics,
                std::unique_ptr<FileChooser> saveChooser = nullptr,
                std::unique_ptr<FileChooser> captureChooser = nullptr);
    ~MonitorMenu() override;

    // The menu as it pops up now (the caller owns it).
    QMenu* createMenu();
    void setShowTimes(bool show);
    // Asks for a file, then writes the monitor to it.
    void save();
    // Writes the monitor's lines to path, replacing it whole or not at all.
    FileResult saveTo(const QString& path);
    void startCapture();
    FileResult startCaptureTo(const QString& path);
    void stopCapture();
    const MonitorCapture& capture() const { return capture_; }

private:
    void popUp(const QPoint& pos);
    void captureFailed(const QString& path, const QString& reason);

    MonitorBox& box_;
    MessageBoxService& messages_;
    std::function<void()> showStatistics_;
    std::unique_ptr<FileChooser> saveChooser_;
    std::unique_ptr<FileChooser> captureChooser_;
    SettingsStore& settings_;
    MonitorCapture capture_;
};
