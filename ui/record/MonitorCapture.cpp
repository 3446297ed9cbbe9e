/*
 * Appends the monitor's added groups to the open file; a failed append closes the file before
 * failed() is emitted, so its receivers find the capture ended.
 */
#include "MonitorCapture.h"

#include "MonitorLog.h"

FileResult MonitorCapture::start(const QString& path) {
    // A running capture ends even when the new path is then refused.
    stop();
    return file_.open(path);
}

void MonitorCapture::stop() {
    file_.close();
}

void MonitorCapture::addLine(qint64 msecsSinceEpoch, const QString& text) {
    if (!file_.isOpen())
        return;
    const FileResult written = file_.append(LoggedLines(msecsSinceEpoch, text));
    if (written.ok)
        return;
    const QString path = file_.path();
    file_.close();
    emit failed(path, written.reason);
}
