/*
 * Carries the samples of a watch run to an MQTT broker and brings setting requests back. start()
 * checks the options, hands the retained messages to an MqttPublisher and connects; add() then
 * queues state messages, while serveWrites() collects requests, applies those of one station and
 * queues the results. Availability and the loss count go out as retained messages, so they are
 * sent only when they change. finish() does its work once, whether called by the owner or by the
 * destructor, and turns the publisher's counts into the exit status.
 */
#include "MqttWatchOutput.h"

#include "Console.h"
#include "ExitCodes.h"
#include "HomeAssistantDiscovery.h"
#include "MqttFiles.h"
#include "MqttPublisher.h"
#include "MqttSettingsWrite.h"
#include "SystemAuthorities.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

using namespace std::chrono_literals;

// How long the start waits for the broker's answer before reading anyway, and
// how long the end waits for what is held to be confirmed.
constexpr auto kFirstAnswerWait = 5000ms;
constexpr auto kDrainLimit = 10000ms;

const QByteArray kOnline = QByteArrayLiteral("online");
const QByteArray kOffline = QByteArrayLiteral("offline");

// The password file named, or as a service systemd's credential
// mqtt-password (an empty one: none).
bool readPassword(const MqttOptions& o, const Console& console, std::string& password,
                  QString& error) {
    const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    const QString credential = credentials + QStringLiteral("/mqtt-password");
    // A password file named in the options wins, and without a user name the credential is not
    // looked for. The check for an empty directory matters because the path would otherwise be
    // "/mqtt-password" at the root.
    const bool fromCredential = o.passwordFile.isEmpty() && !o.username.isEmpty() &&
                                !credentials.isEmpty() && QFileInfo::exists(credential);
    // Having no password is no error: the string is left as it came.
    if (o.passwordFile.isEmpty() && !fromCredential)
        return true;
    QStringList warnings;
    const bool read = ReadPasswordFile(fromCredential ? credential : o.passwordFile, fromCredential,
                                       password, warnings, error);
    // Shown whether or not the read succeeded, as a warning may help to explain the failure.
    for (const QString& w : warnings)
        console.note(QStringLiteral("mqtt: ") + w);
    return read;
}

// The system's authorities where OpenSSL does not find them itself; a store
// that cannot be read is named, and the broker then is not trusted.
std::optional<std::vector<QByteArray>> systemAuthorities(const Console& console) {
    std::optional<SystemAuthorities> system = ReadSystemAuthorities();
    // Kept apart from an empty list: nullopt means that OpenSSL's default paths serve, an empty
    // list that the system's store gave nothing.
    if (!system)
        return std::nullopt;
    if (!system->problem.empty())
        console.note(QStringLiteral("mqtt: ") + QString::fromStdString(system->problem));
    return std::move(system->certificates);
}

// Everything the options name, before anything is read: a settings error.
bool settingsOf(const MqttOptions& o, const QString& port, const Console& console,
                MqttPublisher::Settings& s) {
    QString error;
    // The checks stop at the first that fails, so error holds the text of that one. Files that are
    // not named are not checked.
    if (!readPassword(o, console, s.password, error) ||
        (!o.caFile.isEmpty() && !CheckCaFile(o.caFile, error)) ||
        (!o.certFile.isEmpty() && !CheckClientCertificate(o.certFile, o.keyFile, error))) {
        console.error(error);
        return false;
    }
    const QString prefix = TopicPrefix(o, port);
    s.host = o.host.toStdString();
    s.port = o.port;
    s.tls = o.tls;
    s.caFile = o.caFile.toStdString();
    // A CA file named in the options takes the place of the system's authorities, which are then
    // not read at all.
    if (o.tls && o.caFile.isEmpty())
        s.systemAuthorities = systemAuthorities(console);
    s.certFile = o.certFile.toStdString();
    s.keyFile = o.keyFile.toStdString();
    s.clientId = ClientId(o, port).toStdString();
    s.username = o.username.toStdString();
    s.qos = o.qos;
    s.queueLimit = std::size_t(o.queueLimit);
    // A run with --ha-remove gets neither topic, in step with start() and finish(), which publish
    // no availability for it either.
    if (!o.haRemove) {
        s.willTopic = AvailabilityTopic(prefix).toStdString();
        s.markTopic = DroppedTopic(prefix).toStdString();
    }
    // The + stands for exactly one topic level, so one subscription covers every station;
    // takeRequests sorts out those not watched.
    if (o.acceptWrites)
        s.subscribeTopic = (prefix + QStringLiteral("/+/set")).toStdString();
    return true;
}

