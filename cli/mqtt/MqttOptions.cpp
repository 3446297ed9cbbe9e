/*
 * Turns the broker settings of the command line into an MqttOptions and derives the texts that
 * follow from it. TakeMqttOptions picks its own options out of the arguments, leaves the others
 * there, and records each name it took in given. CheckMqttOptions then needs the finished settings
 * and that list, because whether one option is allowed can depend on another that stands later on
 * the line. The topic and client id helpers fall back on the port name where no explicit value was
 * given.
 */
#include "MqttOptions.h"

#include "ValueParsers.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>
#include <cmath>

namespace {

// A name listed here also needs a branch in applyValue or a row in kTextOptions; otherwise its
// value is taken and goes nowhere.
const QStringList kValueOptions = {QStringLiteral("--mqtt"),
                                   QStringLiteral("--topic"),
                                   QStringLiteral("--qos"),
                                   QStringLiteral("--client-id"),
                                   QStringLiteral("--username"),
                                   QStringLiteral("--password-file"),
                                   QStringLiteral("--ca-file"),
                                   QStringLiteral("--queue"),
                                   QStringLiteral("--cert"),
                                   QStringLiteral("--key"),
                                   QStringLiteral("--discovery-prefix"),
                                   QStringLiteral("--offline-after"),
                                   QStringLiteral("--on-change"),
                                   QStringLiteral("--heartbeat")};
// These take no value, and each needs its row in kFlagFields for setFlag to have an effect.
const QStringList kFlagOptions = {QStringLiteral("--ha-discovery"), QStringLiteral("--quiet"),
                                  QStringLiteral("--ha-remove"), QStringLiteral("--accept-writes")};

// The options whose value or presence is kept as it is.
struct TextOption {
    const char* name;
    // A pointer to member lets one loop store into whichever field the row names, so a plain text
    // option needs no branch of its own.
    QString MqttOptions::*field;
};
const TextOption kTextOptions[] = {{"--username", &MqttOptions::username},
                                   {"--password-file", &MqttOptions::passwordFile},
                                   {"--ca-file", &MqttOptions::caFile},
                                   {"--cert", &MqttOptions::certFile},
                                   {"--key", &MqttOptions::keyFile}};
struct FlagOption {
    const char* name;
    bool MqttOptions::*field;
};
const FlagOption kFlagFields[] = {{"--quiet", &MqttOptions::quiet},
                                  {"--ha-discovery", &MqttOptions::haDiscovery},
                                  {"--ha-remove", &MqttOptions::haRemove},
                                  {"--accept-writes", &MqttOptions::acceptWrites}};

// Wildcards name many topics and cannot be published to.
bool publishableTopic(const QString& value) {
    // Topics with a leading $ are set aside for the broker's own use. The size is counted in UTF-8
    // bytes and stays below MQTT's limit of 65535, which leaves room for the levels appended to a
    // prefix.
    return !value.contains(QLatin1Char('+')) && !value.contains(QLatin1Char('#')) &&
           !value.contains(QChar(0)) && !value.startsWith(QLatin1Char('$')) &&
           value.toUtf8().size() <= 60000;
}

QString withoutTrailingSlashes(QString topic) {
    // "plant/line1//" becomes "plant/line1"; "/" becomes empty, which applyValue refuses.
    while (topic.endsWith(QLatin1Char('/')))
        topic.chop(1);
    return topic;
}

bool degrees(const QString& name, const QString& value, double& into, QString& error) {
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < 0.01 || d > 1000 || value.trimmed() != value) {
        error =
            QStringLiteral("%1: '%2' is not a number of degrees within 0.01~1000").arg(name, value);
        return false;
    }
    into = d;
    return true;
}

