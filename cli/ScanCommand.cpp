#include "CommandSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

int RunScan(Session& s, const CliOptions& o) {
    const Console& console = s.console();
    const LineConfig base = s.lineConfig();
    const QList<int> bauds = o.bauds.isEmpty() ? QList<int>{base.baud} : o.bauds;
    const QList<char> parities = o.parities.isEmpty() ? QList<char>{base.parity} : o.parities;

    QJsonArray found;
    QStringList lines;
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
            for (int address = o.firstAddress; address <= o.lastAddress; ++address) {
                console.progress(QStringLiteral("scan %1: station %2 of %3-%4, %5 found")
                                     .arg(line.describe())
                                     .arg(address)
                                     .arg(o.firstAddress)
                                     .arg(o.lastAddress)
                                     .arg(found.size()));
                s.master().setStation(address);
                const auto id = s.module().readId();
                // An exception reply is an answer too: a station is there.
                if (!id.ok() && id.error.kind != MasterError::Exception)
                    continue;
                QJsonObject station{{QStringLiteral("address"), address},
                                    {QStringLiteral("baud"), baud},
                                    {QStringLiteral("parity"),
                                     *DeviceValues::ParityText(ParityCodeOfLetter(parity))},
                                    {QStringLiteral("stop"), line.stopBits}};
                if (id.ok())
                    station.insert(QStringLiteral("id"), id.value);
                else
                    station.insert(QStringLiteral("error"), id.error.describe(line.timeoutMs));
                found.append(station);
                lines << QStringLiteral("station %1 at %2: %3")
                             .arg(address)
                             .arg(line.describe(), id.ok() ? QStringLiteral("ID %1").arg(id.value)
                                                           : id.error.describe(line.timeoutMs));
            }
            s.close();
        }
    }
    console.endProgress();
    if (console.json())
        console.line(QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Compact)));
    else if (!lines.isEmpty())
        console.line(lines.join(QLatin1Char('\n')));
    if (found.isEmpty()) {
        console.error(QStringLiteral("no station answered"));
        return ExitCode::NoReply;
    }
    return ExitCode::Ok;
}