QVector<StationIdentity> identities(const MqttOptions& o, const QString& port,
                                    const QList<int>& stations,
                                    const MqttWatchOutput::StationIdReader& readId) {
    QVector<StationIdentity> who;
    // readId may be an empty function, and the identity then goes without an ID. Where it is set,
    // each station costs a read on the line, which is why start() calls this only for discovery or
    // its removal.
    for (int station : stations)
        who.push_back({TopicPrefix(o, port), station, readId ? readId(station) : std::nullopt,
                       TopicPortName(port)});
    return who;
}

// Requests of a station kept while it cannot be written to (its port lost).
constexpr int kRequestsPerStation = 16;

// Text from the broker (a topic), fit for one line of the journal.
QString printable(QString text) {
    // A line break in the text would split the journal entry. The loop goes by UTF-16 units, so a
    // character outside the basic plane becomes two question marks.
    for (QChar& c : text)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return text;
}

QString oneLine(const QString& text) {
    return printable(text).left(200);
}

// A request's station from its topic, PREFIX/<station>/set; 0 when it names none.
int stationOfSetTopic(const QString& prefix, const QString& topic) {
    const QString head = prefix + QLatin1Char('/');
    if (!topic.startsWith(head) || !topic.endsWith(QLatin1String("/set")))
        return 0;
    bool ok = false;
    // The 4 is the length of "/set". With the prefix "a/b", the topic "a/b/3/set" gives 3, while
    // "a/b/x/set" fails in toInt and gives 0.
    const int station = topic.mid(head.size(), topic.size() - head.size() - 4).toInt(&ok);
    return ok ? station : 0;
}

} // namespace

MqttWatchOutput::MqttWatchOutput(const MqttOptions& options, const Console& console, QString prefix)
    : options_(options), console_(console), prefix_(std::move(prefix)) {}

MqttWatchOutput::~MqttWatchOutput() {
    // Covers a run that ends without calling finish() itself; after an earlier call this returns
    // at once.
    finish();
}

std::unique_ptr<MqttWatchOutput> MqttWatchOutput::start(const MqttOptions& o, const QString& port,
                                                        const QList<int>& stations, bool hundredths,
                                                        const Console& console, int& exitCode,
                                                        const StationIdReader& readId) {
    MqttPublisher::Settings settings;
    // Comes before any station is read or connection made, so a wrong option costs nothing on the
    // line.
    if (!settingsOf(o, port, console, settings)) {
        exitCode = ExitCode::Usage;
        return nullptr;
    }
    std::unique_ptr<MqttWatchOutput> out(new MqttWatchOutput(o, console, TopicPrefix(o, port)));
    out->stations_ = stations;
    out->publisher_ = std::make_unique<MqttPublisher>(settings);
    MqttPublisher& publisher = *out->publisher_;
    // Handed over before the publisher starts, like the configs below, so that they are in place
    // when the connection comes up.
    if (!o.haRemove)
        publisher.setRetained(settings.willTopic, kOnline);
    if (o.haDiscovery || o.haRemove) {
        for (const StationIdentity& who : identities(o, port, stations, readId)) {
            // An empty retained payload is how a config is taken back.
            for (const RetainedMessage& m :
                 HomeAssistantConfigs(o.discoveryPrefix, who, hundredths))
                publisher.setRetained(m.topic.toStdString(), o.haRemove ? QByteArray() : m.payload);
        }
    }
    // Each station starts without a state, so its first good read counts as a change and publishes
    // "online".
    for (int station : stations)
        out->availability_.insert(station, StationAvailability(o.offlineAfter));
    if (o.onChange > 0)
        out->changes_.emplace(o.onChange, std::chrono::seconds(o.heartbeatSeconds));
    std::string error;
    if (!publisher.start(error)) {
        console.error(QString::fromStdString(error));
        exitCode = ExitCode::Failure;
        return nullptr;
    }
    // No answer in time is not an error here: the run goes on, and finish() reports a broker that
    // was never reached.
    publisher.waitForFirstAnswer(kFirstAnswerWait);
    out->showNotices();
    // Both cases end the run at once. finish() sends what is held, prints the counts and gives the
    // status, and marks the object finished so that its destructor does not repeat this.
    if (publisher.refused() || o.haRemove) {
        exitCode = out->finish();
        return nullptr;
    }
    exitCode = ExitCode::Ok;
    return out;
}

