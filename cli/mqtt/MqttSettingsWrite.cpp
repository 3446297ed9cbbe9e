/*
 * Turns a JSON settings request into register writes and carries them out on a module.
 * ParseSetRequest checks the payload and fills either a list of writes or a refusal, without
 * touching the module. ApplySetRequest then goes through that list in order, reading each register
 * back before the next write, and reports the outcome as JSON. It stops at the first write that
 * fails or does not hold; the settings written before it stay written.
 */
#include "MqttSettingsWrite.h"

#include "DeviceValues.h"
#include "ModuleClient.h"
#include "ShownText.h"
#include "ValueParsers.h"

#include <QJsonDocument>
#include <QLocale>
#include <QStringList>

namespace {

// These are both the keys of the request and the values of SettingWrite::key, by which shownValue
// later picks the form of a value.
const QString kOffset = QStringLiteral("offset");
const QString kInputType = QStringLiteral("input-type");
// A request is a few settings; anything much longer is not one.
constexpr qsizetype kPayloadLimit = 4096;

QString refusedKey(const QString& key) {
    static const QStringList line = {QStringLiteral("address"), QStringLiteral("baud"),
                                     QStringLiteral("stop"), QStringLiteral("parity")};
    if (line.contains(key))
        return QStringLiteral("%1 is not written over MQTT: a wrong one cuts the station off the "
                              "line (use tqm6c250-cli write)")
            .arg(key);
    return QStringLiteral("'%1' is not a setting written over MQTT (offset, input-type)").arg(key);
}

// One channel's value: an offset as a number, an input type as its name.
QString parseValue(const QString& key, int channel, const QJsonValue& v, SettingWrite& w) {
    w.key = key;
    w.channel = channel;
    if (key == kOffset) {
        if (!v.isDouble())
            return QStringLiteral("offset CH%1 wants a number such as 0.5").arg(channel);
        // The number goes through its shortest text that reads back the same, so 0.1 reaches the
        // text parser as "0.1" and not with the binary rounding digits behind it.
        const Checked<int16_t> tenths = ValueParsers::OffsetTenths(
            QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
        if (!tenths.ok())
            return tenths.error;
        w.reg = DeviceValues::OffsetRegister(channel);
        // A negative offset travels as its two's complement: -5 tenths becomes 65531.
        w.value = static_cast<uint16_t>(*tenths.value);
        return QString();
    }
    if (!v.isString())
        return QStringLiteral("input-type CH%1 wants a name such as \"PT100\"").arg(channel);
    const Checked<uint8_t> code = ValueParsers::InputTypeCode(v.toString());
    if (!code.ok())
        return code.error;
    w.reg = DeviceValues::InputTypeRegister(channel);
    w.value = *code.value;
    return QString();
}

QString parseKey(const QString& key, const QJsonValue& channels, QList<SettingWrite>& writes) {
    if (key != kOffset && key != kInputType)
        return refusedKey(key);
    if (!channels.isObject() || channels.toObject().isEmpty())
        return QStringLiteral("%1 wants channels and values, e.g. {\"CH1\":%2}")
            .arg(key, key == kOffset ? QStringLiteral("0.5") : QStringLiteral("\"PT100\""));
    const QJsonObject byChannel = channels.toObject();
    // QJsonObject iterates in the order of its keys, not of the payload, so CH1 is written before
    // CH2 however they were sent.
    for (auto it = byChannel.constBegin(); it != byChannel.constEnd(); ++it) {
        const QString name = it.key();
        // The prefix is case-sensitive: "ch1" gets a Checked without a value and so the same
        // refusal as a bad number.
        const Checked<int> channel = name.startsWith(QLatin1String("CH"))
                                         ? ValueParsers::Channel(name.mid(2))
                                         : Checked<int>{std::nullopt, QString()};
        if (!channel.ok())
            return QStringLiteral("%1: '%2' is not a channel CH1~CH6").arg(key, name);
        SettingWrite w;
        const QString error = parseValue(key, *channel.value, it.value(), w);
        if (!error.isEmpty())
            return error;
        writes << w;
    }
    return QString();
}

// The setting only says how to read the number; reg is either the value sent or the one read back,
// so both appear in the result in the same form.
QJsonValue shownValue(const SettingWrite& w, uint16_t reg) {
    if (w.key == kOffset)
        return Shown::offsetJson(DeviceValues::OffsetTenthsFromRegister(reg));
    return Shown::inputTypeText(static_cast<uint8_t>(reg & 0xFF));
}

void insertChannel(QJsonObject& into, const SettingWrite& w, const QJsonValue& value) {
    // value() gives a copy, so the channels are put back under the key after the insert. For the
    // first channel the key is absent and toObject() gives an empty object to start from.
    QJsonObject channels = into.value(w.key).toObject();
    channels.insert(QStringLiteral("CH%1").arg(w.channel), value);
    into.insert(w.key, channels);
}

} // namespace

SetRequest ParseSetRequest(const QByteArray& payload, bool retained) {
    SetRequest r;
    // Refused before the payload is parsed, so asked stays empty and the result shows an empty
    // request.
    if (retained) {
        r.refusal = QStringLiteral("a retained request is not written (it would be written again "
                                   "at every connection)");
        return r;
    }
    if (payload.size() > kPayloadLimit) {
        r.refusal = QStringLiteral("the request is longer than %1 bytes").arg(kPayloadLimit);
        return r;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &parse);
    // A payload that does not parse gives a null document, so this refuses broken JSON as well as
    // arrays.
    if (!doc.isObject()) {
        r.refusal =
            QStringLiteral("the request is not a JSON object such as {\"offset\":{\"CH1\":0.5}}");
        return r;
    }
    r.asked = doc.object();
    // Stops at the first key refused, so the refusal names one problem even when there are
    // several.
    for (auto it = r.asked.constBegin(); it != r.asked.constEnd() && r.refusal.isEmpty(); ++it)
        r.refusal = parseKey(it.key(), it.value(), r.writes);
    if (r.refusal.isEmpty() && r.writes.isEmpty())
        r.refusal = QStringLiteral("the request names no setting (offset, input-type)");
    // Earlier keys may have added writes already: with a good "input-type" and a bad "offset", the
    // input types are in the list by now. ApplySetRequest goes through the list without looking at
    // the refusal, so this clearing is what keeps a refused request from being half written.
    if (!r.refusal.isEmpty())
        r.writes.clear();
    return r;
}

QByteArray ApplySetRequest(const SetRequest& request, ModuleClient& module, const QString& time) {
    QJsonObject result{{QStringLiteral("time"), time}, {QStringLiteral("request"), request.asked}};
    QJsonObject written, readBack;
    QString verdict = QStringLiteral("ok"), error = request.refusal;
    // A refused request has no writes, so the loop is passed over and the result carries empty
    // "written" and "readBack" objects.
    if (!error.isEmpty())
        verdict = QStringLiteral("refused");
    const int timeoutMs = module.master().timeoutMs();
    for (const SettingWrite& w : request.writes) {
        const QString what = QStringLiteral("%1 CH%2").arg(w.key).arg(w.channel);
        const MasterError sent = module.master().writeRegister(w.reg, w.value);
        if (!sent.ok()) {
            verdict = QStringLiteral("failed");
            error = QStringLiteral("write %1: %2").arg(what, sent.describe(timeoutMs));
            break;
        }
        // Noted before the read back, so a setting that was sent still shows under "written" when
        // reading it fails.
        insertChannel(written, w, shownValue(w, w.value));
        const auto held = module.readRegister(w.reg);
        if (!held.ok()) {
            verdict = QStringLiteral("failed");
            error = QStringLiteral("read back %1: %2").arg(what, held.error.describe(timeoutMs));
            break;
        }
        // Noted before the comparison, so that a mismatch shows the value the module really holds.
        insertChannel(readBack, w, shownValue(w, held.value));
        if (!DeviceValues::HoldsWritten(w.reg, held.value, w.value)) {
            verdict = QStringLiteral("mismatch");
            error = QStringLiteral("%1: wrote %2, the module holds %3")
                        .arg(what, Shown::registerText(w.reg, w.value),
                             Shown::registerText(w.reg, held.value));
            break;
        }
    }
    result.insert(QStringLiteral("written"), written);
    result.insert(QStringLiteral("readBack"), readBack);
    result.insert(QStringLiteral("verdict"), verdict);
    if (!error.isEmpty())
        result.insert(QStringLiteral("error"), error);
    return QJsonDocument(result).toJson(QJsonDocument::Compact);
}
