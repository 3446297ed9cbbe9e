#pragma once

#include "SafeFile.h"

#include <QJsonObject>
#include <QString>

// The production record: one JSON object per module and command, appended as
// one line to a file that grows over a shift. Each line is written through at
// once, so a run that is killed loses no finished record. Only a regular file
// (or none) is accepted, and that is checked before the module is read.
class RunReport {
public:
    FileResult open(const QString& path);
    bool isOpen() const { return file_.isOpen(); }
    const QString& path() const { return file_.path(); }

    // What every record starts with: the time, the tool and its version, the
    // command and where it ran.
    static QJsonObject Header(const QString& command, const QString& port, const QString& line,
                              int station);
    FileResult append(const QJsonObject& record);

private:
    AppendingFile file_;
};

// The program's version, as --version prints it.
QString ToolVersion();