void MqttWatchOutput::add(const WatchSample& sample) {
    auto availability = availability_.find(sample.station);
    if (availability == availability_.end())
        availability =
            availability_.insert(sample.station, StationAvailability(options_.offlineAfter));
    // Done before the change filter, so a sample that is held back still counts towards
    // availability. With offlineAfter at 3, two failed reads publish nothing, the third publishes
    // "offline", and the next good read "online".
    if (const std::optional<bool> online = availability->update(sample.ok))
        publisher_->setRetained(StationAvailabilityTopic(prefix_, sample.station).toStdString(),
                                *online ? kOnline : kOffline);
    if (changes_ && !changes_->shouldPublish(sample, ChangeFilter::Clock::now())) {
        // Counted for the summary only; a sample held back on purpose is no loss and does not
        // affect the exit status.
        ++heldBack_;
        return;
    }
    publisher_->enqueue(StateTopic(prefix_, sample.station).toStdString(), StateMessage(sample));
    publishLosses();
}

void MqttWatchOutput::publishLosses() {
    const MqttPublisher::Counts c = publisher_->counts();
    // Both kinds are told as one number: 2 dropped and 1 maybe lost publish "3".
    const std::uint64_t losses = c.dropped + c.mayBeLost;
    // The number last shown starts at 0, so a run without losses publishes nothing here; its "0"
    // goes out in finish().
    if (losses == lossesShown_)
        return;
    lossesShown_ = losses;
    publisher_->setRetained(DroppedTopic(prefix_).toStdString(),
                            QByteArray::number(qulonglong(losses)));
}

void MqttWatchOutput::takeRequests() {
    // Empties the publisher's list for all stations at once. Requests for stations other than the
    // one being served wait in requests_ until their own turn.
    for (const MqttPublisher::Received& r : publisher_->takeReceived()) {
        const QString topic = QString::fromStdString(r.topic);
        const int station = stationOfSetTopic(prefix_, topic);
        if (!stations_.contains(station)) {
            console_.note(
                QStringLiteral("mqtt: %1 ignored: no station of --address").arg(oneLine(topic)));
            continue;
        }
        auto& waiting = requests_[station];
        // The newest is turned away, not the oldest: with 16 waiting, the next one is ignored with
        // a note and the order of those kept stays as it was.
        if (waiting.size() >= kRequestsPerStation) {
            console_.note(QStringLiteral("mqtt: %1 ignored: %2 requests wait already")
                              .arg(oneLine(topic))
                              .arg(kRequestsPerStation));
            continue;
        }
        waiting.append({r.payload, r.retained});
    }
}

