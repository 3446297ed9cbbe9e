/*
 * Builds a row for each value the plan names, with the expected text, the measured text and
 * whether they agree. It sends nothing to the module: it works on readings already made, and a
 * missing one gives a row that is not ok, so no check drops out unseen. Settings share one
 * template; the ID and the temperature limits have their own comparisons.
 */
#include "CheckComparison.h"

#include "ShownText.h"

using namespace DeviceValues;

namespace {

const QString& notRead() {
    static const QString text = QStringLiteral("not read");
    return text;
}

// A setting the plan names against what the module holds (null: not read).
template <typename T>
void compare(QList<CertificateRow>& rows, const QString& item, const std::optional<T>& want,
             const std::optional<T>* have, QString (*text)(T)) {
    if (!want)
        return;
    // A value can be missing in two ways: have is null when the settings were not read at all, and
    // the optional it points to may be empty. Both must be ruled out before **have is used.
    const bool read = have && have->has_value();
    rows << CertificateRow{item, text(*want), read ? text(**have) : notRead(),
                           read && **have == *want};
}

QString addressText(int address) {
    return QString::number(address);
}
QString offsetText(int16_t tenths) {
    return OffsetText(tenths);
}

// Brings both resolutions to hundredths for the limit: a raw 253 in tenths becomes 2530, a raw
// 2534 in hundredths stays 2534.
int32_t hundredthsOf(const Temperature& t) {
    return t.hundredths ? t.raw : t.raw * 10;
}

} // namespace

QList<CertificateRow> CompareWithPlan(const PlanFile::TestPlan& plan,
                                      const ModuleReadings& readings) {
    QList<CertificateRow> rows;
    // plan.id holds a value in here, so comparing the two optionals gives false for an ID that was
    // not read.
    if (plan.id)
        rows << CertificateRow{QStringLiteral("id"), QString::number(*plan.id),
                               readings.id ? QString::number(*readings.id) : notRead(),
                               readings.id == plan.id};
    const ModuleSettingsRecord& want = plan.settings;
    const auto& held = readings.settings;
    compare<int>(rows, QStringLiteral("address"), want.address, held ? &held->address : nullptr,
                 addressText);
    compare<uint8_t>(rows, QStringLiteral("baud"), want.baudCode, held ? &held->baudCode : nullptr,
                     Shown::baudText);
    compare<uint8_t>(rows, QStringLiteral("stop"), want.stopBits, held ? &held->stopBits : nullptr,
                     Shown::stopText);
    compare<uint8_t>(rows, QStringLiteral("parity"), want.parity, held ? &held->parity : nullptr,
                     Shown::parityText);
    for (int i = 0; i < kLastChannel; ++i) {
        const QString ch = QStringLiteral("CH%1 ").arg(i + 1);
        compare<uint8_t>(rows, ch + QStringLiteral("input-type"), want.inputType[i],
                         held ? &held->inputType[i] : nullptr, Shown::inputTypeText);
        compare<int16_t>(rows, ch + QStringLiteral("offset"), want.offset[i],
                         held ? &held->offset[i] : nullptr, offsetText);
        const auto& limit = plan.limits[i];
        if (!limit)
            continue;
        // The size is tested as well, so a list shorter than the channels gives "not read" and
        // at(i) stays within range.
        const bool measured = readings.temperatures && readings.temperatures->size() > i;
        const Temperature t = measured ? readings.temperatures->at(i) : Temperature{};
        rows << CertificateRow{ch + QStringLiteral("temp"), limit->text,
                               measured ? t.text() : notRead(),
                               measured && !t.broken && PlanFile::Within(*limit, hundredthsOf(t))};
    }
    return rows;
}
