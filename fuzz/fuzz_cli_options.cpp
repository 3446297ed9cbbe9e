// tqm6c250-cli's command line: any arguments (FuzzArguments.h: one a line).
// Properties: a refusal carries a message; an accepted command line holds
// only values the options accept (the station list by its own rules, the
// first station first, time-out, retries, samples, count, scan range, rates
// and parities), the line options never among the command's options, and
// the same arguments parse the same way again.

#include "CliOptions.h"
#include "DeviceValues.h"
#include "FuzzArguments.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkAccepted(const CliOptions& o) {
    FUZZ_CHECK(!o.stations.isEmpty());
    FUZZ_CHECK(o.station == o.stations.first());
    for (int s : o.stations) {
        FUZZ_CHECK(s >= 0 && s <= 254);
        FUZZ_CHECK(o.stations.count(s) == 1);
    }
    FUZZ_CHECK(o.stations.size() == 1 || !o.stations.contains(0));
    FUZZ_CHECK(o.line.timeoutMs >= 1 && o.line.timeoutMs <= 60000);
    FUZZ_CHECK(o.line.retries >= 0 && o.line.retries <= 10);
    FUZZ_CHECK(DeviceValues::IsSettableBaudRate(o.line.baud));
    FUZZ_CHECK(o.line.stopBits == 1 || o.line.stopBits == 2);
    FUZZ_CHECK(o.samples >= 1 && o.samples <= 1000);
    FUZZ_CHECK(!o.count || *o.count >= 1);
    FUZZ_CHECK(o.intervalMs >= 0);
    FUZZ_CHECK(o.firstAddress >= 0 && o.firstAddress <= o.lastAddress && o.lastAddress <= 254);
    for (int baud : o.bauds)
        FUZZ_CHECK(DeviceValues::IsSettableBaudRate(baud));
    for (char parity : o.parities)
        FUZZ_CHECK(parity == 'N' || parity == 'O' || parity == 'E');
    for (const QString& set : o.sets)
        FUZZ_CHECK(set.contains(QLatin1Char('=')));
    for (const char* line : {"--port", "--baud", "--parity", "--stop", "--address", "--timeout",
                             "--retries", "--json", "--help", "--version", "-h", "-V"})
        FUZZ_CHECK(!o.commandOptions.contains(QLatin1String(line)));
    FUZZ_CHECK(!o.command.isEmpty() || o.arguments.isEmpty());
    if (o.commandOptions.contains(QLatin1String("--certificate")))
        FUZZ_CHECK(!o.certificate.isEmpty());
}

bool sameOptions(const CliOptions& a, const CliOptions& b) {
    return a.port == b.port && a.stations == b.stations && a.line.baud == b.line.baud &&
           a.line.parity == b.line.parity && a.line.timeoutMs == b.line.timeoutMs &&
           a.command == b.command && a.arguments == b.arguments &&
           a.commandOptions == b.commandOptions && a.sets == b.sets &&
           a.certificate == b.certificate && a.mqtt.host == b.mqtt.host;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList arguments = FuzzArguments(data, size);
    CliOptions options;
    QString error;
    const bool parsed = ParseCliOptions(arguments, options, error);
    if (!parsed) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    checkAccepted(options);
    CliOptions again;
    QString againError;
    FUZZ_CHECK(ParseCliOptions(arguments, again, againError));
    FUZZ_CHECK(sameOptions(options, again));
    return 0;
}
