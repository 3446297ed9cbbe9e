/*
 * Lets socat create two joined pseudo-terminals and learns their paths from its log output. The
 * paths are there only after start() returned true, and the pair lives as long as the socat
 * process, which stop() or the destructor ends.
 */
#include "SocatPtyPair.h"

#include <QRegularExpression>
#include <QStandardPaths>

SocatPtyPair::~SocatPtyPair() {
    stop();
}

bool SocatPtyPair::available() {
    return !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty();
}

bool SocatPtyPair::start() {
    socat_.start(QStringLiteral("socat"), {"-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"});
    if (!socat_.waitForStarted(5000))
        return false;
    // socat names both ends on stderr: "... N PTY is /dev/pts/5".
    socat_.setReadChannel(QProcess::StandardError);
    QString text;
    static const QRegularExpression pty(QStringLiteral("PTY is (\\S+)"));
    while (ends_.size() < 2) {
        if (!socat_.waitForReadyRead(5000))
            return false;
        text += QString::fromLocal8Bit(socat_.readAllStandardError());
        // One read may bring only the first name, so the whole text is matched again each time;
        // clearing keeps that name from being counted twice.
        ends_.clear();
        for (auto it = pty.globalMatch(text); it.hasNext();)
            ends_ << it.next().captured(1);
    }
    return true;
}

void SocatPtyPair::stop() {
    if (socat_.state() != QProcess::NotRunning) {
        socat_.terminate();
        socat_.waitForFinished(5000);
    }
}
