// The MQTT options of `tqm6c250-cli watch`: any arguments (FuzzArguments.h),
// taken out of the command line and checked against each other.
// Properties: a refusal carries a message; what is left holds no MQTT option
// before "--" and every other argument in its order; an accepted broker is
// mqtt:// or mqtts:// with a host, a port of 1..65535 and no user in its
// text; QoS 0 or 1; the queue 1..a million; a topic without wildcards, never
// ending in '/'; a topic level made of a port holds only [A-Za-z0-9_.-].

#include "FuzzArguments.h"
#include "FuzzCheck.h"
#include "MqttOptions.h"

#include <QRegularExpression>
#include <cstddef>
#include <cstdint>

namespace {

void checkLeft(const QStringList& input, const QStringList& left) {
    const QStringList names = MqttOptionNames();
    qsizetype at = 0;
    bool pastEnd = false;
    for (const QString& arg : left) {
        if (arg == QLatin1String("--"))
            pastEnd = true;
        if (!pastEnd)
            FUZZ_CHECK(!names.contains(FuzzOptionName(arg)));
        // In the input's order: each left argument comes later than the one before.
        while (at < input.size() && input.at(at) != arg)
            ++at;
        FUZZ_CHECK(at < input.size());
        ++at;
    }
}

void checkAccepted(const MqttOptions& o) {
    FUZZ_CHECK(o.qos == 0 || o.qos == 1);
    FUZZ_CHECK(o.queueLimit >= 1 && o.queueLimit <= 1000000);
    FUZZ_CHECK(!o.topic.contains(QLatin1Char('+')) && !o.topic.contains(QLatin1Char('#')));
    FUZZ_CHECK(!o.topic.endsWith(QLatin1Char('/')));
    if (!o.enabled)
        return;
    FUZZ_CHECK(!o.host.isEmpty());
    FUZZ_CHECK(o.port >= 1 && o.port <= 65535);
    const QString broker = o.brokerText();
    FUZZ_CHECK(broker.startsWith(o.tls ? QLatin1String("mqtts://") : QLatin1String("mqtt://")));
    FUZZ_CHECK(broker.endsWith(QLatin1Char(':') + QString::number(o.port)));
    FUZZ_CHECK(o.passwordFile.isEmpty() || !o.username.isEmpty());
    FUZZ_CHECK(o.caFile.isEmpty() || o.tls);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList input = FuzzArguments(data, size);
    QStringList left = input;
    MqttOptions options;
    QStringList given;
    QString error;
    const bool taken =
        TakeMqttOptions(left, options, given, error) && CheckMqttOptions(options, given, error);
    static const QRegularExpression level(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    for (const QString& arg : input)
        FUZZ_CHECK(level.match(TopicPortName(arg)).hasMatch());
    if (!taken) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    checkLeft(input, left);
    checkAccepted(options);
    for (const QString& name : given)
        FUZZ_CHECK(MqttOptionNames().contains(name));
    if (!input.isEmpty())
        FUZZ_CHECK(TopicPrefix(options, input.first()).startsWith(options.topic));
    return 0;
}
