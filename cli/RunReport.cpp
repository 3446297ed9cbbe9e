/*
 * Builds the JSON records of a run and appends them to the report file. ReportContext() gathers
 * where and by whom a command runs, Header() starts the record from that, and FinishRecord()
 * closes it with the verdict, exit status and duration. RecordedFile() describes a file such a
 * record names. append() turns the finished object into one line of the file open() was given.
 */
#include "RunReport.h"

#include "CliOptions.h"
#include "ExitCodes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSysInfo>

#ifndef TQM_VERSION
// Used when the build defines no TQM_VERSION. A definition from the build has to be a quoted
// string literal, since ToolVersion() joins it to its prefix by literal concatenation.
#define TQM_VERSION "unknown"
#endif

QString ToolVersion() {
    return QStringLiteral("tqm6c250-cli " TQM_VERSION);
}

FileResult RunReport::open(const QString& path) {
    return file_.open(path);
}

QJsonObject RunReport::Header(const Context& c) {
    // A missing station is kept as null, so the key is there in each header; an empty operator or
    // serial leaves its key out.
    QJsonObject header{
        {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("tool"), ToolVersion()},
        {QStringLiteral("host"), QSysInfo::machineHostName()},
        {QStringLiteral("command"), c.command},
        {QStringLiteral("port"), c.port},
        {QStringLiteral("line"), c.line},
        {QStringLiteral("station"), c.station ? QJsonValue(*c.station) : QJsonValue()},
    };
    if (!c.operatorName.isEmpty())
        header.insert(QStringLiteral("operator"), c.operatorName);
    if (!c.serial.isEmpty())
        header.insert(QStringLiteral("serial"), c.serial);
    return header;
}

QString RunReport::Verdict(int exitStatus) {
    if (exitStatus == ExitCode::Ok)
        return QStringLiteral("ok");
    if (exitStatus == ExitCode::Mismatch)
        return QStringLiteral("mismatch");
    return QStringLiteral("failed");
}

// Compact JSON escapes line breaks inside strings, so the one added here is the record's only one.
FileResult RunReport::append(const QJsonObject& record) {
    return file_.append(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}

RunReport::Context ReportContext(const CliOptions& o, const QString& port, const QString& line,
                                 std::optional<int> station) {
    return {o.command, port, line, station, o.operatorName, o.serial};
}

void FinishRecord(QJsonObject& record, int exitStatus, const QString& error, qint64 durationMs) {
    // A command that knows better (a failed request beside a difference) set it already.
    if (!record.contains(QStringLiteral("verdict")))
        record.insert(QStringLiteral("verdict"), RunReport::Verdict(exitStatus));
    if (exitStatus != ExitCode::Ok)
        record.insert(QStringLiteral("error"),
                      error.isEmpty() ? QStringLiteral("failed (exit %1)").arg(exitStatus) : error);
    record.insert(QStringLiteral("exit"), exitStatus);
    record.insert(QStringLiteral("durationMs"), durationMs);
}

// The hash is of the bytes passed in, not of the file read again.
QJsonObject RecordedFile(const QString& path, const QByteArray& contents) {
    return {{QStringLiteral("path"), QFileInfo(path).absoluteFilePath()},
            {QStringLiteral("sha256"),
             QString::fromLatin1(
                 QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex())}};
}
