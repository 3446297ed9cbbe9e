// tqm6c250-sim: a simulated TQM6C250 on a virtual serial port (or a real one),
// for trying the tool without hardware and for tests.

#include "ComPortLink.h"
#include "FaultInjector.h"
#include "FrameCodec.h"
#include "FrameGatherer.h"
#include "LineEndpoint.h"
#include "RegisterDump.h"
#include "SignalEvents.h"
#include "SimOptions.h"
#include "SimServer.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "TickSource.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>

namespace {

void say(FILE* stream, const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stream);
    std::fflush(stream);
}

void setUp(SimulatedModule& module, const StationSetup& setup) {
    for (int ch : setup.brokenChannels) {
        module.setBroken(ch, true);
    }
    for (const auto& pin : setup.pinnedTemperatures) {
        module.sensors().pinChannel(pin.first, pin.second);
    }
    for (const auto& bias : setup.biases) {
        module.sensors().setBias(bias.first, bias.second);
    }
}

// "1-4, 9" for the banner.
QString stationText(const QList<int>& stations) {
    QStringList parts;
    for (int i = 0; i < stations.size();) {
        int j = i;
        while (j + 1 < stations.size() && stations[j + 1] == stations[j] + 1) {
            ++j;
        }
        parts << (j == i ? QString::number(stations[i])
                         : QStringLiteral("%1-%2").arg(stations[i]).arg(stations[j]));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tqm6c250-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));

    SimOptions options;
    QString error;
    if (!ParseSimOptions(QCoreApplication::arguments(), options, error)) {
        say(stderr, QStringLiteral("tqm6c250-sim: %1 (see --help)").arg(error));
        return 2;
    }

    std::unique_ptr<LineEndpoint> line;
    if (options.device.isEmpty()) {
        auto pty = std::make_unique<PtyEndpoint>();
        // A client that sets no speed finds the module's.
        if (!pty->open(&error, options.line.baud)) {
            say(stderr, QStringLiteral("tqm6c250-sim: no virtual port: %1").arg(error));
            return 1;
        }
        line = std::move(pty);
    } else {
        auto port = std::make_unique<DeviceEndpoint>();
        if (!port->open(options.device, options.line, &error)) {
            say(stderr, QStringLiteral("tqm6c250-sim: %1: %2").arg(options.device, error));
            return 1;
        }
        line = std::move(port);
    }

    SystemTickSource ticks;
    const QList<int> stations = StationAddresses(options);
    SimulatedLine modules;
    for (int station : stations) {
        const StationSetup setup = SetupOfStation(options, station);
        setUp(modules.addStation(ticks, setup.module, setup.faults, options.line.baud), setup);
    }
    SimServer server(*line, modules);
    server.setLineSpeedCheck(options.checkLineSpeed);

    ComPortLink link;
    QString portName = QStringLiteral("-");
    if (options.link) {
        for (int stale : link.removeStaleLinks()) {
            say(stderr, QStringLiteral("tqm6c250-sim: removed COM%1, the link of a simulator "
                                       "that is gone")
                            .arg(stale));
        }
        const bool linked =
            options.comNumber ? link.create(*options.comNumber, line->devicePath(), &error)
                              : link.createAtFirstFree(kFirstComNumber, line->devicePath(), &error);
        if (!linked) {
            say(stderr, QStringLiteral("tqm6c250-sim: cannot link the port: %1").arg(error));
            return 1;
        }
        portName = QStringLiteral("COM%1").arg(link.number());
    }

    // Ends through the normal path, so the comN link is removed.
    SignalEvents shutdown;
    QObject::connect(&shutdown, &SignalEvents::received, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&server, &SimServer::lineLost, &app, [](const QString& reason) {
        say(stderr, QStringLiteral("tqm6c250-sim: the line is gone (%1)").arg(reason));
        QCoreApplication::exit(1);
    });
    if (options.verbose) {
        QObject::connect(&server, &SimServer::frameReceived, [](const QByteArray& frame) {
            say(stderr, QStringLiteral("rx %1").arg(GetHEXString(frame)));
        });
        QObject::connect(&server, &SimServer::bytesWritten, [](const QByteArray& bytes) {
            say(stderr, QStringLiteral("tx %1").arg(GetHEXString(bytes)));
        });
        QObject::connect(&server, &SimServer::replyDropped, [](const QByteArray& reply) {
            say(stderr, QStringLiteral("dropped %1").arg(GetHEXString(reply)));
        });
        QObject::connect(&server, &SimServer::noiseDropped, [](quint64 bytes) {
            say(stderr, QStringLiteral("noise: %1 bytes without a quiet gap dropped "
                                       "(no frame is longer than %2)")
                            .arg(bytes)
                            .arg(FrameGatherer::kMaxFrameBytes));
        });
        QObject::connect(&server, &SimServer::repliesCollided, [](const QByteArray& bytes) {
            say(stderr, QStringLiteral("collision: several modules answered at once, the line "
                                       "carries %1")
                            .arg(GetHEXString(bytes)));
        });
        QObject::connect(&server, &SimServer::stationMisheard,
                         [](int station, int moduleBaud, int lineBaud) {
                             say(stderr, QStringLiteral("station %1 is at %2 bit/s, the line at "
                                                        "%3: noise to it, no reply")
                                             .arg(station)
                                             .arg(moduleBaud)
                                             .arg(lineBaud));
                         });
        QObject::connect(&server, &SimServer::speedMismatch, [](int clientBaud, int moduleBaud) {
            say(stderr, QStringLiteral("speed mismatch: the client is at %1 bit/s, the module at "
                                       "%2: request not acted on, reply garbled")
                            .arg(clientBaud > 0 ? QString::number(clientBaud)
                                                : QStringLiteral("an unknown speed"))
                            .arg(moduleBaud));
        });
    }
    server.start(options.line.baud);

    // The first line on stdout is for scripts: the port to pick and the device.
    say(stdout, QStringLiteral("%1 %2").arg(portName, line->devicePath()));
    say(stderr,
        QStringLiteral("TQM6C250 simulator, %1, %2 bit/s; %3. "
                       "Ctrl-C ends it.")
            .arg(stations.size() == 1 ? QStringLiteral("station address %1").arg(stations.front())
                                      : QStringLiteral("a line of %1 modules at stations %2")
                                            .arg(stations.size())
                                            .arg(stationText(stations)))
            .arg(options.line.baud)
            .arg(options.link ? QStringLiteral("pick %1 and the PC speed %2 in the tool")
                                    .arg(portName)
                                    .arg(options.line.baud)
                              : QStringLiteral("serving %1").arg(line->devicePath())));

    const int code = QCoreApplication::exec();
    link.remove();
    if (options.dumpOnExit) {
        for (int i = 0; i < modules.size(); ++i) {
            if (modules.size() > 1) {
                say(stdout, QStringLiteral("# station %1").arg(stations[i]));
            }
            std::fputs(qPrintable(RegisterDump(modules.module(i))), stdout);
        }
        std::fflush(stdout);
    }
    return code;
}