void MqttWatchOutput::serveWrites(int station, ModuleClient& module) {
    if (!options_.acceptWrites)
        return;
    takeRequests();
    // Taken out of the map before anything is written, so each request is tried once, even when
    // its write fails. A refused or failed one still gets a result on the result topic.
    const QList<QPair<QByteArray, bool>> requests = requests_.take(station);
    for (const auto& [payload, retained] : requests) {
        const SetRequest request = ParseSetRequest(payload, retained);
        const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        const QByteArray result = ApplySetRequest(request, module, time);
        // The result, not the payload: its JSON escapes whatever came.
        console_.note(
            QStringLiteral("mqtt: station %1 set: %2").arg(station).arg(QString::fromUtf8(result)));
        publisher_->enqueue(ResultTopic(prefix_, station).toStdString(), result);
    }
}

bool MqttWatchOutput::refused() const {
    return publisher_->refused();
}

void MqttWatchOutput::showNotices() {
    for (const std::string& text : publisher_->takeNotices())
        console_.note(QStringLiteral("mqtt: ") + printable(QString::fromStdString(text)));
    // Losses can also change while no sample is being added, for instance when the connection
    // goes, so the count is brought up to date here too.
    publishLosses();
}

int MqttWatchOutput::finish() {
    // The destructor calls this again after a normal end; the flag keeps the messages and the
    // summary from going out twice.
    if (finished_ || !publisher_)
        return ExitCode::Ok;
    finished_ = true;
    const bool refused = publisher_->refused();
    std::vector<std::pair<std::string, QByteArray>> last;
    if (!options_.haRemove) {
        // Only a station whose state was published before gets a closing "offline"; one that never
        // reached a state has nothing to take back. value() gives a fresh entry without a state
        // for a station not in the map.
        for (int station : stations_)
            if (availability_.value(station).state())
                last.emplace_back(StationAvailabilityTopic(prefix_, station).toStdString(),
                                  kOffline);
        // Taken before the last messages are sent, since the count must be among them. The summary
        // below uses the counts returned afterwards, which may be higher.
        const MqttPublisher::Counts before = publisher_->counts();
        last.emplace_back(DroppedTopic(prefix_).toStdString(),
                          QByteArray::number(qulonglong(before.dropped + before.mayBeLost)));
        // A broker sends the last will only when a connection ends without a proper disconnect, so
        // an orderly end has to say "offline" itself.
        last.emplace_back(AvailabilityTopic(prefix_).toStdString(), kOffline);
    }
    // After a refusal there is no connection to drain to, so the wait is zero.
    const MqttPublisher::Counts counts = publisher_->finish(refused ? 0ms : kDrainLimit, last);
    showNotices();
    const QString broker = options_.brokerText();
    if (refused) {
        console_.error(QStringLiteral("mqtt: %1 refused the connection: %2 (check --username, "
                                      "--password-file, --client-id, --ca-file and --cert)")
                           .arg(broker, QString::fromStdString(publisher_->refusal())));
        return ExitCode::Broker;
    }
    QString summary = QStringLiteral("mqtt: %1 published, %2 dropped (queue %3)")
                          .arg(counts.published)
                          .arg(counts.dropped)
                          .arg(options_.queueLimit);
    if (counts.unsent)
        summary += QStringLiteral(", %1 not sent (broker away at the end)").arg(counts.unsent);
    if (counts.mayBeLost)
        summary +=
            QStringLiteral(", %1 may be lost (QoS 0, connection lost)").arg(counts.mayBeLost);
    if (heldBack_)
        summary += QStringLiteral(", %1 held back (--on-change)").arg(heldBack_);
    console_.note(summary);
    // Tested before the losses: with a broker never reached, unsent samples are only the
    // consequence, and the message should name the cause.
    if (!publisher_->everConnected()) {
        console_.error(QStringLiteral("mqtt: %1 was never reached").arg(broker));
        return ExitCode::Broker;
    }
    if (counts.dropped || counts.unsent || counts.mayBeLost) {
        console_.error(QStringLiteral("mqtt: not every sample reached %1").arg(broker));
        return ExitCode::Broker;
    }
    return ExitCode::Ok;
}
