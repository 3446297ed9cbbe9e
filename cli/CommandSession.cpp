#include "CommandSession.h"

#include "ExitCodes.h"
#include "PortNameMap.h"
#include "Registers.h"
#include "ShownText.h"

using namespace DeviceValues;

Session::~Session() {
    if (master_ && master_->station() == 0 && master_->answeredBy() > 0)
        console_.note(
            QStringLiteral("station 0 was answered by station %1").arg(master_->answeredBy()));
}

int Session::open() {
    return open(lineConfig());
}

LineConfig Session::lineConfig() const {
    LineConfig line = options_.line;
    line.device = port_.device;
    return line;
}

int Session::open(const LineConfig& line, bool quiet) {
    master_.reset();
    client_.reset();
    OpenFailure failure;
    master_ = opener_.open(line, &failure);
    if (!master_) {
        if (!quiet)
            console_.error(QStringLiteral("%1: %2").arg(port_.label, failure.message));
        return ExitCode::Port;
    }
    master_->setStation(station_);
    client_ = std::make_unique<ModuleClient>(*master_);
    return ExitCode::Ok;
}

int Session::reopen() {
    close();
    if (names_) {
        const ResolvedPort again = ResolvePort(options_.port, *names_);
        if (!again.ok())
            return ExitCode::Port;
        port_ = again;
    }
    return open(lineConfig(), true);
}

void Session::useStation(int station) {
    station_ = station;
    if (master_)
        master_->setStation(station);
}

QJsonObject Session::reportHeader() const {
    return RunReport::Header(options_.command, port_.label, lineConfig().describe(), station_);
}

int Session::record(const QJsonObject& entry) const {
    if (!report_)
        return ExitCode::Ok;
    const FileResult written = report_->append(entry);
    if (written.ok)
        return ExitCode::Ok;
    console_.error(QStringLiteral("%1: %2").arg(report_->path(), written.reason));
    return ExitCode::Failure;
}

void Session::followAddress(int address) {
    if (master_->station() != 0)
        master_->setStation(address);
}

int Session::fail(const QString& what, const MasterError& error) const {
    lastFailure_ = error.describe(options_.line.timeoutMs);
    console_.noteFailure(lastFailure_, master_ ? master_->station() : station_);
    console_.error(QStringLiteral("%1: station %2 on %3: %4")
                       .arg(what)
                       .arg(master_ ? master_->station() : station_)
                       .arg(port_.label, error.describe(options_.line.timeoutMs)));
    return ExitCode::OfError(error);
}

bool Usage(const Console& console, const QString& text) {
    console.error(text + QStringLiteral(" (see --help)"));
    return false;
}

namespace Shown {

QJsonValue temperatureJson(const Temperature& t) {
    // A broken sensor has no number: null (the text form shows "错误").
    return t.broken ? QJsonValue(QJsonValue::Null) : QJsonValue(t.degrees());
}

QJsonValue baudJson(uint8_t code) {
    const auto rate = BaudRateOfCode(code);
    return rate ? QJsonValue(*rate) : QJsonValue(codeText(code));
}

QJsonValue stopJson(uint8_t code) {
    const auto text = StopBitsText(code);
    return text ? QJsonValue(text->toDouble()) : QJsonValue(codeText(code));
}

QJsonValue offsetJson(int16_t tenths) {
    return QJsonValue(tenths / 10.0);
}

QString registerText(uint16_t reg, uint16_t value) {
    const uint8_t code = CodeOfRegister(value);
    if (reg == REG_BAUD)
        return baudText(code);
    if (reg == REG_STOP_BITS)
        return stopText(code);
    if (reg == REG_PARITY)
        return parityText(code);
    if (IsOffsetRegister(reg))
        return OffsetText(OffsetTenthsFromRegister(value));
    if (IsInputTypeRegister(reg))
        return inputTypeText(code);
    return QString::number(code);
}

} // namespace Shown
