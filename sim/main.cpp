// tqm6c250-sim: a simulated TQM6C250 on a virtual serial port (or a real one),
// or behind a network line, for trying the tool without hardware and for tests.

#include "ComPortLink.h"
#include "FaultInjector.h"
#include "LineEndpoint.h"
#include "NetworkLineEndpoint.h"
#include "RegisterDump.h"
#include "ServerLog.h"
#include "SignalEvents.h"
#include "SimOptions.h"
#include "SimServer.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "TickSource.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

void say(FILE* stream, const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stream);
    // Output to a pipe or file is normally buffered in blocks, so without the flush a script
    // waiting for the banner line might not see it while the simulator runs.
    std::fflush(stream);
}

// The order of the three loops does not matter. A bias adds to a pinned value, so a pin of 2500
// with a bias of 30 reads 2530 before the offset, and a broken channel gives the error value
// whatever its pin or bias.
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
        // j runs to the end of a stretch of consecutive numbers. For 1, 2, 3, 4, 9 the first pass
        // gives "1-4" and the next starts at 9. Only neighbours in the list are compared, so 3, 1,
        // 2 becomes "3,1-2".
        while (j + 1 < stations.size() && stations[j + 1] == stations[j] + 1) {
            ++j;
        }
        parts << (j == i ? QString::number(stations[i])
                         : QStringLiteral("%1-%2").arg(stations[i]).arg(stations[j]));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

// The serial end: a new pty, or the real port of --device; nullptr with a message said.
std::unique_ptr<LineEndpoint> openSerialLine(const SimOptions& options) {
    QString error;
    if (options.device.isEmpty()) {
        auto pty = std::make_unique<PtyEndpoint>();
        // A client that sets no speed finds the module's.
        if (!pty->open(&error, options.line.baud)) {
            say(stderr, QStringLiteral("tqm6c250-sim: no virtual port: %1").arg(error));
            return nullptr;
        }
        return pty;
    }
    auto port = std::make_unique<DeviceEndpoint>();
    if (!port->open(options.device, options.line, &error)) {
        say(stderr, QStringLiteral("tqm6c250-sim: %1: %2").arg(options.device, error));
        return nullptr;
    }
    return port;
}

// Every line the modules are served on: the serial one (unless only network
// lines are asked for), then --rtu-over-tcp and --modbus-tcp.
struct ServedLines {
    // Null when only network lines are served; startServers, linkPort and sayBanner each test for
    // that.
    std::unique_ptr<LineEndpoint> serial;
    std::vector<std::unique_ptr<NetworkLineEndpoint>> network;
    // Declared last so that it is destroyed first: the servers are built on the endpoints owned by
    // the two members above.
    std::vector<std::unique_ptr<SimServer>> servers;
};

bool openNetworkLine(const SimOptions& options, NetworkLineEndpoint::Framing framing, int port,
                     ServedLines& lines) {
    auto line = std::make_unique<NetworkLineEndpoint>(framing);
    QString error;
    if (!line->listen(QHostAddress(options.listenAddress), static_cast<quint16>(port), &error)) {
        say(stderr, QStringLiteral("tqm6c250-sim: cannot listen on %1 port %2: %3")
                        .arg(options.listenAddress)
                        .arg(port)
                        .arg(error));
        return false;
    }
    // Moving the unique_ptr into the list below leaves the endpoint at the same address, so
    // attaching the log before the move is fine.
    LogNetworkClients(*line);
    lines.network.push_back(std::move(line));
    return true;
}

// Opens the requested lines in a fixed order and stops at the first failure, whose message has
// already been said. Lines opened before it stay in lines, and the caller's exit releases them. A
// line that was not asked for counts as success.
bool openLines(const SimOptions& options, ServedLines& lines) {
    if (options.servesPty() && !(lines.serial = openSerialLine(options)))
        return false;
    if (options.rtuOverTcpPort &&
        !openNetworkLine(options, NetworkLineEndpoint::Framing::RtuOverTcp, *options.rtuOverTcpPort,
                         lines))
        return false;
    return !options.modbusTcpPort ||
           openNetworkLine(options, NetworkLineEndpoint::Framing::ModbusTcp, *options.modbusTcpPort,
                           lines);
}

// One server per line, all on the same modules: they answer whichever line asks.
void startServers(const SimOptions& options, SimulatedLine& modules, ServedLines& lines) {
    // Serial and network lines are gathered under their common base so that one loop can serve
    // both. The pointers are borrowed from lines, and only this list of them ends with the
    // function.
    std::vector<LineEndpoint*> endpoints;
    if (lines.serial)
        endpoints.push_back(lines.serial.get());
    for (const auto& line : lines.network)
        endpoints.push_back(line.get());
    for (LineEndpoint* endpoint : endpoints) {
        auto server = std::make_unique<SimServer>(*endpoint, modules);
        server->setLineSpeedCheck(options.checkLineSpeed);
        QObject::connect(server.get(), &SimServer::lineLost, [](const QString& reason) {
            // Leaving through the event loop makes exec return 1, so main still removes the link
            // and writes the dump if one was asked for.
            say(stderr, QStringLiteral("tqm6c250-sim: the line is gone (%1)").arg(reason));
            QCoreApplication::exit(1);
        });
        // The speed check and the log are in place before start, so they cover the first frame
        // too.
        if (options.verbose)
            LogServerFrames(*server);
        server->start(options.line.baud);
        lines.servers.push_back(std::move(server));
    }
}

