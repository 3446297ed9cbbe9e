#pragma once

// Runs the real tqm6c250-cli and tqm6c250-sim programs for the tests: the
// simulator on a fresh pseudo-terminal linked as comN in a private config
// folder, the command line as a script would run it.

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

class CliPrograms {
public:
    explicit CliPrograms(const QString& config) : config_(config) {}

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_);
        return env;
    }

    // The command line, to its end (or another program that runs it, given first in args).
    CliResult cli(const QStringList& args, int limitMs = 60000, const QString& program = {}) const {
        CliResult r;
        QProcess p;
        p.setProcessEnvironment(environment());
        QElapsedTimer clock;
        clock.start();
        if (program.isEmpty())
            p.start(QStringLiteral(TQM_CLI_PROGRAM), args);
        else
            p.start(program, args.mid(1));
        if (!p.waitForFinished(limitMs)) {
            p.kill();
            p.waitForFinished();
            r.err = QStringLiteral("did not finish");
            return r;
        }
        r.ms = clock.elapsed();
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private:
    QString config_;
};

// A simulated module as its own process.
class SimProcess {
public:
    ~SimProcess() { stop(); }

    bool start(const QProcessEnvironment& env, const QStringList& args) {
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(TQM_SIM_PROGRAM), args);
        if (!process_.waitForStarted(5000))
            return false;
        while (!process_.canReadLine()) {
            if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(5000))
                return false;
        }
        const QStringList fields =
            QString::fromLocal8Bit(process_.readLine()).trimmed().split(QLatin1Char(' '));
        if (fields.size() != 2)
            return false;
        com_ = fields[0];
        device_ = fields[1];
        return true;
    }
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished();
            }
        }
    }
    // Everything the simulator said on stderr so far (with --verbose: "rx ..." per frame).
    QString stderrText() {
        stderr_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return stderr_;
    }
    const QString& com() const { return com_; }
    const QString& device() const { return device_; }

private:
    QProcess process_;
    QString com_;
    QString device_;
    QString stderr_;
};
