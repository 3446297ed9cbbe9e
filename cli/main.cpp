// tqm6c250-cli: the TQM6C250 from scripts and production lines.

#include "CliOptions.h"
#include "Commands.h"
#include "Console.h"
#include "ExitCodes.h"
#include "LineOpener.h"
#include "PortNameMap.h"
#include "PortProbe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <memory>

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    CliOptions options;
    QString error;
    const bool parsed = ParseCliOptions(arguments, options, error);
    // A mistake in the options is told in JSON too when --json was asked for.
    const bool json =
        options.json || (!parsed && arguments.mid(0, arguments.indexOf(QStringLiteral("--")))
                                        .contains(QStringLiteral("--json")));
    const Console console = Console::standard(json);
    if (!parsed) {
        console.error(error + QStringLiteral(" (see --help)"));
        RecordRefusedRun(options, console, ExitCode::Usage);
        console.finish(ExitCode::Usage);
        return ExitCode::Usage;
    }
    if (options.help) {
        console.line(HelpText());
        return ExitCode::Ok;
    }
    if (options.version) {
        console.line(QStringLiteral("tqm6c250-cli " TQM_VERSION));
        return ExitCode::Ok;
    }

    // The window's port numbers and links: its folder, whatever this program is called.
    const PortNameMap names(QStringLiteral("tqm6c250"));
    // Only the port list needs Qt's serial-port layer and so an application
    // object; the Modbus commands start without one.
    std::unique_ptr<QCoreApplication> app;
    PortProbe probe = [&](int number) {
        if (!app)
            app = std::make_unique<QCoreApplication>(argc, argv);
        return PortNumberOpens(names, number);
    };
    // The port's lock file names its owner by this, and QLockFile takes a lock
    // whose program is not the one running under its PID for a stale one: the
    // executable's own name, whatever link started it.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QCoreApplication::setApplicationName(executable.isEmpty() ? QStringLiteral("tqm6c250-cli")
                                                              : QFileInfo(executable).fileName());
    LibmodbusLineOpener opener;
    const int status = RunCli(options, opener, names, probe, console);
    // A failure names its station itself; one before any request has none.
    console.finish(status);
    return status;
}
