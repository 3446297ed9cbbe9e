#pragma once

#include "FaultInjector.h"
#include "LineEndpoint.h"
#include "SimulatedModule.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// A channel's value for every station (station 0) or for one.
struct ChannelValue {
    int station = 0;
    int channel = 0; // 0-based
    int32_t hundredths = 0;
};

// A fault option given for one station only ("--drop-rate 0.3@4").
struct StationFault {
    const char* option = ""; // its name, for messages
    int station = 0;
    void (*set)(FaultOptions&, double) = nullptr;
    double value = 0.0;
};

// What one module of the line starts with.
struct StationSetup {
    ModuleSettings module;
    QList<int> brokenChannels;
    QList<QPair<int, int32_t>> pinnedTemperatures;
    QList<QPair<int, int32_t>> biases; // channel, hundredths
    FaultOptions faults;
};

// Everything the program's command line can set. Channel and fault options
// without "@S" hold for every station; those with it are kept apart and win
// for their station.
struct SimOptions {
    std::optional<int> comNumber; // --com N; unset: the first free number from kFirstComNumber
    bool link = true;             // --no-link: serve the pty without a comN link
    QString device;               // --device PATH: serve a real port instead of a pty
    LineSettings line;            // --baud, --parity, --stop
    ModuleSettings module;        // --address, --id, --restart-ms (baud/parity/stop from line)
    QList<int> brokenChannels;    // --broken CH, 0-based
    QList<QPair<int, int32_t>> pinnedTemperatures; // --temp CH=DEG: channel, hundredths
    FaultOptions faults;
    QList<int> stations;                  // --stations LIST; empty: one module at --address
    QList<QPair<int, int>> stationBroken; // --broken CH@S: station, channel
    QList<ChannelValue> stationPins;      // --temp CH=DEG@S
    QList<ChannelValue> biases;           // --bias CH=DEG[@S]
    QList<StationFault> stationFaults;    // --drop-rate P@S and the like
    bool checkLineSpeed = true;           // --any-speed: answer a client at any line speed
    bool verbose = false;                 // --verbose: every frame on stderr
    bool dumpOnExit = false;              // --dump-on-exit: the registers on stdout at the end
    // --rtu-over-tcp PORT, --modbus-tcp PORT: a network line (0: a free port,
    // named on the first line); with --no-link then no pty at all.
    std::optional<int> rtuOverTcpPort;
    std::optional<int> modbusTcpPort;
    QString listenAddress = QStringLiteral("127.0.0.1"); // --listen ADDRESS
    // A pty is made unless only network lines are asked for (--no-link with one of them).
    bool servesPty() const {
        return !device.isEmpty() || link || (!rtuOverTcpPort && !modbusTcpPort);
    }
};

constexpr int kFirstComNumber = 90;

// The station addresses on the line: --stations, or the one --address.
QList<int> StationAddresses(const SimOptions& options);
// What the module at this station starts with. On a line of several, each
// station's faults draw from the seed plus its address, so that stations do
// not fail in step.
StationSetup SetupOfStation(const SimOptions& options, int station);
// "1-4,9": single stations and ranges, each 1-254, none twice.
bool ParseStationList(const QString& text, QList<int>& stations, QString& error);

// Parses the arguments (program name first). On a mistake gives false with a
// message; --help and --version are answered by the parser itself.
bool ParseSimOptions(const QStringList& arguments, SimOptions& options, QString& error);
