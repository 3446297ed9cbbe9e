// Builds without libmosquitto (the Windows one): --mqtt is refused with a reason.
#include "Console.h"
#include "ExitCodes.h"
#include "MqttPublisher.h"
#include "MqttWatchOutput.h"

// MqttWatchOutput owns its publisher through a unique_ptr, whose deleter needs this destructor to
// link.
MqttPublisher::~MqttPublisher() = default;

MqttWatchOutput::~MqttWatchOutput() = default;

std::unique_ptr<MqttWatchOutput> MqttWatchOutput::start(const MqttOptions&, const QString&,
                                                        const QList<int>&, bool,
                                                        const Console& console, int& exitCode,
                                                        const StationIdReader&) {
    // The reason is shown here, so the caller has only the exit status to pass on.
    console.error(QStringLiteral("--mqtt: this build of tqm6c250-cli has no MQTT client"));
    exitCode = ExitCode::Usage;
    return nullptr;
}

// start() makes no object in this build; the members from here on are there for callers to link.
void MqttWatchOutput::add(const WatchSample&) {}

void MqttWatchOutput::serveWrites(int, ModuleClient&) {}

bool MqttWatchOutput::refused() const {
    return false;
}

void MqttWatchOutput::showNotices() {}

int MqttWatchOutput::finish() {
    return ExitCode::Ok;
}
