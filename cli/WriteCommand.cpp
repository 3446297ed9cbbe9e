#include "CommandSupport.h"
#include "Registers.h"
#include "ValueParsers.h"

using namespace DeviceValues;

std::optional<WritePlan> PlanWrite(const CliOptions& o, const Console& console) {
    using namespace ValueParsers;
    const QStringList& a = o.arguments;
    if (a.isEmpty()) {
        Usage(console, QStringLiteral("write what? address N, baud BPS, stop 1|2, parity "
                                      "none|odd|even, input-type CH TYPE or offset CH VALUE"));
        return std::nullopt;
    }
    const QString what = a.at(0);
    const bool perChannel = what == QLatin1String("input-type") || what == QLatin1String("offset");
    const int wanted = perChannel ? 3 : 2;
    if (a.size() != wanted) {
        Usage(console, QStringLiteral("write %1 takes %2")
                           .arg(what, perChannel ? QStringLiteral("a channel 1~6 and a value")
                                                 : QStringLiteral("one value")));
        return std::nullopt;
    }
    auto refused = [&console](const QString& error) {
        Usage(console, error);
        return std::optional<WritePlan>();
    };
    WritePlan p;
    p.what = what;
    if (what == QLatin1String("address")) {
        const auto c = StationAddress(a.at(1));
        if (!c.ok())
            return refused(c.error);
        p.reg = REG_STATION_ADDR;
        p.value = static_cast<uint16_t>(*c.value);
        p.json = *c.value;
        p.text = QString::number(*c.value);
        p.newAddress = true;
    } else if (what == QLatin1String("baud")) {
        const auto c = BaudCode(a.at(1));
        if (!c.ok())
            return refused(c.error);
        p.reg = REG_BAUD;
        p.value = *c.value;
        p.json = Shown::baudJson(*c.value);
        p.text = Shown::baudText(*c.value);
    } else if (what == QLatin1String("stop")) {
        const auto c = StopBitsCode(a.at(1));
        if (!c.ok())
            return refused(c.error);
        p.reg = REG_STOP_BITS;
        p.value = *c.value;
        p.json = Shown::stopJson(*c.value);
        p.text = Shown::stopText(*c.value);
    } else if (what == QLatin1String("parity")) {
        const auto c = ParityCode(a.at(1));
        if (!c.ok())
            return refused(c.error);
        p.reg = REG_PARITY;
        p.value = *c.value;
        p.json = Shown::parityText(*c.value);
        p.text = p.json.toString();
    } else if (perChannel) {
        const auto ch = Channel(a.at(1));
        if (!ch.ok())
            return refused(ch.error);
        p.what = QStringLiteral("%1 CH%2").arg(what).arg(*ch.value);
        if (what == QLatin1String("input-type")) {
            const auto c = InputTypeCode(a.at(2));
            if (!c.ok())
                return refused(c.error);
            p.reg = InputTypeRegister(*ch.value);
            p.value = *c.value;
            p.text = Shown::inputTypeText(*c.value);
            p.json = p.text;
        } else {
            const auto c = OffsetTenths(a.at(2));
            if (!c.ok())
                return refused(c.error);
            p.reg = OffsetRegister(*ch.value);
            p.value = static_cast<uint16_t>(*c.value);
            p.json = Shown::offsetJson(*c.value);
            p.text = OffsetText(*c.value);
        }
    } else {
        return refused(QStringLiteral("cannot write '%1'").arg(what));
    }
    return p;
}

namespace {

// Writes one register and reads it back; what the register holds must equal
// what was written (codes and the address compare by their low byte).
int writeVerified(Session& s, const QString& what, uint16_t reg, uint16_t value, bool newAddress,
                  QString* heldText = nullptr) {
    const MasterError written = s.master().writeRegister(reg, value);
    if (!written.ok())
        return s.fail(QStringLiteral("write %1").arg(what), written);
    if (newAddress)
        s.followAddress(value);
    const auto held = s.module().readRegister(reg);
    if (!held.ok())
        return s.fail(QStringLiteral("read back %1").arg(what), held.error);
    if (!HoldsWritten(reg, held.value, value)) {
        if (heldText)
            *heldText = Shown::registerText(reg, held.value);
        return ExitCode::Mismatch;
    }
    return ExitCode::Ok;
}

} // namespace

int RunWrite(Session& s, const WritePlan& p) {
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    QString held;
    const int status = writeVerified(s, p.what, p.reg, p.value, p.newAddress, &held);
    if (status == ExitCode::Mismatch) {
        s.console().error(
            QStringLiteral("write %1: wrote %2, the module holds %3").arg(p.what, p.text, held));
    }
    if (status != ExitCode::Ok)
        return status;
    if (s.console().json()) {
        Report json;
        json.add(QStringLiteral("written"), p.what, QString());
        json.add(QStringLiteral("value"), p.json, QString());
        json.add(QStringLiteral("verified"), true, QString());
        json.print(s.console());
    } else {
        s.console().line(QStringLiteral("%1 %2: written and read back").arg(p.what, p.text));
    }
    return ExitCode::Ok;
}

int RunRestart(Session& s) {
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    const MasterError e = s.master().writeRegister(REG_RESTART, RESTART_CODE);
    if (!e.ok())
        return s.fail(QStringLiteral("restart"), e);
    Report report;
    report.add(QStringLiteral("restart"), true,
               QStringLiteral("restarting (the module is silent while it starts again)"));
    report.print(s.console());
    return ExitCode::Ok;
}
