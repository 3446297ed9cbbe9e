/*
 * Serves simulated modules on a pseudo-terminal, either a single one or a whole line of them. Both
 * classes work alike: serve() or plug() drops the old connection, opens a new pty and hands it to
 * startServing(), which builds a server over it. Modules, clock and faults belong to the object
 * itself, so they outlast each pty and server.
 */
#include "InProcessModule.h"

InProcessModule::InProcessModule(const ModuleSettings& settings) : module_(ticks_, settings) {}

InProcessModule::~InProcessModule() {
    unplug();
}

bool InProcessModule::serve(QString* error) {
    // The old server must go before startServing() replaces pty_, or it would be left referring to
    // a destroyed endpoint.
    unplug();
    auto pty = std::make_unique<PtyEndpoint>();
    if (!pty->open(error))
        return false;
    startServing(std::move(pty));
    return true;
}

bool InProcessModule::plug(const PortNameMap& map, int32_t port, QString* error) {
    unplug();
    auto pty = std::make_unique<PtyEndpoint>();
    // The pty stays local until the link exists, so a failure in either step closes it and leaves
    // the module unplugged.
    if (!pty->open(error) || !map.createLink(port, pty->devicePath(), error))
        return false;
    startServing(std::move(pty));
    return true;
}

void InProcessModule::startServing(std::unique_ptr<PtyEndpoint> pty) {
    pty_ = std::move(pty);
    server_ = std::make_unique<SimServer>(*pty_, module_, faults_);
    server_->start(9600);
}

void InProcessModule::unplug() {
    // The server watches the master's descriptor, so it goes first.
    server_.reset();
    pty_.reset();
}

void InProcessModule::setFaults(const FaultOptions& options) {
    // Options set while unplugged wait in faults_, which the next server is built on.
    if (server_)
        server_->setFaultOptions(options);
    else
        faults_.setOptions(options);
}

InProcessLine::InProcessLine(const QList<int>& stations) {
    for (int address : stations) {
        ModuleSettings settings;
        settings.stationAddress = static_cast<uint8_t>(address);
        FaultOptions faults;
        // Seeding by address gives stations different but repeatable faults: station 5 gets seed 5
        // in every run.
        faults.seed = static_cast<uint32_t>(address);
        line_.addStation(ticks_, settings, faults, 9600);
    }
}

InProcessLine::~InProcessLine() {
    unplug();
}

bool InProcessLine::serve(QString* error) {
    unplug();
    auto pty = std::make_unique<PtyEndpoint>();
    if (!pty->open(error))
        return false;
    startServing(std::move(pty));
    return true;
}

bool InProcessLine::plug(const PortNameMap& map, int32_t port, QString* error) {
    unplug();
    auto pty = std::make_unique<PtyEndpoint>();
    if (!pty->open(error) || !map.createLink(port, pty->devicePath(), error))
        return false;
    startServing(std::move(pty));
    return true;
}

void InProcessLine::startServing(std::unique_ptr<PtyEndpoint> pty) {
    pty_ = std::move(pty);
    server_ = std::make_unique<SimServer>(*pty_, line_);
    server_->setLineSpeedCheck(true);
    server_->start(9600);
}

void InProcessLine::unplug() {
    // The server refers to the pty, so it is destroyed first.
    server_.reset();
    pty_.reset();
}

int InProcessLine::indexOf(int address) const {
    const int index = line_.indexOf(address);
    Q_ASSERT_X(index >= 0, "InProcessLine", "no module at that station");
    return index;
}

SimulatedModule& InProcessLine::station(int address) {
    return line_.module(indexOf(address));
}

FaultInjector& InProcessLine::faults(int address) {
    return line_.faults(indexOf(address));
}

void InProcessLine::pullOut(int address) {
    // Only this station's connection changes; the pty and server stay up.
    line_.setConnected(indexOf(address), false);
}

void InProcessLine::putBack(int address) {
    line_.setConnected(indexOf(address), true);
}

// Channels count from 0 and take hundredths of a degree, so 2534 is 25.34, while the device value
// is in tenths, so 253 is 25.3.
void PinReadings(SimulatedModule& module) {
    module.sensors().pinChannel(0, 2534);
    module.sensors().pinChannel(1, -570);
    module.sensors().pinChannel(2, 30000);
    module.setBroken(3, true);
    module.sensors().pinChannel(4, 0);
    module.sensors().pinChannel(5, 123450);
    module.sensors().pinDevice(253);
}
