// A guided offset trim: the channel is read against a reference the user holds
// it at, and the offset that brings the module's reading there is written.
// The module adds its offset (signed tenths) to what it measures, so the
// offset to write is the one it holds plus the reference less the mean read.

#include "CommandSupport.h"
#include "ValueParsers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

using namespace DeviceValues;

std::optional<TrimPlan> PlanTrim(const CliOptions& o, const Console& console) {
    if (o.arguments.size() != 1) {
        Usage(console, QStringLiteral("trim takes a channel 1~6 or all"));
        return std::nullopt;
    }
    TrimPlan plan;
    if (o.arguments.at(0) != QLatin1String("all")) {
        const Checked<int> ch = ValueParsers::Channel(o.arguments.at(0));
        if (!ch.ok()) {
            Usage(console, ch.error + QStringLiteral(" or all"));
            return std::nullopt;
        }
        plan.channel = *ch.value;
    }
    if (!o.reference) {
        Usage(console,
              QStringLiteral("trim needs --reference T, the temperature the sensor is at"));
        return std::nullopt;
    }
    plan.reference = *o.reference;
    plan.samples = o.samples;
    return plan;
}

namespace {

// The mean of each channel over N reads in hundredths; a broken sensor in
// any of them marks its channel.
struct Means {
    QVector<double> degrees;
    QVector<bool> broken;
};

MasterResult<Means> readMeans(Session& s, const QVector<int>& channels, int samples) {
    MasterResult<Means> r;
    r.value.degrees.fill(0.0, channels.size());
    r.value.broken.fill(false, channels.size());
    const int one = channels.size() == 1 ? channels.first() : 0;
    for (int n = 0; n < samples; ++n) {
        const auto read = s.module().readTemperatures(one, true);
        if (!read.ok()) {
            r.error = read.error;
            return r;
        }
        for (qsizetype i = 0; i < channels.size(); ++i) {
            const Temperature& t = read.value.at(one ? 0 : channels.at(i) - 1);
            if (t.broken)
                r.value.broken[i] = true;
            else
                r.value.degrees[i] += t.degrees() / samples;
        }
    }
    return r;
}

QString signedText(double degrees) {
    return (degrees >= 0 ? QStringLiteral("+") : QString()) + QString::number(degrees, 'f', 2);
}

double roundedHundredths(double degrees) {
    return std::round(degrees * 100.0) / 100.0;
}

} // namespace

