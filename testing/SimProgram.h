#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>

// The tqm6c250-sim program as a child process. It links its pty as comN in
// the config folder that XDG_CONFIG_HOME names when it starts: the test's
// own, or configHome when one is given.
class SimProgram {
public:
    // Ends it (SIGTERM, then SIGKILL) if it still runs.
    ~SimProgram();

    // Starts it and waits for its first line ("COMN /dev/pts/M", then any URLs); the event
    // loop runs meanwhile. On failure error (when given) says why.
    bool start(const QStringList& arguments, QString* error = nullptr,
               const QString& configHome = QString());
    // Sends the signal (SIGINT as Ctrl-C) and waits in the event loop, so a
    // window's timers keep running; true when it ended by itself in time.
    bool stop(int signalNumber = SIGINT);

    QString port() const { return port_; } // "COM91", or "-" without a link
    QString device() const { return device_; }
    // The network lines it serves (--rtu-over-tcp, --modbus-tcp), in that order.
    QStringList urls() const { return urls_; }
    QProcess& process() { return process_; }
    // Everything the program said on stderr so far (with --verbose: "rx ..." per frame).
    QString stderrText();

private:
    QProcess process_;
    QString port_;
    QString device_;
    QStringList urls_;
    QString stderr_;
};
