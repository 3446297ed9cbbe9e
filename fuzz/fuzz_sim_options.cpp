// tqm6c250-sim's command line: any arguments (FuzzArguments.h), after the
// program's name. --help and --version are left out: the parser answers them
// by ending the process. Properties: a refusal carries a message; an accepted
// command line gives a line of stations 1..254, none twice; every station's
// setup answers at its own address; every option naming a channel names one
// of the six and every one naming a station names one on the line; the rates
// of the faults are shares (0..1); the same arguments parse the same way
// again. The station-list reader itself: an accepted list holds 1..254, none
// twice, and reads back the same written out.

#include "FuzzArguments.h"
#include "FuzzCheck.h"
#include "SimOptions.h"

#include <cstddef>
#include <cstdint>

namespace {

bool answeredByTheParser(const QString& arg) {
    // Qt's help and version options under any of their names (--h is -h),
    // also within a group of short options (-vh).
    if (!arg.startsWith(QLatin1String("--")))
        return arg.startsWith(QLatin1Char('-'));
    static const QStringList names = {QStringLiteral("h"),    QStringLiteral("?"),
                                      QStringLiteral("help"), QStringLiteral("help-all"),
                                      QStringLiteral("v"),    QStringLiteral("version")};
    return names.contains(arg.mid(2).section(QLatin1Char('='), 0, 0));
}

void checkShares(const FaultOptions& f) {
    for (double rate : {f.crcErrorRate, f.dropRate, f.noiseReplyRate})
        FUZZ_CHECK(rate >= 0.0 && rate <= 1.0);
    FUZZ_CHECK(f.replyDelayMs >= 0 && f.chunkSize >= 0 && f.chunkGapMs >= 0);
    FUZZ_CHECK(f.noiseBeforeBytes >= 0 && f.noiseAfterBytes >= 0 && f.noiseBurstBytes >= 0);
}

void checkAccepted(const SimOptions& o) {
    const QList<int> line = StationAddresses(o);
    FUZZ_CHECK(!line.isEmpty());
    for (int station : line) {
        FUZZ_CHECK(station >= 1 && station <= 254);
        FUZZ_CHECK(line.count(station) == 1);
        const StationSetup setup = SetupOfStation(o, station);
        FUZZ_CHECK(setup.module.stationAddress == station);
        checkShares(setup.faults);
        for (int channel : setup.brokenChannels)
            FUZZ_CHECK(channel >= 0 && channel < 6);
        for (const auto& pin : setup.pinnedTemperatures)
            FUZZ_CHECK(pin.first >= 0 && pin.first < 6);
    }
    for (int channel : o.brokenChannels)
        FUZZ_CHECK(channel >= 0 && channel < 6);
    for (const auto& broken : o.stationBroken)
        FUZZ_CHECK(line.contains(broken.first) && broken.second >= 0 && broken.second < 6);
    for (const ChannelValue& pin : o.stationPins)
        FUZZ_CHECK(line.contains(pin.station) && pin.channel >= 0 && pin.channel < 6);
    for (const ChannelValue& bias : o.biases)
        FUZZ_CHECK((bias.station == 0 || line.contains(bias.station)) && bias.channel >= 0 &&
                   bias.channel < 6);
    for (const StationFault& fault : o.stationFaults)
        FUZZ_CHECK(line.contains(fault.station));
    FUZZ_CHECK(o.line.stopBits == 1 || o.line.stopBits == 2);
    FUZZ_CHECK(o.line.parity == 'N' || o.line.parity == 'O' || o.line.parity == 'E');
    checkShares(o.faults);
}

void checkStationList(const QString& text) {
    QList<int> stations;
    QString error;
    if (!ParseStationList(text, stations, error)) {
        FUZZ_CHECK(!error.isEmpty());
        return;
    }
    QStringList written;
    for (int s : stations) {
        FUZZ_CHECK(s >= 1 && s <= 254 && stations.count(s) == 1);
        written << QString::number(s);
    }
    QList<int> again;
    FUZZ_CHECK(ParseStationList(written.join(QLatin1Char(',')), again, error));
    FUZZ_CHECK(again == stations);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QStringList arguments{QStringLiteral("tqm6c250-sim")};
    for (const QString& arg : FuzzArguments(data, size)) {
        if (!answeredByTheParser(arg))
            arguments << arg;
    }
    if (arguments.size() > 1)
        checkStationList(arguments.at(1));
    SimOptions options;
    QString error;
    if (!ParseSimOptions(arguments, options, error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    checkAccepted(options);
    SimOptions again;
    FUZZ_CHECK(ParseSimOptions(arguments, again, error));
    FUZZ_CHECK(StationAddresses(again) == StationAddresses(options));
    FUZZ_CHECK(again.comNumber == options.comNumber && again.device == options.device);
    return 0;
}
