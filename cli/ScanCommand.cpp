/*
 * Looks for stations by asking each address for its ID, at each pairing of the given parities and
 * speeds. The port is opened anew for every pairing, and classify() sorts each probe's error into
 * an answer, garbage, silence or a port failure. Answers and garbage are listed, silence is passed
 * over, and a port failure ends the scan. The list is printed once, after the last pairing, and
 * the exit status depends on whether a station answered soundly.
 */
#include "CommandSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// What one probe found at an address.
enum class Probe {
    Answered, // a sound reply, an exception reply included: a station is there
    Garbage,  // bytes that are no sound reply: a station at other settings, or two at once
    Silence,
    PortFailed,
};

// Kinds not named here, such as CrcError or Incomplete, count as Garbage: something was heard, but
// no reply that can be relied on.
Probe classify(const MasterError& e) {
    switch (e.kind) {
    case MasterError::None:
    case MasterError::Exception:
        return Probe::Answered;
    case MasterError::NoReply:
        return Probe::Silence;
    case MasterError::LineFault:
        return Probe::PortFailed;
    default:
        return Probe::Garbage;
    }
}

} // namespace

int RunScan(Session& s, const CliOptions& o) {
    const Console& console = s.console();
    const LineConfig base = s.lineConfig();
    // Without lists the session's own speed and parity are the only ones tried. Stop bits come
    // from base throughout.
    const QList<int> bauds = o.bauds.isEmpty() ? QList<int>{base.baud} : o.bauds;
    const QList<char> parities = o.parities.isEmpty() ? QList<char>{base.parity} : o.parities;

    QJsonArray found;
    QStringList lines;
    int answered = 0;
    int garbled = 0;
    for (char parity : parities) {
        for (int baud : bauds) {
            LineConfig line = base;
            line.baud = baud;
            line.parity = parity;
            const int opened = s.open(line);
            if (opened != ExitCode::Ok) {
                console.endProgress();
                return opened;
            }
            // After a silent probe the line is listened to for 4.5 characters
            // more, not a whole time-out: a reply that has begun by then is
            // waited out by the quiet line the next request needs first, and a
            // second time-out would double the cost of every empty address.
            s.master().setLateReplyWaitMs(
                static_cast<int>(std::ceil(4.5 * line.bitsPerByte() * 1000.0 / line.baud)));
            // The wait set above is 5 ms at 9600 baud with 10 bits a byte: 4.5 * 10 * 1000 / 9600
            // is 4.69, rounded up so that it is not cut short.
            for (int address = o.firstAddress; address <= o.lastAddress; ++address) {
                console.progress(QStringLiteral("scan %1: station %2 of %3-%4, %5 found")
                                     .arg(line.describe())
                                     .arg(address)
                                     .arg(o.firstAddress)
                                     .arg(o.lastAddress)
                                     .arg(answered));
                s.useStation(address);
                const auto id = s.module().readId();
                const Probe probe = classify(id.error);
                if (probe == Probe::Silence)
                    continue;
                // Unlike silence, which only says nobody is at this address, a failed port would
                // fail the remaining addresses too.
                if (probe == Probe::PortFailed) {
                    console.endProgress();
                    return s.fail(QStringLiteral("scan"), id.error);
                }
                // The parity letter has to give a code ParityText() knows, since its result is
                // dereferenced unchecked.
                QJsonObject station{{QStringLiteral("address"), address},
                                    {QStringLiteral("baud"), baud},
                                    {QStringLiteral("parity"),
                                     *DeviceValues::ParityText(ParityCodeOfLetter(parity))},
                                    {QStringLiteral("stop"), line.stopBits}};
                QString said;
                if (id.ok()) {
                    station.insert(QStringLiteral("answer"), QStringLiteral("id"));
                    station.insert(QStringLiteral("id"), id.value);
                    said = QStringLiteral("ID %1").arg(id.value);
                } else {
                    const QString error = id.error.describe(line.timeoutMs);
                    station.insert(QStringLiteral("answer"), probe == Probe::Answered
                                                                 ? QStringLiteral("exception")
                                                                 : QStringLiteral("garbage"));
                    station.insert(QStringLiteral("error"), error);
                    said = probe == Probe::Answered ? error : QStringLiteral("garbage: ") + error;
                }
                // Garbage is listed like an answer but counted apart, so it raises neither the
                // progress line's count nor the chance of an Ok exit.
                if (probe == Probe::Answered)
                    ++answered;
                else
                    ++garbled;
                found.append(station);
                lines << QStringLiteral("station %1 at %2: %3")
                             .arg(address)
                             .arg(line.describe(), said);
            }
            s.close();
        }
    }
    console.endProgress();
    if (console.json())
        console.line(QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Compact)));
    else if (!lines.isEmpty())
        console.line(lines.join(QLatin1Char('\n')));
    // Garbage alone still ends in NoReply: with two garbled addresses and no sound answer, both
    // are listed above and the error then names the 2.
    if (answered == 0) {
        console.error(garbled ? QStringLiteral("no station answered soundly; %1 gave garbage "
                                               "(another speed or parity, or two at once)")
                                    .arg(garbled)
                              : QStringLiteral("no station answered"));
        return ExitCode::NoReply;
    }
    return ExitCode::Ok;
}
