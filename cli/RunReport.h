#pragma once

#include "SafeFile.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The production record: one JSON object per module and command, appended as
// one line to a file that grows over a shift. Each line is written through at
// once, so a run that is killed loses no finished record. Only a regular file
// (or none) is accepted, and that is checked before the module is read.
class RunReport {
public:
    FileResult open(const QString& path);
    bool isOpen() const { return file_.isOpen(); }
    const QString& path() const { return file_.path(); }

    // Where and by whom a record's command ran.
    struct Context {
        QString command;
        QString port;
        QString line; // "9600 8N1"
        std::optional<int> station;
        QString operatorName; // --operator, may be empty
        QString serial;       // --serial, may be empty
    };
    // What every record starts with: the start time, the tool and its
    // version, the host, the command and where it ran, the operator and the
    // module's serial number when given.
    static QJsonObject Header(const Context& context);
    // The verdict of an exit status: ok, mismatch (a value differs from
    // what it should be) or failed (anything else).
    static QString Verdict(int exitStatus);
    FileResult append(const QJsonObject& record);

private:
    AppendingFile file_;
};

// The program's version, as --version prints it.
QString ToolVersion();

struct CliOptions;

// A record's context from the command line and where it runs.
RunReport::Context ReportContext(const CliOptions& options, const QString& port,
                                 const QString& line, std::optional<int> station);
// The end of every record: its verdict (unless it has one), the failure
// (none when ok), the exit status and how long it took.
void FinishRecord(QJsonObject& record, int exitStatus, const QString& error, qint64 durationMs);

// A file a record names: {"path": its absolute path, "sha256": of contents}.
QJsonObject RecordedFile(const QString& path, const QByteArray& contents);
