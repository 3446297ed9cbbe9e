#include "MqttWatchOutput.h"

#include "Console.h"
#include "ExitCodes.h"
#include "MqttPublisher.h"

#include <QFile>
#include <QFileInfo>

namespace {

using namespace std::chrono_literals;

// How long the start waits for the broker's answer before reading anyway, and
// how long the end waits for what is held to be confirmed.
constexpr auto kFirstAnswerWait = 5000ms;
constexpr auto kDrainLimit = 10000ms;

const QByteArray kOnline = QByteArrayLiteral("online");
const QByteArray kOffline = QByteArrayLiteral("offline");

// The first line of the file, without its line end; the password never
// appears in a message.
bool readPassword(const QString& path, std::string& password, QString& error,
                  bool emptyAllowed = false) {
    const QFileInfo info(path);
    QFile file(path);
    if (info.exists() && !info.isFile()) {
        error = QStringLiteral("--password-file %1 is not a regular file").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read --password-file %1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray line = file.readLine(65536);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty() && !emptyAllowed) {
        error = QStringLiteral("--password-file %1 holds no password on its first line").arg(path);
        return false;
    }
    password = line.toStdString();
    return true;
}

} // namespace

MqttWatchOutput::MqttWatchOutput(const MqttOptions& options, const Console& console, QString prefix)
    : options_(options), console_(console), prefix_(std::move(prefix)) {}

MqttWatchOutput::~MqttWatchOutput() {
    finish();
}

std::unique_ptr<MqttWatchOutput> MqttWatchOutput::start(const MqttOptions& o, const QString& port,
                                                        const QList<int>& stations, bool hundredths,
                                                        const Console& console, int& exitCode) {
    MqttPublisher::Settings settings;
    settings.host = o.host.toStdString();
    settings.port = o.port;
    settings.tls = o.tls;
    settings.caFile = o.caFile.toStdString();
    settings.clientId = ClientId(o, port).toStdString();
    settings.username = o.username.toStdString();
    settings.qos = o.qos;
    settings.queueLimit = std::size_t(o.queueLimit);
    const QString prefix = TopicPrefix(o, port);
    settings.willTopic = AvailabilityTopic(prefix).toStdString();
    // As a service, the password comes as systemd's credential mqtt-password
    // (empty: none) unless a file is named.
    const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    const QString credential = credentials + QStringLiteral("/mqtt-password");
    const bool fromCredential = o.passwordFile.isEmpty() && !o.username.isEmpty() &&
                                !credentials.isEmpty() && QFileInfo::exists(credential);
    if (!o.passwordFile.isEmpty() || fromCredential) {
        QString error;
        if (!readPassword(fromCredential ? credential : o.passwordFile, settings.password, error,
                          fromCredential)) {
            console.error(error);
            exitCode = ExitCode::Failure;
            return nullptr;
        }
    }
    if (!o.caFile.isEmpty() && !QFileInfo(o.caFile).isReadable()) {
        console.error(QStringLiteral("cannot read --ca-file %1").arg(o.caFile));
        exitCode = ExitCode::Failure;
        return nullptr;
    }

    std::unique_ptr<MqttWatchOutput> out(new MqttWatchOutput(o, console, prefix));
    out->publisher_ = std::make_unique<MqttPublisher>(settings);
    MqttPublisher& publisher = *out->publisher_;
    publisher.setRetained(settings.willTopic, kOnline);
    if (o.haDiscovery) {
        for (int station : stations) {
            for (const RetainedMessage& m :
                 HomeAssistantConfigs(prefix, TopicPortName(port), station, hundredths))
                publisher.setRetained(m.topic.toStdString(), m.payload);
        }
    }
    std::string error;
    if (!publisher.start(error)) {
        console.error(QString::fromStdString(error));
        exitCode = ExitCode::Failure;
        return nullptr;
    }
    publisher.waitForFirstAnswer(kFirstAnswerWait);
    out->showNotices();
    if (publisher.refused()) {
        out->finish();
        exitCode = ExitCode::Broker;
        return nullptr;
    }
    exitCode = ExitCode::Ok;
    return out;
}

void MqttWatchOutput::add(const WatchSample& sample) {
    const auto online = stationOnline_.constFind(sample.station);
    if (online == stationOnline_.constEnd() || *online != sample.ok) {
        stationOnline_.insert(sample.station, sample.ok);
        publisher_->setRetained(StationAvailabilityTopic(prefix_, sample.station).toStdString(),
                                sample.ok ? kOnline : kOffline);
    }
    if (!publisher_->enqueue(StateTopic(prefix_, sample.station).toStdString(),
                             StateMessage(sample)))
        publisher_->setRetained(DroppedTopic(prefix_).toStdString(),
                                QByteArray::number(qulonglong(publisher_->counts().dropped)));
}

bool MqttWatchOutput::refused() const {
    return publisher_->refused();
}

void MqttWatchOutput::showNotices() {
    for (const std::string& text : publisher_->takeNotices())
        console_.error(QStringLiteral("mqtt: ") + QString::fromStdString(text));
}

int MqttWatchOutput::finish() {
    if (finished_ || !publisher_)
        return ExitCode::Ok;
    finished_ = true;
    const bool refused = publisher_->refused();
    std::vector<std::pair<std::string, QByteArray>> last;
    for (auto it = stationOnline_.constBegin(); it != stationOnline_.constEnd(); ++it)
        last.emplace_back(StationAvailabilityTopic(prefix_, it.key()).toStdString(), kOffline);
    last.emplace_back(DroppedTopic(prefix_).toStdString(),
                      QByteArray::number(qulonglong(publisher_->counts().dropped)));
    last.emplace_back(AvailabilityTopic(prefix_).toStdString(), kOffline);
    const MqttPublisher::Counts counts = publisher_->finish(refused ? 0ms : kDrainLimit, last);
    showNotices();
    if (refused) {
        console_.error(
            QStringLiteral("mqtt: %1 refused the connection: %2 (check --username, "
                           "--password-file, --client-id and --ca-file)")
                .arg(options_.brokerText(), QString::fromStdString(publisher_->refusal())));
        return ExitCode::Broker;
    }
    QString summary = QStringLiteral("mqtt: %1 published, %2 dropped (queue %3)")
                          .arg(counts.published)
                          .arg(counts.dropped)
                          .arg(options_.queueLimit);
    if (counts.unsent)
        summary += QStringLiteral(", %1 not sent (broker away at the end)").arg(counts.unsent);
    if (counts.unconfirmed)
        summary +=
            QStringLiteral(", %1 may be missing (QoS 0, connection lost)").arg(counts.unconfirmed);
    console_.error(summary);
    return ExitCode::Ok;
}
