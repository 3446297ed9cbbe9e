#pragma once

// mbpoll, an independent Modbus master, run against a device.

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

struct MbpollResult {
    int exitCode = -1;
    QString output;
    QMap<int, qint64> values; // reference -> value, signed where mbpoll shows the sign
};

// Runs mbpoll once (RTU, 9600 8N1, station 1) while the event loop keeps
// serving; the module answers in-process meanwhile.
inline MbpollResult RunMbpoll(const QString& device, const QStringList& args) {
    MbpollResult result;
    QProcess mbpoll;
    QSignalSpy finished(&mbpoll, &QProcess::finished);
    mbpoll.setProcessChannelMode(QProcess::MergedChannels);
    mbpoll.start(QStringLiteral("mbpoll"),
                 QStringList{"-m", "rtu", "-a", "1", "-b", "9600", "-P", "none", "-1"} + args +
                     QStringList{device});
    if (!mbpoll.waitForStarted(5000)) {
        return result;
    }
    // The event loop runs while waiting, so an in-process module keeps answering.
    if (mbpoll.state() != QProcess::NotRunning && !finished.wait(15000)) {
        mbpoll.kill();
        mbpoll.waitForFinished();
        return result;
    }
    result.exitCode = mbpoll.exitCode();
    result.output = QString::fromLocal8Bit(mbpoll.readAll());
    // "[41]: \t253" or, for a negative 16-bit value, "[46]: \t63488 (-2048)"
    static const QRegularExpression line(
        QStringLiteral(R"(^\[(\d+)\]:\s+(-?\d+)(?:\s+\((-?\d+)\))?)"),
        QRegularExpression::MultilineOption);
    auto it = line.globalMatch(result.output);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString value = m.captured(3).isEmpty() ? m.captured(2) : m.captured(3);
        result.values.insert(m.captured(1).toInt(), value.toLongLong());
    }
    return result;
}

inline bool HaveProgram(const char* name) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}
