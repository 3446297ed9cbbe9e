#pragma once

#include "SafeFile.h"

#include <QObject>
#include <QString>

// "记录到文件...": every line the monitor gets from now on, time-stamped,
// appended to a regular file and written through line by line, so a tool
// that is killed loses no line it showed. A write that fails (a full disk)
// ends the capture; the file keeps every line written before.
class MonitorCapture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Refuses anything but a regular file (or nothing yet) at the path.
    FileResult start(const QString& path);
    void stop();
    bool active() const { return file_.isOpen(); }
    QString path() const { return file_.path(); }

    // A group the monitor added (connected to MonitorBox::lineAdded).
    void addLine(qint64 msecsSinceEpoch, const QString& text);

signals:
    // The capture ended by itself because a write failed; the reason names no path.
    void failed(const QString& path, const QString& reason);

private:
    AppendingFile file_;
};
