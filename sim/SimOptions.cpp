#include "SimOptions.h"

#include "ModuleLine.h"
#include "Registers.h"

#include <QCommandLineParser>
#include <cmath>

namespace {

bool toInt(const QString& text, int low, int high, int& out) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 0); // 0x.. accepted for the ID
    if (!ok || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

bool toRate(const QString& text, double& out) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !(value >= 0.0 && value <= 1.0)) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

bool ParseSimOptions(const QStringList& arguments, SimOptions& options, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays a TQM6C250 temperature module (Modbus RTU slave) on a virtual serial port,\n"
        "linked as comN in the tool's ports folder, or on a real port (--device)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption com(
        QStringLiteral("com"),
        QStringLiteral("Port number N of the comN link (default: the first "
                       "free one from 90)."),
        QStringLiteral("N"));
    const QCommandLineOption noLink(QStringLiteral("no-link"),
                                    QStringLiteral("Make no comN link; just print the device."));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("Serve this real serial port instead of a "
                                                   "virtual one."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Line speed and the module's baud setting "
                                                 "(default 9600)."),
                                  QStringLiteral("BPS"), QStringLiteral("9600"));
    const QCommandLineOption parity(QStringLiteral("parity"),
                                    QStringLiteral("none, odd or even (default none)."),
                                    QStringLiteral("P"), QStringLiteral("none"));
    const QCommandLineOption stop(QStringLiteral("stop"), QStringLiteral("Stop bits, 1 or 2."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Station address, 1-254 (default 1)."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption id(QStringLiteral("id"),
                                QStringLiteral("Hardware ID, 0-65535 (default 0x1234)."),
                                QStringLiteral("N"), QStringLiteral("0x1234"));
    const QCommandLineOption restartMs(QStringLiteral("restart-ms"),
                                       QStringLiteral("Silence after a restart (default 1000)."),
                                       QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption broken(QStringLiteral("broken"),
                                    QStringLiteral("Channel 1-6 reads as a broken sensor "
                                                   "(repeatable)."),
                                    QStringLiteral("CH"));
    const QCommandLineOption temp(QStringLiteral("temp"),
                                  QStringLiteral("Hold channel CH at DEG degrees, e.g. 1=25.34 "
                                                 "(repeatable); others drift slowly."),
                                  QStringLiteral("CH=DEG"));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("Wait before each reply."), QStringLiteral("MS"));
    const QCommandLineOption chunk(QStringLiteral("chunk"),
                                   QStringLiteral("Send replies in pieces of N bytes."),
                                   QStringLiteral("N"));
    const QCommandLineOption chunkGap(QStringLiteral("chunk-gap"),
                                      QStringLiteral("Pause between reply pieces."),
                                      QStringLiteral("MS"));
    const QCommandLineOption crcRate(QStringLiteral("crc-error-rate"),
                                     QStringLiteral("Share 0-1 of replies with a wrong CRC."),
                                     QStringLiteral("P"));
    const QCommandLineOption dropRate(QStringLiteral("drop-rate"),
                                      QStringLiteral("Share 0-1 of replies not sent."),
                                      QStringLiteral("P"));
    const QCommandLineOption noiseBefore(QStringLiteral("noise-before"),
                                         QStringLiteral("N random bytes in front of replies."),
                                         QStringLiteral("N"));
    const QCommandLineOption noiseAfter(QStringLiteral("noise-after"),
                                        QStringLiteral("N random bytes behind replies."),
                                        QStringLiteral("N"));
    const QCommandLineOption noiseRate(QStringLiteral("noise-reply-rate"),
                                       QStringLiteral("Share 0-1 of replies that get that noise "
                                                      "(default 1)."),
                                       QStringLiteral("P"));
    const QCommandLineOption noiseInterval(QStringLiteral("noise-interval"),
                                           QStringLiteral("A burst of noise every MS ms."),
                                           QStringLiteral("MS"));
    const QCommandLineOption noiseBytes(QStringLiteral("noise-bytes"),
                                        QStringLiteral("Bytes per noise burst."),
                                        QStringLiteral("N"));
    const QCommandLineOption noiseFor(QStringLiteral("noise-for"),
                                      QStringLiteral("Stop the bursts after MS ms."),
                                      QStringLiteral("MS"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the fault generator (default 1)."),
                                  QStringLiteral("N"));
    const QCommandLineOption anySpeed(
        QStringLiteral("any-speed"),
        QStringLiteral("Answer clients at any line speed (default: a client whose end of the "
                       "virtual port runs at another speed than --baud gets garbled replies, as "
                       "on a real line)."));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Print every frame on stderr."));
    const QCommandLineOption dump(QStringLiteral("dump-on-exit"),
                                  QStringLiteral("Print the registers on stdout when ending."));
    parser.addOptions(
        {com,      noLink,    device,      baud,       parity,    stop,          address,
         id,       restartMs, broken,      temp,       delay,     chunk,         chunkGap,
         crcRate,  dropRate,  noiseBefore, noiseAfter, noiseRate, noiseInterval, noiseBytes,
         noiseFor, seed,      anySpeed,    verbose,    dump});
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(); // exits
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion(); // exits
    }

    const auto fail = [&error](const QString& text) {
        error = text;
        return false;
    };
    const auto intOption = [&](const QCommandLineOption& option, int low, int high, int& out) {
        if (!parser.isSet(option) && option.defaultValues().isEmpty()) {
            return true;
        }
        if (!toInt(parser.value(option), low, high, out)) {
            error = QStringLiteral("--%1 wants a whole number from %2 to %3")
                        .arg(option.names().first())
                        .arg(low)
                        .arg(high);
            return false;
        }
        return true;
    };
    const auto rateOption = [&](const QCommandLineOption& option, double& out) {
        if (parser.isSet(option) && !toRate(parser.value(option), out)) {
            error = QStringLiteral("--%1 wants a share from 0 to 1").arg(option.names().first());
            return false;
        }
        return true;
    };

    if (parser.isSet(com)) {
        int n = 0;
        if (!intOption(com, 1, 255, n)) {
            return false;
        }
        options.comNumber = n;
    }
    options.link = !parser.isSet(noLink);
    options.device = parser.value(device);
    if (!options.device.isEmpty()) {
        options.link = false; // the tool reaches a real port through its own adapter
    }

    if (!intOption(baud, 1, 4000000, options.line.baud)) {
        return false;
    }
    const auto baudCode = ModuleBaudCode(options.line.baud);
    if (!baudCode) {
        return fail(QStringLiteral("--baud must be one of the module's rates: ") +
                    DeviceBaudEntries().join(QLatin1Char(' ')));
    }
    options.module.baudCode = *baudCode;
    const QString p = parser.value(parity).toLower();
    if (p == QLatin1String("none")) {
        options.line.parity = 'N';
    } else if (p == QLatin1String("odd")) {
        options.line.parity = 'O';
    } else if (p == QLatin1String("even")) {
        options.line.parity = 'E';
    } else {
        return fail(QStringLiteral("--parity is none, odd or even"));
    }
    options.module.parityCode = p == QLatin1String("none") ? 0 : p == QLatin1String("odd") ? 1 : 2;
    if (!intOption(stop, 1, 2, options.line.stopBits)) {
        return false;
    }
    options.module.stopBitsCode = options.line.stopBits == 1 ? 0 : 2;

    int value = 0;
    if (!intOption(address, 1, 254, value)) {
        return false;
    }
    options.module.stationAddress = static_cast<uint8_t>(value);
    if (!intOption(id, 0, 65535, value)) {
        return false;
    }
    options.module.deviceId = static_cast<uint16_t>(value);
    if (!intOption(restartMs, 0, 60000, value)) {
        return false;
    }
    options.module.restartSilenceMs = static_cast<uint32_t>(value);

    for (const QString& ch : parser.values(broken)) {
        if (!toInt(ch, 1, 6, value)) {
            return fail(QStringLiteral("--broken wants a channel from 1 to 6"));
        }
        options.brokenChannels.append(value - 1);
    }
    for (const QString& pin : parser.values(temp)) {
        const QStringList parts = pin.split(QLatin1Char('='));
        bool ok = parts.size() == 2;
        const double degrees = ok ? parts[1].toDouble(&ok) : 0.0;
        if (!ok || !toInt(parts[0], 1, 6, value) || std::fabs(degrees) > 20000.0) {
            return fail(QStringLiteral("--temp wants CH=DEG, e.g. 1=25.34"));
        }
        options.pinnedTemperatures.append(
            {value - 1, static_cast<int32_t>(std::lround(degrees * 100))});
    }

    FaultOptions& f = options.faults;
    constexpr int kMaxMs = 600000;
    constexpr int kMaxBytes = 65536;
    if (!intOption(delay, 0, kMaxMs, f.replyDelayMs) ||
        !intOption(chunk, 0, kMaxBytes, f.chunkSize) ||
        !intOption(chunkGap, 0, kMaxMs, f.chunkGapMs) || !rateOption(crcRate, f.crcErrorRate) ||
        !rateOption(dropRate, f.dropRate) ||
        !intOption(noiseBefore, 0, kMaxBytes, f.noiseBeforeBytes) ||
        !intOption(noiseAfter, 0, kMaxBytes, f.noiseAfterBytes) ||
        !rateOption(noiseRate, f.noiseReplyRate) ||
        !intOption(noiseInterval, 0, kMaxMs, f.noiseBurstIntervalMs) ||
        !intOption(noiseBytes, 0, kMaxBytes, f.noiseBurstBytes) ||
        !intOption(noiseFor, 0, 24 * 3600 * 1000, f.noiseBurstForMs)) {
        return false;
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        const uint seedValue = parser.value(seed).toUInt(&ok, 0);
        if (!ok) {
            return fail(QStringLiteral("--seed wants a whole number"));
        }
        f.seed = seedValue;
    }
    options.checkLineSpeed = !parser.isSet(anySpeed);
    options.verbose = parser.isSet(verbose);
    options.dumpOnExit = parser.isSet(dump);
    return true;
}
