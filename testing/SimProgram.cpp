/*
 * Runs the simulator as a child process and turns its first output line into the port, device and
 * URLs a test asks for. start() and stop() wait through signal spies, which keep the event loop
 * turning, while the destructor blocks and falls back to a kill. stderr text is gathered as it is
 * asked for and doubles as the reason when no first line comes.
 */
#include "SimProgram.h"

#include <QSignalSpy>
#include <sys/types.h>

SimProgram::~SimProgram() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool SimProgram::start(const QStringList& arguments, QString* error, const QString& configHome) {
    QString ignored;
    if (!error)
        error = &ignored;
    // The environment as it is now, so the program sees the test's XDG_CONFIG_HOME.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!configHome.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process_.setProcessEnvironment(env);
    process_.setReadChannel(QProcess::StandardOutput);
    process_.start(QStringLiteral(TQM_SIM_PROGRAM), arguments);
    if (!process_.waitForStarted(5000)) {
        *error = process_.errorString();
        return false;
    }
    QSignalSpy output(&process_, &QProcess::readyReadStandardOutput);
    // A chunk of output may hold only part of the line, hence the loop. The 5 seconds apply to
    // each wait, not to the whole start.
    while (!process_.canReadLine()) {
        if (process_.state() == QProcess::NotRunning || !output.wait(5000)) {
            *error = stderrText();
            return false;
        }
    }
    const QStringList fields =
        QString::fromLocal8Bit(process_.readLine()).trimmed().split(QLatin1Char(' '));
    if (fields.size() < 2) {
        *error = fields.join(QLatin1Char(' '));
        return false;
    }
    // "COM91 /dev/pts/5" gives the port, the device and an empty URL list.
    port_ = fields[0];
    device_ = fields[1];
    urls_ = fields.mid(2);
    return true;
}

bool SimProgram::stop(int signalNumber) {
    if (process_.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(process_.processId()), signalNumber);
    QSignalSpy finished(&process_, &QProcess::finished);
    // A child that dies of the signal itself counts as CrashExit, so true means it caught the
    // signal and exited.
    return (process_.state() == QProcess::NotRunning || finished.wait(5000)) &&
           process_.exitStatus() == QProcess::NormalExit;
}

QString SimProgram::stderrText() {
    // Reading drains the channel, so the text is added to what earlier calls got.
    stderr_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return stderr_;
}
