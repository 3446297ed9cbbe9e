/*
 * Changes a module's settings by writing one register and reading it back, or restarts the module
 * and, if asked, waits until it answers again. PlanWrite turns the arguments into a WritePlan
 * without using the session, and RunWrite carries that plan out. RunRestart first learns which
 * line settings the module will come back with, sends the request, checks that the module goes
 * silent, and then polls it at those settings. Both runs collect their results in one JSON entry
 * that is handed to the session's record together with the exit status.
 */
#include "CommandSupport.h"
#include "Registers.h"
#include "ValueParsers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <thread>

using namespace DeviceValues;

namespace {

// write input-type CH TYPE, write offset CH VALUE; why it is refused, or empty.
QString planChannelWrite(const QString& what, const QString& channel, const QString& value,
                         WritePlan& p) {
    using namespace ValueParsers;
    const auto ch = Channel(channel);
    if (!ch.ok())
        return ch.error;
    // The channel goes into p.what, as in "offset CH2", while p.key keeps the bare name that
    // PlanWrite set, which namedValue uses to group channels.
    p.what = QStringLiteral("%1 CH%2").arg(what).arg(*ch.value);
    p.channel = *ch.value;
    if (what == QLatin1String("input-type")) {
        const auto c = InputTypeCode(value);
        if (!c.ok())
            return c.error;
        p.reg = InputTypeRegister(*ch.value);
        p.value = *c.value;
        p.text = Shown::inputTypeText(*c.value);
        p.json = p.text;
        return QString();
    }
    const auto c = OffsetTenths(value);
    if (!c.ok())
        return c.error;
    p.reg = OffsetRegister(*ch.value);
    // The register is unsigned, so a negative offset travels as two's complement: -1.5 is -15
    // tenths and is written as 65521.
    p.value = static_cast<uint16_t>(*c.value);
    p.json = Shown::offsetJson(*c.value);
    p.text = OffsetText(*c.value);
    return QString();
}

} // namespace

// Each refusal is reported through Usage and gives an empty optional. No session is needed here,
// so a bad value is found without sending anything to the module.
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
    // The count includes the setting's own name: "offset 2 -1.5" is three arguments, "baud 9600"
    // two. Checking it here is what makes a.at(1) and a.at(2) valid further down.
    const int wanted = perChannel ? 3 : 2;
    if (a.size() != wanted) {
        Usage(console, QStringLiteral("write %1 takes %2")
                           .arg(what, perChannel ? QStringLiteral("a channel 1~6 and a value")
                                                 : QStringLiteral("one value")));
        return std::nullopt;
    }
    // Gives the same optional type as the function, so a branch can report and leave in one
    // statement. A plan that is already partly filled is dropped with it.
    auto refused = [&console](const QString& error) {
        Usage(console, error);
        return std::optional<WritePlan>();
    };
    WritePlan p;
    p.what = what;
    p.key = what;
    if (what == QLatin1String("address")) {
        const auto c = StationAddress(a.at(1));
        if (!c.ok())
            return refused(c.error);
        p.reg = REG_STATION_ADDR;
        p.value = static_cast<uint16_t>(*c.value);
        p.json = *c.value;
        p.text = QString::number(*c.value);
        // Tells writeVerified that the station number itself changes, so that the read back asks
        // at the new one.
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
        // An empty text means that the plan was filled; otherwise it is the reason for the
        // refusal.
        const QString why = planChannelWrite(what, a.at(1), a.at(2), p);
        if (!why.isEmpty())
            return refused(why);
    } else {
        return refused(QStringLiteral("cannot write '%1'").arg(what));
    }
    return p;
}

namespace {

// Writes one register and reads it back; what the register holds must equal
// what was written (codes and the address compare by their low byte).
int writeVerified(Session& s, const QString& what, uint16_t reg, uint16_t value, bool newAddress,
                  QString* heldText, uint16_t* heldRaw) {
    // On a failed write nothing is read back, and both output values stay as the caller set them.
    const MasterError written = s.master().writeRegister(reg, value);
    if (!written.ok())
        return s.fail(QStringLiteral("write %1").arg(what), written);
    // This has to come before the read back, which would otherwise still ask at the old address.
    if (newAddress)
        s.followAddress(value);
    const auto held = s.module().readRegister(reg);
    // A failure here does not mean that the register is unchanged: the write before it was already
    // acknowledged.
    if (!held.ok())
        return s.fail(QStringLiteral("read back %1").arg(what), held.error);
    *heldRaw = held.value;
    // heldText is filled only on a mismatch, whereas heldRaw is set after any successful read
    // back.
    if (!HoldsWritten(reg, held.value, value)) {
        *heldText = Shown::registerText(reg, held.value);
        return ExitCode::Mismatch;
    }
    return ExitCode::Ok;
}

} // namespace