bool parseBroker(const QString& value, MqttOptions& o, QString& error) {
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme();
    const bool known = scheme == QLatin1String("mqtt") || scheme == QLatin1String("mqtts");
    // A user name or password in the URL would stand in the process list.
    if (!url.isValid() || !known || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment()) {
        // When the URL carries user information, the message shows it with that part removed, so a
        // password is not echoed.
        error = QStringLiteral("--mqtt: '%1' is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]%2")
                    .arg(url.userInfo().isEmpty() ? value : url.toString(QUrl::RemoveUserInfo),
                         url.userInfo().isEmpty()
                             ? QString()
                             : QStringLiteral(" (user names go in --username, passwords in "
                                              "--password-file)"));
        return false;
    }
    o.enabled = true;
    o.tls = scheme == QLatin1String("mqtts");
    // QUrl returns an IPv6 address without its brackets; brokerText puts them back for display.
    o.host = url.host();
    // Without a port in the URL, mqtts gets 8883 and mqtt 1883. An explicit port 0 is turned down
    // by the range check below.
    o.port = url.port(o.tls ? 8883 : 1883);
    if (o.port < 1 || o.port > 65535) {
        error = QStringLiteral("--mqtt: port %1 is not within 1~65535").arg(o.port);
        return false;
    }
    return true;
}

bool wholeNumber(const QString& name, const QString& value, int min, int max, int& into,
                 QString& error) {
    bool ok = false;
    const int n = value.toInt(&ok);
    // toInt reports text and overflow through ok. The limits themselves are accepted, and into is
    // written only after all checks have passed.
    if (!ok || n < min || n > max || value.trimmed() != value) {
        error = QStringLiteral("%1: '%2' is not a whole number within %3~%4")
                    .arg(name, value)
                    .arg(min)
                    .arg(max);
        return false;
    }
    into = n;
    return true;
}

bool applyValue(const QString& name, const QString& value, MqttOptions& o, QString& error) {
    if (name == QLatin1String("--mqtt"))
        return parseBroker(value, o, error);
    if (name == QLatin1String("--qos")) {
        if (value != QLatin1String("0") && value != QLatin1String("1")) {
            error = QStringLiteral("--qos: '%1' is not accepted (accepted: 0, 1)").arg(value);
            return false;
        }
        o.qos = value.toInt();
        return true;
    }
    if (name == QLatin1String("--queue"))
        // A sample's message is some 200 bytes: a million is 200 MB at most.
        return wholeNumber(name, value, 1, 1000000, o.queueLimit, error);
    if (name == QLatin1String("--offline-after"))
        return wholeNumber(name, value, 1, 1000, o.offlineAfter, error);
    if (name == QLatin1String("--heartbeat"))
        return wholeNumber(name, value, 1, 86400, o.heartbeatSeconds, error);
    if (name == QLatin1String("--on-change"))
        return degrees(name, value, o.onChange, error);
    // The options handled above refuse an empty value by their own checks; the ones from here on
    // are texts and need this one.
    if (value.isEmpty()) {
        error = QStringLiteral("%1 needs a value").arg(name);
        return false;
    }
    if (name == QLatin1String("--topic") || name == QLatin1String("--discovery-prefix")) {
        const QString topic = withoutTrailingSlashes(value);
        // The characters are checked on the value as given, emptiness on the trimmed topic, so "/"
        // is refused too.
        if (!publishableTopic(value) || topic.isEmpty()) {
            error = QStringLiteral("%1: '%2' is not a topic to publish under such as %3 (no +, "
                                   "# or leading $)")
                        .arg(name, value,
                             name == QLatin1String("--topic") ? QStringLiteral("plant/line1")
                                                              : QStringLiteral("homeassistant"));
            return false;
        }
        (name == QLatin1String("--topic") ? o.topic : o.discoveryPrefix) = topic;
        return true;
    }
    if (name == QLatin1String("--client-id")) {
        // MQTT puts a two-byte length before a string, which allows 65535 bytes of UTF-8, not that
        // many characters.
        if (value.toUtf8().size() > 65535 || value.contains(QChar(0))) {
            error = QStringLiteral("--client-id is too long");
            return false;
        }
        o.clientId = value;
        return true;
    }
    // A name without a row changes nothing, and the function still returns true.
    for (const TextOption& option : kTextOptions)
        if (name == QLatin1String(option.name))
            o.*option.field = value;
    return true;
}

void setFlag(const QString& name, MqttOptions& o) {
    for (const FlagOption& option : kFlagFields)
        if (name == QLatin1String(option.name))
            o.*option.field = true;
}