int RunTrim(Session& s, const TrimPlan& plan) {
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    const Console& console = s.console();
    QVector<int> channels;
    if (plan.channel)
        channels << plan.channel;
    else
        for (int ch = kFirstChannel; ch <= kLastChannel; ++ch)
            channels << ch;

    QJsonObject entry = s.reportHeader();
    entry.insert(QStringLiteral("reference"), plan.reference);
    entry.insert(QStringLiteral("samples"), plan.samples);
    int status = ExitCode::Ok;
    auto finish = [&](int result) {
        if (s.report()) {
            entry.insert(QStringLiteral("verdict"),
                         result == ExitCode::Ok ? QStringLiteral("ok") : QStringLiteral("failed"));
            entry.insert(QStringLiteral("exit"), result);
            result = WorseStatus(result, s.record(entry));
        }
        return result;
    };
    if (s.report()) {
        const auto id = s.module().readId();
        if (id.ok())
            entry.insert(QStringLiteral("id"), id.value);
    }

    const auto offsets = s.module().readOffsets(plan.channel);
    if (!offsets.ok())
        return finish(s.fail(QStringLiteral("trim: read offset"), offsets.error));
    const auto found = readMeans(s, channels, plan.samples);
    if (!found.ok())
        return finish(s.fail(QStringLiteral("trim: read temp"), found.error));

    // What to write per channel; a channel that cannot be trimmed keeps its offset.
    QVector<std::optional<int16_t>> toWrite(channels.size());
    QJsonObject perChannel;
    QStringList lines;
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const QString name = QStringLiteral("CH%1").arg(channels.at(i));
        const int16_t held = offsets.value.at(plan.channel ? 0 : channels.at(i) - 1);
        QJsonObject c{{QStringLiteral("offsetBefore"), held / 10.0}};
        if (found.value.broken.at(i)) {
            console.error(QStringLiteral("trim %1: broken sensor; not trimmed").arg(name));
            c.insert(QStringLiteral("refused"), QStringLiteral("broken sensor"));
            status = WorseStatus(status, ExitCode::Range);
            perChannel.insert(name, c);
            continue;
        }
        const double asFound = found.value.degrees.at(i);
        c.insert(QStringLiteral("asFound"), roundedHundredths(asFound));
        // To the module's step of 0.1 degree, halves to even (lrint in the
        // default rounding mode).
        const long needed = held + std::lrint((plan.reference - asFound) * 10.0);
        if (needed < kOffsetMinTenths || needed > kOffsetMaxTenths) {
            const QString why =
                QStringLiteral("needs an offset of %1 (reads %2, reference %3), beyond the "
                               "module's %4; not written")
                    .arg(QString::number(needed / 10.0, 'f', 1), QString::number(asFound, 'f', 2),
                         QString::number(plan.reference, 'f', 2), OffsetRangeText());
            console.error(QStringLiteral("trim %1: %2").arg(name, why));
            c.insert(QStringLiteral("refused"), why);
            status = WorseStatus(status, ExitCode::Range);
            perChannel.insert(name, c);
            continue;
        }
        toWrite[i] = static_cast<int16_t>(needed);
        perChannel.insert(name, c);
    }

    // Writes, each read back.
    QJsonArray writes;
    for (qsizetype i = 0; i < channels.size(); ++i) {
        if (!toWrite.at(i))
            continue;
        const QString name = QStringLiteral("CH%1").arg(channels.at(i));
        const uint16_t reg = OffsetRegister(channels.at(i));
        const uint16_t value = static_cast<uint16_t>(*toWrite.at(i));
        QJsonObject w{{QStringLiteral("item"), name + QStringLiteral(" offset")},
                      {QStringLiteral("value"), OffsetText(*toWrite.at(i))}};
        const MasterError e = s.master().writeRegister(reg, value);
        if (!e.ok()) {
            const int failed = s.fail(QStringLiteral("trim %1: write offset").arg(name), e);
            w.insert(QStringLiteral("error"), s.lastFailure());
            writes.append(w);
            entry.insert(QStringLiteral("writes"), writes);
            entry.insert(QStringLiteral("channels"), perChannel);
            return finish(failed);
        }
        const auto held = s.module().readRegister(reg);
        if (!held.ok()) {
            const int failed =
                s.fail(QStringLiteral("trim %1: read back offset").arg(name), held.error);
            w.insert(QStringLiteral("error"), s.lastFailure());
            writes.append(w);
            entry.insert(QStringLiteral("writes"), writes);
            entry.insert(QStringLiteral("channels"), perChannel);
            return finish(failed);
        }
        w.insert(QStringLiteral("readBack"), OffsetText(OffsetTenthsFromRegister(held.value)));
        writes.append(w);
        if (!HoldsWritten(reg, held.value, value)) {
            console.error(QStringLiteral("trim %1: wrote offset %2, the module holds %3")
                              .arg(name, OffsetText(*toWrite.at(i)),
                                   OffsetText(OffsetTenthsFromRegister(held.value))));
            status = WorseStatus(status, ExitCode::Mismatch);
            toWrite[i].reset();
        }
    }
    entry.insert(QStringLiteral("writes"), writes);

    // As left: read again and tell the error left over.
    const auto left = readMeans(s, channels, plan.samples);
    if (!left.ok()) {
        entry.insert(QStringLiteral("channels"), perChannel);
        return finish(s.fail(QStringLiteral("trim: read temp after the offset"), left.error));
    }
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const QString name = QStringLiteral("CH%1").arg(channels.at(i));
        QJsonObject c = perChannel.value(name).toObject();
        if (!toWrite.at(i)) {
            perChannel.insert(name, c);
            lines << QStringLiteral("%1: %2").arg(
                name, c.value(QStringLiteral("refused")).toString(QStringLiteral("not trimmed")));
            continue;
        }
        const double asLeft = left.value.degrees.at(i);
        const double error = asLeft - plan.reference;
        c.insert(QStringLiteral("offsetWritten"), *toWrite.at(i) / 10.0);
        if (left.value.broken.at(i)) {
            c.insert(QStringLiteral("asLeft"), QJsonValue());
        } else {
            c.insert(QStringLiteral("asLeft"), roundedHundredths(asLeft));
            c.insert(QStringLiteral("error"), roundedHundredths(error));
        }
        perChannel.insert(name, c);
        lines << QStringLiteral("%1: as found %2 (offset %3), offset written %4, as left %5, "
                                "error %6")
                     .arg(name,
                          QString::number(c.value(QStringLiteral("asFound")).toDouble(), 'f', 2),
                          OffsetText(offsets.value.at(plan.channel ? 0 : channels.at(i) - 1)),
                          OffsetText(*toWrite.at(i)), QString::number(asLeft, 'f', 2),
                          signedText(error));
    }
    entry.insert(QStringLiteral("channels"), perChannel);
    if (console.json()) {
        Report report;
        report.add(QStringLiteral("reference"), plan.reference, QString());
        report.add(QStringLiteral("trim"), perChannel, QString());
        report.print(console);
    } else {
        for (const QString& line : lines)
            console.line(line);
    }
    return finish(status);
}
