/*
 * Builds the monitor's context menu afresh for each popup and carries out its entries. The
 * constructor ties the box to the capture, so added lines flow to the file without passing through
 * the menu, and a failed write comes back to captureFailed through the event loop. save and
 * startCapture ask for a path and report errors in a message box, while saveTo and startCaptureTo
 * do the work and just return the result.
 */
#include "MonitorMenu.h"

#include "FileChooser.h"
#include "FileReasonText.h"
#include "MessageBoxService.h"
#include "MonitorBox.h"
#include "MonitorLog.h"
#include "SafeFile.h"
#include "UiTranslations.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMenu>

const QString MonitorMenu::kMonitorTimeKey = QStringLiteral("MonitorTime");
// The macro only marks the text for translation; the lookup happens in createMenu, so these
// constants keep the source text whatever the language.
const QString MonitorMenu::kShowTimesText =
    QString::fromUtf8(QT_TRANSLATE_NOOP("MonitorMenu", "显示时间"));
const QString MonitorMenu::kSaveText =
    QString::fromUtf8(QT_TRANSLATE_NOOP("MonitorMenu", "保存..."));
const QString MonitorMenu::kCaptureText =
    QString::fromUtf8(QT_TRANSLATE_NOOP("MonitorMenu", "记录到文件..."));
const QString MonitorMenu::kStopCaptureText =
    QString::fromUtf8(QT_TRANSLATE_NOOP("MonitorMenu", "停止记录"));
const QString MonitorMenu::kStatisticsText =
    QString::fromUtf8(QT_TRANSLATE_NOOP("MonitorMenu", "通信统计..."));

namespace {

// Gives for instance "monitor-20261231-140908.txt"; the time has no colons, which Windows does not
// allow in file names.
QString SuggestedName(const char* prefix) {
    return QString::fromLatin1(prefix) +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral(".txt");
}

} // namespace

// Box, messages and settings are held by reference and must outlive the menu. Without a given
// chooser, saving asks before it overwrites because it replaces the file, and capturing does not
// because it appends.
MonitorMenu::MonitorMenu(MonitorBox& box, MessageBoxService& messages, SettingsStore& settings,
                         std::function<void()> showStatistics,
                         std::unique_ptr<FileChooser> saveChooser,
                         std::unique_ptr<FileChooser> captureChooser)
    : box_(box), messages_(messages), showStatistics_(std::move(showStatistics)),
      saveChooser_(saveChooser ? std::move(saveChooser)
                               : std::make_unique<DialogFileChooser>(true)),
      captureChooser_(captureChooser ? std::move(captureChooser)
                                     : std::make_unique<DialogFileChooser>(false)),
      settings_(settings) {
    // Anything but "1" leaves the times hidden.
    box_.setShowTimes(settings_.readText(kMonitorTimeKey) == QLatin1String("1"));
    // With this policy the box emits customContextMenuRequested instead of opening its standard
    // menu itself.
    box_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&box_, &QWidget::customContextMenuRequested, this, &MonitorMenu::popUp);
    connect(&box_, &MonitorBox::lineAdded, &capture_, &MonitorCapture::addLine);
    // Queued: the message box waits for the user, never inside the line's own append.
    connect(&capture_, &MonitorCapture::failed, this, &MonitorMenu::captureFailed,
            Qt::QueuedConnection);
}

MonitorMenu::~MonitorMenu() = default;

QMenu* MonitorMenu::createMenu() {
    // Qt's own entries (copy, select all, ...) stay, ours below them.
    QMenu* menu = box_.createStandardContextMenu();
    menu->addSeparator();
    QAction* times = menu->addAction(Translated("MonitorMenu", kShowTimesText));
    times->setObjectName(QStringLiteral("actionMonitorTime"));
    times->setCheckable(true);
    // Set before the connect, so that showing the present state does not run setShowTimes.
    times->setChecked(box_.showTimes());
    connect(times, &QAction::toggled, this, &MonitorMenu::setShowTimes);
    menu->addAction(Translated("MonitorMenu", kSaveText), this, &MonitorMenu::save)
        ->setObjectName(QStringLiteral("actionMonitorSave"));
    // The choice holds for this menu only; the next popup looks at the capture again.
    if (capture_.active())
        menu->addAction(Translated("MonitorMenu", kStopCaptureText), this,
                        &MonitorMenu::stopCapture)
            ->setObjectName(QStringLiteral("actionMonitorStopCapture"));
    else
        menu->addAction(Translated("MonitorMenu", kCaptureText), this, &MonitorMenu::startCapture)
            ->setObjectName(QStringLiteral("actionMonitorCapture"));
    menu->addSeparator();
    // showStatistics_ must hold a function, since calling an empty std::function throws.
    menu->addAction(Translated("MonitorMenu", kStatisticsText), this, [this] { showStatistics_(); })
        ->setObjectName(QStringLiteral("actionStatistics"));
    return menu;
}

void MonitorMenu::popUp(const QPoint& pos) {
    QMenu* menu = createMenu();
    // popup() returns while the menu is still open, so it cannot be deleted here; it deletes
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(box_.mapToGlobal(pos));
}

void MonitorMenu::setShowTimes(bool show) {
    // An unchanged state returns early and spares a write to the settings.
    if (show == box_.showTimes())
        return;
    box_.setShowTimes(show);
    settings_.writeText(kMonitorTimeKey, show ? QStringLiteral("1") : QStringLiteral("0"));
}

void MonitorMenu::save() {
    const QString path = saveChooser_->saveFileName(
        box_.window(), QCoreApplication::translate("MonitorMenu", "保存监视内容"),
        SuggestedName("monitor-"));
    if (path.isEmpty())
        return;
    const FileResult saved = saveTo(path);
    if (!saved.ok)
        messages_.showMessage(QCoreApplication::translate("MonitorMenu", "保存失败: %1: %2")
                                  .arg(path, FileReasonText(saved.reason)),
                              MessageBoxService::Icon::Warning, kApplicationTitle);
}

// The lines are stamped in the file even while the box hides its times.
FileResult MonitorMenu::saveTo(const QString& path) {
    return ReplaceFile(path, SavedMonitor(box_.stampedLines()));
}

void MonitorMenu::startCapture() {
    const QString path = captureChooser_->saveFileName(
        box_.window(), QCoreApplication::translate("MonitorMenu", "记录到文件"),
        SuggestedName("capture-"));
    // Cancelling leaves a capture that is already running untouched, because only start() would
    // end it.
    if (path.isEmpty())
        return;
    const FileResult started = startCaptureTo(path);
    if (!started.ok)
        messages_.showMessage(QCoreApplication::translate("MonitorMenu", "无法记录到 %1: %2")
                                  .arg(path, FileReasonText(started.reason)),
                              MessageBoxService::Icon::Warning, kApplicationTitle);
}

FileResult MonitorMenu::startCaptureTo(const QString& path) {
    return capture_.start(path);
}

// Ending it this way emits no failed(), so no notice appears.
void MonitorMenu::stopCapture() {
    capture_.stop();
}

void MonitorMenu::captureFailed(const QString& path, const QString& reason) {
    const QString notice = QCoreApplication::translate("MonitorMenu", "记录到文件已停止: %1: %2")
                               .arg(path, FileReasonText(reason));
    // The capture is closed by now, so this line is not tried on the file again.
    box_.AddLine(notice);
    messages_.showMessage(notice, MessageBoxService::Icon::Warning, kApplicationTitle);
}