// Options that only mean something beside another one.
bool checkPairs(const MqttOptions& o, const QStringList& given, QString& error) {
    const struct {
        const char* option;
        bool needed;
        const char* needs;
    } pairs[] = {
        {"--password-file", !o.username.isEmpty(), "--password-file needs --username"},
        {"--ca-file", o.tls, "--ca-file needs an mqtts:// broker"},
        {"--cert", o.tls, "--cert needs an mqtts:// broker"},
        {"--cert", !o.keyFile.isEmpty(), "--cert needs --key (the certificate's private key)"},
        {"--key", !o.certFile.isEmpty(), "--key needs --cert"},
        {"--heartbeat", o.onChange > 0, "--heartbeat goes with --on-change"},
        {"--discovery-prefix", o.haDiscovery || o.haRemove,
         "--discovery-prefix goes with --ha-discovery or --ha-remove"},
        {"--ha-remove", !o.haDiscovery,
         "--ha-remove clears what --ha-discovery publishes: give one"},
    };
    for (const auto& pair : pairs) {
        if (given.contains(QLatin1String(pair.option)) && !pair.needed) {
            error = QLatin1String(pair.needs);
            return false;
        }
    }
    return true;
}

} // namespace

QString MqttOptions::brokerText() const {
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"),
             host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host)
        .arg(port);
}

bool TakeMqttOptions(QStringList& arguments, MqttOptions& o, QStringList& given, QString& error) {
    // The options left over gather here and replace arguments only after the whole scan succeeds.
    // On failure arguments stays as it was, while o and given may already hold earlier options.
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (arg == QLatin1String("--")) {
            // The "--" itself is kept along with everything after it, so nothing behind it is
            // taken as a broker option.
            rest << arguments.mid(i);
            break;
        }
        // Only the first '=' splits: "--topic=a=b" gives the name "--topic" and leaves "a=b" as
        // the value.
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        if (kFlagOptions.contains(name)) {
            if (eq >= 0) {
                error = QStringLiteral("%1 takes no value").arg(name);
                return false;
            }
            setFlag(name, o);
            given << name;
            continue;
        }
        if (!kValueOptions.contains(name)) {
            // The argument is passed on whole, including any "=value" part.
            rest << arg;
            continue;
        }
        const std::optional<QString> value =
            ValueParsers::OptionValue(arguments, i, eq, name, error);
        if (!value)
            return false;
        if (!applyValue(name, *value, o, error))
            return false;
        // Repeated options are listed each time, and the later value overwrites the earlier: --qos
        // 0 followed by --qos 1 leaves 1.
        given << name;
    }
    arguments = rest;
    return true;
}

QStringList MqttOptionNames() {
    return kValueOptions + kFlagOptions;
}

bool CheckMqttOptions(const MqttOptions& o, const QStringList& given, QString& error) {
    if (!o.enabled) {
        for (const QString& name : given) {
            // The list may also hold names from outside the broker options; these do not depend on
            // --mqtt and are passed over.
            if (!MqttOptionNames().contains(name))
                continue;
            error = QStringLiteral("%1 needs --mqtt URL").arg(name);
            return false;
        }
        return true;
    }
    return checkPairs(o, given, error);
}

QString TopicPortName(const QString& port) {
    // "/dev/ttyUSB0" gives "ttyUSB0" and "/dev/pts/3" gives "pts_3". A slash left in would add a
    // level to the topic.
    QString name = port;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_.-]"));
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(other, QStringLiteral("_"));
    return name.isEmpty() ? QStringLiteral("port") : name;
}

QString TopicPrefix(const MqttOptions& o, const QString& port) {
    // A given topic is used unchanged, since applyValue has already checked it and cut its
    // trailing slashes.
    return o.topic.isEmpty() ? QStringLiteral("tqm6c250/") + TopicPortName(port) : o.topic;
}

QString ClientId(const MqttOptions& o, const QString& port) {
    if (!o.clientId.isEmpty())
        return o.clientId;
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_.-]"));
    QString host = QSysInfo::machineHostName();
    host.replace(other, QStringLiteral("_"));
    // A broker drops the older connection when a second client arrives with the same id. The port
    // name in it keeps runs on ttyUSB0 and ttyUSB1 of one host apart.
    return QStringLiteral("tqm6c250-%1-%2").arg(host, TopicPortName(port));
}
