#pragma once

// Runs the real tqm6c250-cli for the tests as a script would run it, with a
// private config folder (the simulator program beside it is SimProgram).

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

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
