#pragma once

// The simulated TQM6C250 served in this process on a pseudo-terminal.

#include "FaultInjector.h"
#include "LineEndpoint.h"
#include "ManualTickSource.h"
#include "PortNameMap.h"
#include "SimServer.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"

#include <QList>
#include <QString>
#include <memory>

// The module's clock stands still unless the test moves it, so its readings
// hold; the line, the server and the client run on real time. The module
// outlives its lines, so a device that is unplugged and plugged in again
// keeps its registers.
class InProcessModule {
public:
    explicit InProcessModule(const ModuleSettings& settings = {});
    ~InProcessModule();

    // Serves the module at 9600 on a new pty (devicePath() names it).
    bool serve(QString* error);
    // serve(), and comN in the map points at the pty.
    bool plug(const PortNameMap& map, int32_t port, QString* error);
    // The far end goes away: the server stops and the pty master closes.
    void unplug();

    SimulatedModule& module() { return module_; }
    ManualTickSource& ticks() { return ticks_; }
    FaultInjector& faults() { return faults_; }
    // Null while unplugged.
    SimServer* server() const { return server_.get(); }
    // The pty's device ("/dev/pts/N"); empty while unplugged.
    QString devicePath() const { return pty_ ? pty_->devicePath() : QString(); }
    void setFaults(const FaultOptions& options);

private:
    void startServing(std::unique_ptr<PtyEndpoint> pty);

    ManualTickSource ticks_{1000};
    SimulatedModule module_;
    FaultInjector faults_;
    std::unique_ptr<PtyEndpoint> pty_;
    std::unique_ptr<SimServer> server_;
};

// A line of simulated modules served in this process on one pty, each at
// its own station, on one clock that stands still unless the test moves it.
// A module can be pulled off the line and put back while the rest serve on.
class InProcessLine {
public:
    explicit InProcessLine(const QList<int>& stations);
    ~InProcessLine();

    // Serves the line at 9600 on a new pty, with the line-speed check on: a
    // module set to another speed (and restarted) falls silent.
    bool serve(QString* error);
    // serve(), and comN in the map points at the pty.
    bool plug(const PortNameMap& map, int32_t port, QString* error);
    void unplug();

    // The module at this station address (it must be on the line).
    SimulatedModule& station(int address);
    FaultInjector& faults(int address);
    void pullOut(int address);
    void putBack(int address);

    ManualTickSource& ticks() { return ticks_; }
    SimulatedLine& line() { return line_; }
    SimServer* server() const { return server_.get(); }
    QString devicePath() const { return pty_ ? pty_->devicePath() : QString(); }

private:
    int indexOf(int address) const;
    void startServing(std::unique_ptr<PtyEndpoint> pty);

    ManualTickSource ticks_{1000};
    SimulatedLine line_;
    std::unique_ptr<PtyEndpoint> pty_;
    std::unique_ptr<SimServer> server_;
};

// Readings for the whole test (hold them by leaving the module's clock
// alone): CH1 25.34, CH2 -5.70, CH3 300.00, CH4 a broken sensor, CH5 0.00,
// CH6 1234.50; the module's own temperature 25.3.
void PinReadings(SimulatedModule& module);
