#include "InProcessModule.h"

bool PtyService::start(const PortNameMap* map, int32_t port, QString* error) {
    unplug();
    auto pty = std::make_unique<PtyEndpoint>();
    if (!pty->open(error) || (map && !map->createLink(port, pty->devicePath(), error)))
        return false;
    pty_ = std::move(pty);
    server_ = makeServer_(*pty_);
    server_->start(9600);
    return true;
}

void PtyService::unplug() {
    // The server watches the master's descriptor, so it goes first.
    server_.reset();
    pty_.reset();
}

InProcessModule::InProcessModule(const ModuleSettings& settings)
    : module_(ticks_, settings), service_([this](PtyEndpoint& pty) {
          return std::make_unique<SimServer>(pty, module_, faults_);
      }) {}

void InProcessModule::setFaults(const FaultOptions& options) {
    if (SimServer* server = service_.server())
        server->setFaultOptions(options);
    else
        faults_.setOptions(options);
}

InProcessLine::InProcessLine(const QList<int>& stations)
    : service_([this](PtyEndpoint& pty) {
          auto server = std::make_unique<SimServer>(pty, line_);
          server->setLineSpeedCheck(true);
          return server;
      }) {
    for (int address : stations) {
        ModuleSettings settings;
        settings.stationAddress = static_cast<uint8_t>(address);
        FaultOptions faults;
        faults.seed = static_cast<uint32_t>(address);
        line_.addStation(ticks_, settings, faults, 9600);
    }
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
    line_.setConnected(indexOf(address), false);
}

void InProcessLine::putBack(int address) {
    line_.setConnected(indexOf(address), true);
}

void PinReadings(SimulatedModule& module) {
    module.sensors().pinChannel(0, 2534);
    module.sensors().pinChannel(1, -570);
    module.sensors().pinChannel(2, 30000);
    module.setBroken(3, true);
    module.sensors().pinChannel(4, 0);
    module.sensors().pinChannel(5, 123450);
    module.sensors().pinDevice(253);
}