namespace {

// A register's value named as `read all` names it: {"offset": {"CH2": -1.5}}.
QJsonObject namedValue(const WritePlan& p, uint16_t raw) {
    Report named;
    // Only input-type and offset plans set a channel; a zero channel puts the value directly under
    // its key.
    if (p.channel)
        named.addChannel(p.key, p.channel, Shown::registerJson(p.reg, raw), QString());
    else
        named.add(p.key, Shown::registerJson(p.reg, raw), QString());
    return named.json();
}

// What the module held before a write, for the record.
void recordBefore(Session& s, const WritePlan& p, QJsonObject& entry) {
    s.addModuleId(entry);
    // A failed read only leaves "before" out of the entry; the write still goes ahead.
    const auto before = s.module().readRegister(p.reg);
    if (before.ok())
        entry.insert(QStringLiteral("before"), namedValue(p, before.value));
}

} // namespace

int RunWrite(Session& s, const WritePlan& p) {
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    QJsonObject entry = s.reportHeader();
    // The header is built before this check, so a run refused here is still recorded with its
    // status.
    const int guarded = GuardStationZero(s);
    if (guarded != ExitCode::Ok)
        return s.record(entry, guarded);
    // Must run before writeVerified, or the old value would be gone. Without recording, these
    // extra requests are not made.
    if (s.recording())
        recordBefore(s, p, entry);
    QString held;
    // The starting value is only a placeholder: heldRaw is used after Ok or Mismatch, and
    // writeVerified has set it in both cases.
    uint16_t heldRaw = p.value;
    const int status = writeVerified(s, p.what, p.reg, p.value, p.newAddress, &held, &heldRaw);
    if (status == ExitCode::Mismatch) {
        s.console().error(
            QStringLiteral("write %1: wrote %2, the module holds %3").arg(p.what, p.text, held));
    }
    if (s.recording()) {
        QJsonObject written{{QStringLiteral("item"), p.what}, {QStringLiteral("value"), p.text}};
        if (status == ExitCode::Ok)
            written.insert(QStringLiteral("readBack"), p.text);
        else if (status == ExitCode::Mismatch)
            written.insert(QStringLiteral("readBack"), held);
        else
            written.insert(QStringLiteral("error"), s.lastFailure());
        entry.insert(QStringLiteral("writes"), QJsonArray{written});
        // Any other status means that no held value was read, so "after" is left out.
        if (status == ExitCode::Ok || status == ExitCode::Mismatch)
            entry.insert(QStringLiteral("after"), namedValue(p, heldRaw));
        const int recorded = s.record(
            entry, status,
            status == ExitCode::Mismatch
                ? QStringLiteral("wrote %1 %2, the module holds %3").arg(p.what, p.text, held)
                : QString());
        // A different status from record, such as one for a record that could not be kept,
        // replaces the write's own and ends the run before any success is printed.
        if (recorded != status)
            return recorded;
    }
    if (status != ExitCode::Ok)
        return status;
    if (s.console().json()) {
        Report json;
        json.add(QStringLiteral("written"), p.what, QString());
        json.add(QStringLiteral("value"), p.json, QString());
        // Only Ok gets this far, so the value has been read back and matched.
        json.add(QStringLiteral("verified"), true, QString());
        json.print(s.console());
    } else {
        s.console().line(QStringLiteral("%1 %2: written and read back").arg(p.what, p.text));
    }
    return ExitCode::Ok;
}

namespace {

// The line settings the module takes when it starts again: what it holds now.
struct LineAfterRestart {
    // Begins as a copy of the session's line; lineAfterRestart replaces just the baud rate, parity
    // and stop bits, so timeout and retries carry over.
    LineConfig line;
    int status = ExitCode::Ok; // a setting not read, or one a PC line cannot use
};

// Must be called before the restart request, while the module still answers at the present
// settings.
LineAfterRestart lineAfterRestart(Session& s) {
    LineAfterRestart after{s.lineConfig()};
    const auto baud = s.module().readBaudCode();
    // Each read is skipped once an earlier one has failed, and the first error is passed along.
    // Testing stop alone therefore covers all three reads.
    const auto parity = baud.ok() ? s.module().readParityCode() : MasterResult<uint8_t>{baud.error};
    const auto stop =
        parity.ok() ? s.module().readStopBitsCode() : MasterResult<uint8_t>{parity.error};
    if (!stop.ok()) {
        after.status = s.fail(QStringLiteral("restart --wait: read the line settings"), stop.error);
        return after;
    }
    const auto rate = BaudRateOfCode(baud.value);
    // The test for a missing rate comes first because the next one dereferences it. One unusable
    // setting is enough to give up, since the module could not be reached after the restart.
    if (!rate || !IsSettableBaudRate(*rate) || !IsSettableStopBitsCode(stop.value) ||
        !ParityText(parity.value)) {
        s.console().error(QStringLiteral("restart --wait: the module holds line settings a PC "
                                         "line cannot use (baud %1, parity %2, stop %3); "
                                         "nothing sent")
                              .arg(Shown::baudText(baud.value), Shown::parityText(parity.value),
                                   Shown::stopText(stop.value)));
        after.status = ExitCode::Mismatch;
        return after;
    }
    after.line.baud = *rate;
    after.line.parity = ParityLetter(parity.value);
    // Stop bits are held as a code, not a count: code 2 means two stop bits, and the other
    // settable code, 0, means one.
    after.line.stopBits = stop.value == 2 ? 2 : 1;
    return after;
}

} // namespace

