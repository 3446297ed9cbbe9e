#include "RunReport.h"

#include <QDateTime>
#include <QJsonDocument>

#ifndef TQM_VERSION
#define TQM_VERSION "unknown"
#endif

QString ToolVersion() {
    return QStringLiteral("tqm6c250-cli " TQM_VERSION);
}

FileResult RunReport::open(const QString& path) {
    return file_.open(path);
}

QJsonObject RunReport::Header(const QString& command, const QString& port, const QString& line,
                              int station) {
    return QJsonObject{
        {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("tool"), ToolVersion()},
        {QStringLiteral("command"), command},
        {QStringLiteral("port"), port},
        {QStringLiteral("line"), line},
        {QStringLiteral("station"), station},
    };
}

FileResult RunReport::append(const QJsonObject& record) {
    return file_.append(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}