// The comN link of the pty; "-" without one; nullopt when it cannot be made.
std::optional<QString> linkPort(const SimOptions& options, const LineEndpoint* serial,
                                ComPortLink& link) {
    // "-" is a valid result that the banner prints as it stands, while nullopt means failure and
    // makes main give up.
    if (!options.link || !serial)
        return QStringLiteral("-");
    // Stale links go before a number is chosen below, so they are out of the way when the new link
    // is made.
    for (int stale : link.removeStaleLinks()) {
        say(stderr, QStringLiteral("tqm6c250-sim: removed COM%1, the link of a simulator "
                                   "that is gone")
                        .arg(stale));
    }
    QString error;
    // A number the user gave is tried alone, with no fallback to another. Otherwise the choice is
    // left to createAtFirstFree, which is why the name returned below comes from link.number().
    const bool linked = options.comNumber
                            ? link.create(*options.comNumber, serial->devicePath(), &error)
                            : link.createAtFirstFree(kFirstComNumber, serial->devicePath(), &error);
    if (!linked) {
        say(stderr, QStringLiteral("tqm6c250-sim: cannot link the port: %1").arg(error));
        return std::nullopt;
    }
    return QStringLiteral("COM%1").arg(link.number());
}

void sayBanner(const SimOptions& options, const QList<int>& stations, const QString& portName,
               const ServedLines& lines) {
    // The first line on stdout is for scripts: the port to pick, the device,
    // then each network line's URL.
    QStringList first{portName, lines.serial ? lines.serial->devicePath() : QStringLiteral("-")};
    QStringList served;
    if (lines.serial)
        served << (options.link ? QStringLiteral("pick %1 and the PC speed %2 in the tool")
                                      .arg(portName)
                                      .arg(options.line.baud)
                                : QStringLiteral("serving %1").arg(lines.serial->devicePath()));
    for (const auto& line : lines.network) {
        first << line->url();
        served << QStringLiteral("serving %1").arg(line->url());
    }
    // The line for scripts goes to stdout and the text for people to stderr, so redirecting stdout
    // captures no prose.
    say(stdout, first.join(QLatin1Char(' ')));
    say(stderr,
        QStringLiteral("TQM6C250 simulator, %1, %2 bit/s; %3. Ctrl-C ends it.")
            .arg(stations.size() == 1 ? QStringLiteral("station address %1").arg(stations.front())
                                      : QStringLiteral("a line of %1 modules at stations %2")
                                            .arg(stations.size())
                                            .arg(stationText(stations)))
            .arg(options.line.baud)
            .arg(served.join(QStringLiteral("; "))));
}

void dumpRegisters(const SimulatedLine& modules, const QList<int>& stations) {
    for (int i = 0; i < modules.size(); ++i) {
        if (modules.size() > 1) {
            // stations[i] belongs to module i because main adds the modules in the order of this
            // list. The heading appears only when there are several dumps to tell apart.
            say(stdout, QStringLiteral("# station %1").arg(stations[i]));
        }
        std::fputs(qPrintable(RegisterDump(modules.module(i))), stdout);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    // Must exist before arguments() is called and before the endpoints and servers that rely on
    // Qt's event handling are created.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tqm6c250-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));

    SimOptions options;
    QString error;
    if (!ParseSimOptions(QCoreApplication::arguments(), options, error)) {
        say(stderr, QStringLiteral("tqm6c250-sim: %1 (see --help)").arg(error));
        // Exit codes differ by cause: 2 for bad options, 1 when a line or link cannot be set up or
        // a line is lost, and 0 after a shutdown signal.
        return 2;
    }
    ServedLines lines;
    // Lines are opened before any module exists, so a busy port or a failed listen ends the
    // program early.
    if (!openLines(options, lines))
        return 1;

    // The modules keep a reference to this tick source, so it is declared before them and outlives
    // them.
    SystemTickSource ticks;
    const QList<int> stations = StationAddresses(options);
    SimulatedLine modules;
    for (int station : stations) {
        const StationSetup setup = SetupOfStation(options, station);
        // Every station starts at the speed of the line, whatever baud code its settings hold.
        // setUp works on the reference addStation returns, so the faults of the sensors are in
        // place before a server can ask for a reading.
        setUp(modules.addStation(ticks, setup.module, setup.faults, options.line.baud), setup);
    }
    // The servers start once all stations are added, so no frame meets a half-filled line.
    startServers(options, modules, lines);

    ComPortLink link;
    const std::optional<QString> portName = linkPort(options, lines.serial.get(), link);
    if (!portName)
        return 1;
    // Ends through the normal path, so the comN link is removed.
    SignalEvents shutdown;
    QObject::connect(&shutdown, &SignalEvents::received, &app, [] { QCoreApplication::exit(0); });
    // Said last, when the lines are open, the servers started, the link made and the signal
    // handler connected, so a script may act on the first line as soon as it reads it.
    sayBanner(options, stations, *portName, lines);

    const int code = QCoreApplication::exec();
    // Reached both after a signal and after a lost line, so the link is removed in either case.
    link.remove();
    // Taken after the event loop has ended, so the dump shows the registers as the clients' writes
    // left them, with readings computed at this moment.
    if (options.dumpOnExit)
        dumpRegisters(modules, stations);
    return code;
}