namespace {

// After a restart: asks for the ID at the new line settings until it
// answers or the wait is over; says which and gives the status.
int awaitReturn(Session& s, const LineConfig& newLine, std::chrono::steady_clock::time_point echoed,
                QJsonObject& entry, QString& error) {
    using Clock = std::chrono::steady_clock;
    // The limit is tested only after a failed request, so the wait can run slightly over. A
    // failure at 14990 ms still sleeps 100 ms and asks once more, and an answer to that request
    // counts as success.
    constexpr int kWaitLimitMs = 15000;
    const Console& console = s.console();
    while (true) {
        const auto id = s.module().readId();
        // Counted from the acknowledged restart request, so the time includes the check for
        // silence that RunRestart makes first.
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - echoed).count();
        if (id.ok()) {
            entry.insert(QStringLiteral("id"), id.value);
            entry.insert(QStringLiteral("backAfterMs"), static_cast<qint64>(waited));
            entry.insert(QStringLiteral("lineAfter"), newLine.describe());
            const QString said = QStringLiteral("restarted: station %1 answers at %2 after %3 ms")
                                     .arg(s.station())
                                     .arg(newLine.describe())
                                     .arg(waited);
            if (console.json()) {
                Report report;
                report.add(QStringLiteral("restart"), true, said);
                report.add(QStringLiteral("line"), newLine.describe(), said);
                report.add(QStringLiteral("ms"), static_cast<qint64>(waited), said);
                report.print(console);
            } else {
                console.line(said);
            }
            return ExitCode::Ok;
        }
        if (waited > kWaitLimitMs) {
            console.error(QStringLiteral("restart: station %1 did not answer at %2 within %3 ms "
                                         "of the restart (last: %4)")
                              .arg(s.station())
                              .arg(newLine.describe())
                              .arg(kWaitLimitMs)
                              .arg(id.error.describe(newLine.timeoutMs)));
            // The record gets this short reason, while the console message above also names the
            // last error.
            error = QStringLiteral("did not come back at %1").arg(newLine.describe());
            return ExitCode::NotBack;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int RunRestart(Session& s) {
    using Clock = std::chrono::steady_clock;
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    const Console& console = s.console();
    const bool wait = s.options().wait;
    // Without --wait this stays a copy of the present line and is not used further.
    LineAfterRestart after{s.lineConfig()};
    if (wait) {
        // Settings that cannot be read or used end the run here, before the restart request is
        // sent.
        after = lineAfterRestart(s);
        if (after.status != ExitCode::Ok)
            return after.status;
    }
    QJsonObject entry = s.reportHeader();
    // The ID has to be asked for now, because the module is about to stop answering.
    if (s.recording())
        s.addModuleId(entry);
    // Captures entry by reference, so whatever awaitReturn adds to it later is part of what gets
    // recorded.
    auto finish = [&](int status, const QString& error = QString()) {
        return s.record(entry, status, error);
    };
    const MasterError e = s.master().writeRegister(REG_RESTART, RESTART_CODE);
    if (!e.ok()) {
        const int status = s.fail(QStringLiteral("restart"), e);
        return finish(status, QStringLiteral("restart request failed: ") + s.lastFailure());
    }
    // Without --wait the run ends on the acknowledged request alone; whether the module comes back
    // is not checked.
    if (!wait) {
        Report report;
        report.add(QStringLiteral("restart"), true,
                   QStringLiteral("restarting (the module is silent while it starts again)"));
        report.print(console);
        return finish(ExitCode::Ok);
    }

    // It must go quiet: a module that still answers at once did not restart.
    const auto echoed = Clock::now();
    LineConfig probeLine = s.lineConfig();
    // Silence is the expected result, so the probe is kept short: a timeout of 1000 ms becomes
    // 300, one of 200 stays 200, and no retries are made.
    probeLine.timeoutMs = std::min(probeLine.timeoutMs, 300);
    probeLine.retries = 0;
    if (s.open(probeLine) != ExitCode::Ok)
        return finish(ExitCode::Port, QStringLiteral("port failed after the restart request"));
    const auto stillThere = s.module().readId();
    // An exception reply counts as an answer too, since the module must be running to send one.
    // Any other error lets the run go on to the wait.
    if (stillThere.ok() || stillThere.error.kind == MasterError::Exception) {
        console.error(QStringLiteral("restart: station %1 still answers after the restart "
                                     "request; it did not restart")
                          .arg(s.station()));
        return finish(ExitCode::Mismatch, QStringLiteral("did not go quiet after the restart "
                                                         "request"));
    }

    // Then it must answer at the settings it holds, within the wait.
    LineConfig newLine = after.line;
    // awaitReturn repeats the request itself, so retries inside each one would only slow its
    // polling and blur the measured time.
    newLine.retries = 0;
    if (s.open(newLine) != ExitCode::Ok)
        return finish(ExitCode::Port, QStringLiteral("port failed at the new line settings"));
    QString error;
    // Runs before finish, so that entry and error are complete when they are recorded.
    const int back = awaitReturn(s, newLine, echoed, entry, error);
    return finish(back, error);
}
