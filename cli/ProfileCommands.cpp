#include "CommandSupport.h"
#include "Profile.h"
#include "Registers.h"

#include <QFile>
#include <QSaveFile>

using namespace DeviceValues;

namespace {

// The settings as one JSON object, keyed as `read all` keys them.
void printSettings(const ModuleSettingsRecord& p, const Console& console) {
    Report report;
    if (p.address)
        report.add(QStringLiteral("address"), *p.address, QString());
    if (p.baudCode)
        report.add(QStringLiteral("baud"), Shown::baudJson(*p.baudCode), QString());
    if (p.stopBits)
        report.add(QStringLiteral("stop"), Shown::stopJson(*p.stopBits), QString());
    if (p.parity)
        report.add(QStringLiteral("parity"), Shown::parityText(*p.parity), QString());
    for (int i = 0; i < kLastChannel; ++i) {
        if (p.inputType[i])
            report.addChannel(QStringLiteral("input-type"), i + 1,
                              Shown::inputTypeText(*p.inputType[i]), QString());
        if (p.offset[i])
            report.addChannel(QStringLiteral("offset"), i + 1, Shown::offsetJson(*p.offset[i]),
                              QString());
    }
    report.print(console);
}

} // namespace

int RunDump(Session& s, const QString& file) {
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    const auto settings = s.module().readSettings();
    if (!settings.ok())
        return s.fail(QStringLiteral("dump"), settings.error);
    const QByteArray text = Profile::Text(settings.value).toUtf8();
    const bool toStdout = file.isEmpty() || file == QLatin1String("-");
    if (s.console().json())
        printSettings(settings.value, s.console());
    else if (toStdout)
        s.console().line(QString::fromUtf8(text.chopped(1)));
    if (toStdout)
        return ExitCode::Ok;
    // Written whole or not at all: an earlier profile is never left half replaced.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        s.console().error(QStringLiteral("cannot write %1: %2").arg(file, out.errorString()));
        return ExitCode::Failure;
    }
    return ExitCode::Ok;
}

namespace {

// One setting of a profile, as a register write.
struct Item {
    QString name;  // "CH3 input-type", "baud"
    QString shown; // "K", "9600"
    uint16_t reg;
    uint16_t value;
};

QList<Item> itemsOf(const ModuleSettingsRecord& p) {
    QList<Item> items;
    for (int i = 0; i < kLastChannel; ++i) {
        const int ch = i + 1;
        if (p.inputType[i])
            items << Item{QStringLiteral("CH%1 input-type").arg(ch),
                          Shown::inputTypeText(*p.inputType[i]), InputTypeRegister(ch),
                          *p.inputType[i]};
        if (p.offset[i])
            items << Item{QStringLiteral("CH%1 offset").arg(ch), OffsetText(*p.offset[i]),
                          OffsetRegister(ch), static_cast<uint16_t>(*p.offset[i])};
    }
    // The line settings last, so the module stays reachable to the end; the
    // station address, which it answers at once, after everything else.
    if (p.stopBits)
        items << Item{QStringLiteral("stop"), Shown::stopText(*p.stopBits), REG_STOP_BITS,
                      *p.stopBits};
    if (p.parity)
        items << Item{QStringLiteral("parity"), Shown::parityText(*p.parity), REG_PARITY,
                      *p.parity};
    if (p.baudCode)
        items << Item{QStringLiteral("baud"), Shown::baudText(*p.baudCode), REG_BAUD, *p.baudCode};
    return items;
}

} // namespace

int PlanApply(const QString& fileName, const Console& console, ModuleSettingsRecord& settings) {
    // The whole profile is read and checked before the port is looked at.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        console.error(QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
        return ExitCode::Failure;
    }
    const QByteArray bytes = file.read(Profile::kMaxBytes + 1);
    const Profile::Parsed profile = Profile::Parse(bytes);
    if (!profile.ok()) {
        console.error(QStringLiteral("%1: %2").arg(fileName, profile.error));
        return ExitCode::Usage;
    }
    settings = profile.settings;
    return ExitCode::Ok;
}

int RunApply(Session& s, const ModuleSettingsRecord& settings) {
    const Console& console = s.console();
    const int opened = s.open();
    if (opened != ExitCode::Ok)
        return opened;
    const QList<Item> items = itemsOf(settings);
    for (const Item& item : items) {
        const MasterError e = s.master().writeRegister(item.reg, item.value);
        if (!e.ok())
            return s.fail(QStringLiteral("apply %1 %2").arg(item.name, item.shown), e);
    }

    int status = ExitCode::Ok;
    QStringList differences;
    for (const Item& item : items) {
        const auto held = s.module().readRegister(item.reg);
        if (!held.ok())
            return s.fail(QStringLiteral("read back %1").arg(item.name), held.error);
        if (!HoldsWritten(item.reg, held.value, item.value))
            differences << QStringLiteral("%1: profile %2, module %3")
                               .arg(item.name, item.shown,
                                    Shown::registerText(item.reg, held.value));
    }

    int applied = items.size();
    if (settings.address) {
        const int address = *settings.address;
        const MasterError e =
            s.master().writeRegister(REG_STATION_ADDR, static_cast<uint16_t>(address));
        if (!e.ok())
            return s.fail(QStringLiteral("apply address %1").arg(address), e);
        s.followAddress(address);
        const auto held = s.module().readAddress();
        if (!held.ok())
            return s.fail(QStringLiteral("read back address"), held.error);
        if (held.value != address)
            differences
                << QStringLiteral("address: profile %1, module %2").arg(address).arg(held.value);
        ++applied;
    }

    for (const QString& d : differences)
        console.error(QStringLiteral("differs after apply: ") + d);
    if (!differences.isEmpty())
        status = ExitCode::Mismatch;
    if (console.json()) {
        Report report;
        report.add(QStringLiteral("applied"), applied, QString());
        report.add(QStringLiteral("differences"), QJsonValue::fromVariant(differences), QString());
        report.print(console);
    } else if (differences.isEmpty()) {
        console.line(QStringLiteral("%1 settings written and read back").arg(applied));
    }
    return status;
}
