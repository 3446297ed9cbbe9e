#include "InProcessModule.h"

InProcessModule::InProcessModule(const ModuleSettings& settings) : module_(ticks_, settings) {}

InProcessModule::~InProcessModule() {
    unplug();
}

bool InProcessModule::serve(QString* error) {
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
    if (server_)
        server_->setFaultOptions(options);
    else
        faults_.setOptions(options);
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
