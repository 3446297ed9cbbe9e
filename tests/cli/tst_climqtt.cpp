// watch --mqtt end to end: tqm6c250-cli against the simulator on a
// pseudo-terminal and a real mosquitto broker of the test's own, with
// mosquitto_sub as the independent reader of what arrived.

#include "CliPrograms.h"
#include "MosquittoBroker.h"
#include "SimProgram.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <csignal>
#include <sys/stat.h>

namespace {

constexpr int kOk = 0, kUsage = 2, kNoReply = 4, kBroker = 9;
const QString kUser = QStringLiteral("plant");
const QString kPassword = QStringLiteral("Kx7-valve-93");
const QString kPrefix = QStringLiteral("test/line");

struct Message {
    QString topic;
    QJsonObject json;
    QByteArray payload;
};

Message parseLine(const QString& line) {
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    Message m{line.left(space), {}, line.mid(space + 1).toUtf8()};
    m.json = QJsonDocument::fromJson(m.payload).object();
    return m;
}

// QoS 1 delivers at least once: a message unconfirmed when the broker went is
// sent again, and may arrive a second time. Each sample has its own time, so a
// payload seen before is such a repeat.
QList<Message> withoutRepeats(const QStringList& lines) {
    QList<Message> out;
    QSet<QByteArray> seen;
    for (const QString& line : lines) {
        const Message m = parseLine(line);
        if (seen.contains(m.payload))
            continue;
        seen.insert(m.payload);
        out << m;
    }
    return out;
}

QStringList csvRows(const QString& out) {
    QStringList rows = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!rows.isEmpty() && rows.first().startsWith(QLatin1String("time,")))
        rows.removeFirst();
    return rows;
}

// A sample as "time station", from a row of a line (time,station,CH1..) or a message.
QString rowKey(const QString& row) {
    const QStringList cells = row.split(QLatin1Char(','));
    return cells.value(0) + QLatin1Char(' ') + cells.value(1);
}
QString messageKey(const Message& m) {
    return m.json.value("time").toString() + QLatin1Char(' ') +
           QString::number(m.json.value("station").toInt());
}

// The line of the tests that go on for a while: four stations.
const QStringList kLine{"--stations", "1-4"};
const QStringList kLineAddresses{"--address", "1-4"};

// "mqtt: 120 published, 30 dropped (queue 100)" from standard error.
bool summary(const QString& err, int& published, int& dropped) {
    static const QRegularExpression re(QStringLiteral("mqtt: (\\d+) published, (\\d+) dropped"));
    const auto m = re.match(err);
    if (!m.hasMatch())
        return false;
    published = m.captured(1).toInt();
    dropped = m.captured(2).toInt();
    return true;
}

} // namespace

class TestCliMqtt : public QObject {
    Q_OBJECT
private slots:
    void init();

    void messagesEqualTheRows_data();
    void messagesEqualTheRows();
    void brokerAwayTenSecondsLosesNothing();
    void fullQueueCountsItsDrops();
    void killedProgramGoesOfflineByItsWill();
    void refusedLoginEndsAtOnce_data();
    void refusedLoginEndsAtOnce();
    void tlsWithTheTestsOwnAuthority_data();
    void tlsWithTheTestsOwnAuthority();
    void homeAssistantDiscovery();
    void discoveryIdentities();
    void statusWords_data();
    void statusWords();
    void availabilityRidesOutLostReplies_data();
    void availabilityRidesOutLostReplies();
    void passwordRotatedForAWhile();
    void qos0LossesCounted();
    void brokerFileRefusedBeforeReading_data();
    void brokerFileRefusedBeforeReading();
    void neverReached_data();
    void neverReached();
    void settingsWrittenOverMqtt_data();
    void settingsWrittenOverMqtt();
    void onChange_data();
    void onChange();
    void clientCertificate_data();
    void clientCertificate();

private:
    bool startBroker(MosquittoBroker& broker, bool tls = false);
    QStringList watchArgs(const SimProgram& sim, const MosquittoBroker& broker,
                          const QStringList& more) const;
    void startWatch(QProcess& watch, const QStringList& args) const;
    // Waits for and reads standard output until the process ends.
    static bool endWatch(QProcess& watch, QString& out, QString& err, int signalNumber = SIGINT);

    QTemporaryDir dir_;
    std::unique_ptr<CliPrograms> programs_;
    QString passwordFile_;
};

void TestCliMqtt::init() {
    if (MosquittoBroker::program().isEmpty())
        QSKIP("mosquitto is not installed (Debian: mosquitto, mosquitto-clients)");
    QVERIFY(dir_.isValid());
    programs_ = std::make_unique<CliPrograms>(dir_.path());
    passwordFile_ = dir_.filePath(QStringLiteral("password"));
    QFile f(passwordFile_);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(kPassword.toUtf8() + '\n');
}

bool TestCliMqtt::startBroker(MosquittoBroker& broker, bool tls) {
    MosquittoBroker::Options options;
    options.users.insert(kUser, kPassword);
    options.tls = tls;
    QString error;
    if (!broker.start(options, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

QStringList TestCliMqtt::watchArgs(const SimProgram& sim, const MosquittoBroker& broker,
                                   const QStringList& more) const {
    return QStringList{QStringLiteral("--port"),
                       sim.port(),
                       QStringLiteral("watch"),
                       QStringLiteral("--mqtt"),
                       broker.url(),
                       QStringLiteral("--username"),
                       kUser,
                       QStringLiteral("--password-file"),
                       passwordFile_,
                       QStringLiteral("--topic"),
                       kPrefix} +
           more;
}

void TestCliMqtt::startWatch(QProcess& watch, const QStringList& args) const {
    watch.setProcessEnvironment(programs_->environment());
    watch.start(QStringLiteral(TQM_CLI_PROGRAM), args);
    QVERIFY(watch.waitForStarted(10000));
}

bool TestCliMqtt::endWatch(QProcess& watch, QString& out, QString& err, int signalNumber) {
    if (signalNumber)
        ::kill(static_cast<pid_t>(watch.processId()), signalNumber);
    const bool ended = watch.waitForFinished(60000);
    out += QString::fromUtf8(watch.readAllStandardOutput());
    err += QString::fromUtf8(watch.readAllStandardError());
    return ended && watch.exitStatus() == QProcess::NormalExit;
}

void TestCliMqtt::messagesEqualTheRows_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("watchMore");
    QTest::addColumn<int>("stations");
    QTest::addColumn<int>("decimals");
    QTest::newRow("tenths, CH3 broken") << QStringList{"--broken", "3"} << QStringList{} << 1 << 1;
    QTest::newRow("hundredths, CH5 broken")
        << QStringList{"--broken", "5"} << QStringList{"--hundredths"} << 1 << 2;
    QTest::newRow("a line of 4 stations, CH2 of station 3 broken")
        << QStringList{"--stations", "1-4", "--broken", "2@3"}
        << QStringList{"--address", "1-4", "--hundredths"} << 4 << 2;
}

// What mosquitto_sub receives is what the CSV rows of the same run show, value
// for value: the time stamp, the station, and each channel (a broken one null
// beside "错误").
void TestCliMqtt::messagesEqualTheRows() {
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, watchMore);
    QFETCH(int, stations);
    QFETCH(int, decimals);
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    MosquittoSubscriber peer;
    QVERIFY(peer.start(broker, kUser, {kPrefix + QStringLiteral("/+/state")}));
    SimProgram sim;
    QVERIFY(sim.start(simArgs, nullptr, dir_.path()));

    const int rounds = 12;
    const int rows = rounds * stations;
    const CliResult r = programs_->cli(
        watchArgs(sim, broker,
                  QStringList{"--count", QString::number(rounds), "--interval", "50"} + watchMore));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    const QStringList csv = csvRows(r.out);
    QCOMPARE(csv.size(), rows);
    QVERIFY2(peer.waitForLines(kPrefix, rows, 20000), qPrintable(peer.lines().join('\n')));
    const QList<Message> messages = withoutRepeats(peer.lines());
    QCOMPARE(messages.size(), rows);
    // A line's rows carry the station in their second cell.
    const int first = stations > 1 ? 2 : 1;
    for (int i = 0; i < rows; ++i) {
        const QStringList cells = csv.at(i).split(QLatin1Char(','));
        const int station = stations > 1 ? cells.at(1).toInt() : 1;
        const Message& m = messages.at(i);
        QCOMPARE(m.topic, kPrefix + QStringLiteral("/%1/state").arg(station));
        QCOMPARE(m.json.value("time").toString(), cells.at(0));
        QCOMPARE(m.json.value("station").toInt(), station);
        QCOMPARE(m.json.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(m.json.value("resolution").toDouble(), decimals == 1 ? 0.1 : 0.01);
        const QJsonObject temps = m.json.value("temp").toObject();
        for (int ch = 1; ch <= 6; ++ch) {
            const QJsonValue v = temps.value(QStringLiteral("CH%1").arg(ch));
            const QString cell = cells.at(first + ch - 1);
            if (cell == QStringLiteral("错误"))
                QVERIFY2(v.isNull(), qPrintable(QString::fromUtf8(m.payload)));
            else
                QCOMPARE(QString::number(v.toDouble(), 'f', decimals), cell);
        }
    }
    // Every station of the line was read, and the broken sensor is where it was put.
    QSet<QString> topics;
    for (const Message& m : messages)
        topics << m.topic;
    QCOMPARE(int(topics.size()), stations);
    if (stations == 4)
        QVERIFY(messages.at(2).json.value("temp").toObject().value("CH2").isNull());
}

// A line of four stations, the broker stopped for 10 s and started again:
// every sample of the run arrives, in order, the ones taken meanwhile with
// their own times.
void TestCliMqtt::brokerAwayTenSecondsLosesNothing() {
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    // A persistent session: the broker keeps what comes while the peer reconnects.
    MosquittoSubscriber peer;
    QVERIFY(peer.start(broker, kUser, {kPrefix + QStringLiteral("/+/state")},
                       QStringLiteral("peer-outage")));
    SimProgram sim;
    QVERIFY(sim.start(kLine, nullptr, dir_.path()));
    QProcess watch;
    startWatch(watch, watchArgs(sim, broker, QStringList{"--interval", "100"} + kLineAddresses));
    QVERIFY(peer.waitForLines(kPrefix, 5, 20000));

    QVERIFY(broker.stop());
    const QDateTime stopped = QDateTime::currentDateTimeUtc();
    QTest::qWait(10000);
    const QDateTime restarted = QDateTime::currentDateTimeUtc();
    QString error;
    QVERIFY2(broker.restart(&error), qPrintable(error));
    // Reconnected (back-off up to 10 s) and caught up: samples from after the restart arrive.
    const int before = peer.linesStartingWith(kPrefix).size();
    QVERIFY(peer.waitForLines(kPrefix, before + 120, 40000));

    QString out, err;
    QVERIFY(endWatch(watch, out, err));
    QCOMPARE(watch.exitCode(), kOk);
    const QStringList csv = csvRows(out);
    QVERIFY(peer.waitForLines(kPrefix, csv.size(), 20000));
    QTest::qWait(500);
    QStringList rowKeys, messageKeys;
    for (const QString& row : csv)
        rowKeys << rowKey(row);
    for (const Message& m : withoutRepeats(peer.lines()))
        messageKeys << messageKey(m);
    QCOMPARE(messageKeys, rowKeys);

    // The samples of the gap: taken while the broker was away, each at its own time.
    QStringList gap;
    for (const QString& row : csv) {
        const QString t = row.section(QLatin1Char(','), 0, 0);
        const QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (at > stopped && at < restarted)
            gap << t;
    }
    QVERIFY2(gap.size() >= 200, qPrintable(QString::number(gap.size())));
    for (int i = 1; i < gap.size(); ++i)
        QVERIFY(QDateTime::fromString(gap.at(i - 1), Qt::ISODateWithMs) <
                QDateTime::fromString(gap.at(i), Qt::ISODateWithMs));
    int published = 0, dropped = -1;
    QVERIFY2(summary(err, published, dropped), qPrintable(err));
    QCOMPARE(dropped, 0);
}

// A queue of 100 and an outage long enough to overflow it: what the program
// says it dropped is exactly what never arrived, the broker holds that count,
// and the run's status says that samples were lost.
void TestCliMqtt::fullQueueCountsItsDrops() {
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    MosquittoSubscriber peer;
    QVERIFY(peer.start(broker, kUser, {kPrefix + QStringLiteral("/+/state")},
                       QStringLiteral("peer-drops")));
    SimProgram sim;
    QVERIFY(sim.start(kLine, nullptr, dir_.path()));
    QProcess watch;
    startWatch(
        watch,
        watchArgs(sim, broker, QStringList{"--interval", "20", "--queue", "100"} + kLineAddresses));
    QVERIFY(peer.waitForLines(kPrefix, 10, 20000));
    QVERIFY(broker.stop());
    const QDateTime stopped = QDateTime::currentDateTimeUtc();
    // Four stations read as fast as the pty lets them, 6 s are some 600 samples:
    // 100 kept, the rest dropped.
    QTest::qWait(6000);
    const QDateTime restarting = QDateTime::currentDateTimeUtc();
    QString error;
    QVERIFY2(broker.restart(&error), qPrintable(error));
    const int before = peer.linesStartingWith(kPrefix).size();
    QVERIFY(peer.waitForLines(kPrefix, before + 150, 40000));

    QString out, err;
    QVERIFY(endWatch(watch, out, err));
    QCOMPARE(watch.exitCode(), kBroker);
    int published = 0, dropped = 0;
    QVERIFY2(summary(err, published, dropped), qPrintable(err));
    const QStringList csv = csvRows(out);
    const int rows = int(csv.size());
    QVERIFY(peer.waitForLines(kPrefix, published, 20000));
    QTest::qWait(500);
    QSet<QString> arrivedKeys;
    for (const Message& m : withoutRepeats(peer.lines()))
        arrivedKeys << messageKey(m);
    const int arrived = int(arrivedKeys.size());
    QVERIFY2(dropped > 50, qPrintable(err));
    QCOMPARE(arrived, published);
    QCOMPARE(rows - arrived, dropped);

    // The newest are dropped: one run of missing rows, after the queue's worth
    // of samples taken once the broker had gone (fewer by those still
    // unconfirmed when it went, 16 at most). Only once the broker is back can
    // a row inside the run be kept: the resent messages' confirmations free
    // their places (16 at most) before the queue starts to drain.
    qsizetype firstMissing = -1, lastMissing = -1;
    int keptWhileAway = 0;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QString time = csv.at(i).section(QLatin1Char(','), 0, 0);
        if (!arrivedKeys.contains(rowKey(csv.at(i)))) {
            if (firstMissing < 0)
                firstMissing = i;
            lastMissing = i;
        } else if (firstMissing < 0 && QDateTime::fromString(time, Qt::ISODateWithMs) > stopped) {
            ++keptWhileAway;
        }
    }
    QStringList keptInsideTheRun;
    for (qsizetype i = firstMissing; i >= 0 && i <= lastMissing; ++i)
        if (arrivedKeys.contains(rowKey(csv.at(i))))
            keptInsideTheRun << csv.at(i).section(QLatin1Char(','), 0, 0);
    QCOMPARE(int(lastMissing - firstMissing + 1 - keptInsideTheRun.size()), dropped);
    QVERIFY2(keptInsideTheRun.size() <= 16, qPrintable(keptInsideTheRun.join(QLatin1Char(' '))));
    for (const QString& time : keptInsideTheRun)
        QVERIFY2(QDateTime::fromString(time, Qt::ISODateWithMs) > restarting, qPrintable(time));
    QVERIFY2(keptWhileAway <= 100 && keptWhileAway >= 100 - 16,
             qPrintable(QString::number(keptWhileAway)));
    QCOMPARE(RetainedValue(broker, kUser, kPrefix + QStringLiteral("/dropped")),
             QString::number(dropped));
}

void TestCliMqtt::killedProgramGoesOfflineByItsWill() {
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    SimProgram sim;
    QVERIFY(sim.start(kLine, nullptr, dir_.path()));
    QProcess watch;
    startWatch(watch, watchArgs(sim, broker, QStringList{"--interval", "100"} + kLineAddresses));
    const QString availability = kPrefix + QStringLiteral("/availability");
    QElapsedTimer clock;
    clock.start();
    while (RetainedValue(broker, kUser, availability) != QLatin1String("online"))
        QVERIFY2(clock.elapsed() < 20000, "never online");
    QCOMPARE(RetainedValue(broker, kUser, kPrefix + QStringLiteral("/4/availability")),
             QStringLiteral("online"));

    watch.kill(); // SIGKILL: no goodbye, only the broker's last will
    QVERIFY(watch.waitForFinished(10000));
    clock.restart();
    while (RetainedValue(broker, kUser, availability) != QLatin1String("offline"))
        QVERIFY2(clock.elapsed() < 20000, "the last will did not come");
}

void TestCliMqtt::refusedLoginEndsAtOnce_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password"); // empty: no --password-file
    QTest::newRow("wrong password") << kUser << QStringLiteral("Kx7-valve-39");
    QTest::newRow("unknown user") << QStringLiteral("intruder") << kPassword;
    QTest::newRow("no login") << QString() << QString();
}

// A refused login is a setting to fix, not an outage to ride out: the run ends
// before it reads, with exit status 9 and a message that names the broker and
// never the password.
void TestCliMqtt::refusedLoginEndsAtOnce() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, dir_.path()));
    QStringList args{"--port", sim.port(), "watch", "--mqtt", broker.url(), "--topic", kPrefix};
    if (!user.isEmpty())
        args << "--username" << user;
    if (!password.isEmpty()) {
        const QString file = dir_.filePath(QStringLiteral("other-password"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(password.toUtf8());
        f.close();
        args << "--password-file" << file;
    }
    const CliResult r = programs_->cli(args, 30000);
    QCOMPARE(r.exitCode, kBroker);
    QVERIFY2(r.ms < 10000, qPrintable(QString::number(r.ms)));
    QVERIFY2(r.err.contains(QStringLiteral("refused the connection")), qPrintable(r.err));
    QVERIFY(r.err.contains(broker.url()));
    QVERIFY(r.out.isEmpty());
    if (!password.isEmpty())
        QVERIFY(!r.err.contains(password));
    QVERIFY(!r.err.contains(kPassword));
}

void TestCliMqtt::tlsWithTheTestsOwnAuthority_data() {
    QTest::addColumn<bool>("withCa");
    QTest::addColumn<bool>("withCert");
    QTest::newRow("--ca-file the test's authority") << true << false;
    QTest::newRow("the system's authorities only") << false << false;
    QTest::newRow("a client certificate, the system's authorities") << false << true;
}

void TestCliMqtt::tlsWithTheTestsOwnAuthority() {
    QFETCH(bool, withCa);
    QFETCH(bool, withCert);
    MosquittoBroker broker;
    QVERIFY(startBroker(broker, true));
    MosquittoSubscriber peer;
    QVERIFY(peer.start(broker, kUser, {kPrefix + QStringLiteral("/+/state")}));
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, dir_.path()));
    QStringList more{"--count", "3", "--interval", "50"};
    if (withCa)
        more << "--ca-file" << broker.caFile();
    if (withCert) {
        QString error;
        QVERIFY2(broker.makeClientCertificate(QStringLiteral("watch"), false, &error),
                 qPrintable(error));
        more << "--cert" << broker.filePath(QStringLiteral("watch.pem")) << "--key"
             << broker.filePath(QStringLiteral("watch.key"));
    }
    const CliResult r = programs_->cli(watchArgs(sim, broker, more), 30000);
    if (!withCa) {
        // Not signed by an authority the system trusts: no connection, no
        // silent fallback to plain text. A client certificate changes nothing
        // of that (it is no setting refused before the handshake).
        QCOMPARE(r.exitCode, kBroker);
        QVERIFY2(r.err.contains(QStringLiteral("not trusted")), qPrintable(r.err));
        return;
    }
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    QVERIFY(peer.waitForLines(kPrefix, 3, 20000));
    const QStringList csv = csvRows(r.out);
    const QList<Message> messages = withoutRepeats(peer.lines());
    QCOMPARE(messages.size(), csv.size());
    for (int i = 0; i < messages.size(); ++i)
        QCOMPARE(messages.at(i).json.value("time").toString(), csv.at(i).section(',', 0, 0));
}

// Each channel a temperature sensor for Home Assistant: retained configs that
// point at the state topic and at both availability topics.
void TestCliMqtt::homeAssistantDiscovery() {
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, dir_.path()));
    const CliResult r = programs_->cli(
        watchArgs(sim, broker, {"--count", "2", "--interval", "50", "--ha-discovery", "--quiet"}));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    QVERIFY(r.out.isEmpty()); // --quiet: the broker only
    // Retained: a subscriber that comes afterwards gets them.
    MosquittoSubscriber peer;
    QVERIFY(peer.start(broker, kUser, {QStringLiteral("homeassistant/sensor/+/+/config")}));
    QVERIFY(peer.waitForLines(QStringLiteral("homeassistant/"), 6, 20000));
    QSet<QString> ids, names;
    for (const QString& line : peer.lines()) {
        const Message m = parseLine(line);
        QVERIFY(m.topic.endsWith(QLatin1String("/config")));
        QCOMPARE(m.json.value("state_topic").toString(), kPrefix + QStringLiteral("/1/state"));
        QCOMPARE(m.json.value("device_class").toString(), QStringLiteral("temperature"));
        QCOMPARE(m.json.value("unit_of_measurement").toString(), QStringLiteral("°C"));
        QVERIFY(m.json.value("value_template").toString().contains(QLatin1String("value_json")));
        const QJsonArray availability = m.json.value("availability").toArray();
        QCOMPARE(availability.at(0).toObject().value("topic").toString(),
                 kPrefix + QStringLiteral("/availability"));
        QCOMPARE(availability.at(1).toObject().value("topic").toString(),
                 kPrefix + QStringLiteral("/1/availability"));
        ids << m.json.value("unique_id").toString();
        names << m.json.value("name").toString();
    }
    QCOMPARE(names, (QSet<QString>{"CH1", "CH2", "CH3", "CH4", "CH5", "CH6"}));
    QCOMPARE(ids.size(), 6);
}

// Two prefixes on the one port are two devices with entities of their own; a
// port path with dots and colons (as udev names them by path) still gives
// node ids Home Assistant takes; --ha-remove takes one prefix's configs back
// and leaves the other's.
void TestCliMqtt::discoveryIdentities() {
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    SimProgram sim;
    QVERIFY(sim.start({"--id", "4660"}, nullptr, dir_.path()));
    const QString byPath = dir_.filePath(QStringLiteral("serial/by-path"));
    QVERIFY(QDir().mkpath(byPath));
    const QString dotted = byPath + QStringLiteral("/pci-0000:00:14.0-usb-0:2:1.0-port0");
    QVERIFY(QFile::link(sim.device(), dotted));
    auto run = [&](const QString& port, const QStringList& more) {
        QStringList args{"--port",
                         port,
                         "watch",
                         "--mqtt",
                         broker.url(),
                         "--username",
                         kUser,
                         "--password-file",
                         passwordFile_,
                         "--count",
                         "1",
                         "--quiet",
                         "--discovery-prefix",
                         "ha"};
        return programs_->cli(args + more);
    };
    for (const QString& prefix : {QStringLiteral("plant/lineA"), QStringLiteral("plant/lineB")}) {
        const CliResult r = run(sim.port(), {"--topic", prefix, "--ha-discovery"});
        QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    }
    CliResult r = run(dotted, {"--ha-discovery"}); // the default prefix, from the port's name
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));

    MosquittoSubscriber peer;
    QVERIFY(peer.start(broker, kUser, {QStringLiteral("ha/#")}));
    QVERIFY(peer.waitForLines(QStringLiteral("ha/"), 18, 20000));
    static const QRegularExpression topicRule(
        QStringLiteral("^ha/sensor/([a-zA-Z0-9_-]+)/(ch[1-6])/config$"));
    QSet<QString> nodes, uniqueIds, stateTopics;
    for (const QString& line : peer.lines()) {
        const Message m = parseLine(line);
        const auto match = topicRule.match(m.topic);
        QVERIFY2(match.hasMatch(), qPrintable(m.topic));
        nodes << match.captured(1);
        uniqueIds << m.json.value("unique_id").toString();
        stateTopics << m.json.value("state_topic").toString();
        QCOMPARE(m.json.value("device").toObject().value("serial_number").toString(),
                 QStringLiteral("4660"));
    }
    QCOMPARE(nodes.size(), 3);
    QCOMPARE(uniqueIds.size(), 18);
    QVERIFY(stateTopics.contains(QStringLiteral("plant/lineA/1/state")));
    QVERIFY(stateTopics.contains(QStringLiteral("plant/lineB/1/state")));

    r = run(sim.port(), {"--topic", "plant/lineA", "--ha-remove"});
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    const QString lineA = QStringLiteral("ha/sensor/tqm6c250_plant_lineA_1_4660/ch1/config");
    const QString lineB = QStringLiteral("ha/sensor/tqm6c250_plant_lineB_1_4660/ch1/config");
    QCOMPARE(RetainedValue(broker, kUser, lineA), QString());
    QVERIFY(!RetainedValue(broker, kUser, lineB).isEmpty());
}

void TestCliMqtt::statusWords_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("words");  // of the three samples
    QTest::addColumn<QStringList>("errors"); // a part of each detail
    QTest::newRow("no reply") << QStringList{"--drop-rate", "1"}
                              << QStringList{"no-reply", "no-reply", "no-reply"}
                              << QStringList{"no reply within", "no reply within",
                                             "no reply within"};
    // One damaged reply is noise, the next in a row a line set up otherwise.
    QTest::newRow("CRC errors") << QStringList{"--crc-error-rate", "1"}
                                << QStringList{"crc-error", "garbled", "garbled"}
                                << QStringList{"CRC error", "garbled reply", "garbled reply"};
}

// A failed sample carries a word of the short set in "status" (one series a
// word for a time-series database) and the detail apart in "error".
void TestCliMqtt::statusWords() {
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, words);
    QFETCH(QStringList, errors);
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    MosquittoSubscriber peer;
    QVERIFY(peer.start(broker, kUser, {kPrefix + QStringLiteral("/1/state")}));
    SimProgram sim;
    QVERIFY(sim.start(simArgs, nullptr, dir_.path()));
    const CliResult r =
        programs_->cli(watchArgs(sim, broker, {"--count", "3", "--interval", "50"}), 60000);
    QCOMPARE(r.exitCode, kNoReply);
    QVERIFY(peer.waitForLines(kPrefix, 3, 20000));
    const QList<Message> messages = withoutRepeats(peer.lines());
    QCOMPARE(messages.size(), 3);
    for (int i = 0; i < messages.size(); ++i) {
        const Message& m = messages.at(i);
        QCOMPARE(m.json.value("status").toString(), words.at(i));
        QVERIFY2(m.json.value("error").toString().contains(errors.at(i)), qPrintable(m.payload));
        QVERIFY(!m.json.contains("temp"));
    }
}

void TestCliMqtt::availabilityRidesOutLostReplies_data() {
    QTest::addColumn<int>("offlineAfter"); // 0: the default, 3
    QTest::newRow("default") << 0;
    QTest::newRow("--offline-after 1") << 1;
}

// Half the replies lost: the station's availability follows its rows by the
// rule, offline only after that many failed reads in a row and online at the
// next good one, then offline at the end.
void TestCliMqtt::availabilityRidesOutLostReplies() {
    QFETCH(int, offlineAfter);
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    const QString topic = kPrefix + QStringLiteral("/1/availability");
    MosquittoSubscriber peer;
    QVERIFY(peer.start(broker, kUser, {topic}));
    SimProgram sim;
    QVERIFY(sim.start({"--drop-rate", "0.5", "--seed", "7"}, nullptr, dir_.path()));
    QStringList more{"--count", "40", "--interval", "20"};
    if (offlineAfter)
        more << "--offline-after" << QString::number(offlineAfter);
    const CliResult r =
        programs_->cli(QStringList{"--timeout", "100"} + watchArgs(sim, broker, more));
    QVERIFY2(r.exitCode == kNoReply, qPrintable(r.err));
    const int n = offlineAfter ? offlineAfter : 3;
    QStringList expected;
    int failedInARow = 0;
    QString state;
    for (const QString& row : csvRows(r.out)) {
        const bool ok = !row.contains(QLatin1String("no reply"));
        failedInARow = ok ? 0 : failedInARow + 1;
        const QString next = ok                  ? QStringLiteral("online")
                             : failedInARow >= n ? QStringLiteral("offline")
                                                 : state;
        if (next != state && !next.isEmpty())
            expected << next;
        state = next;
    }
    if (state == QLatin1String("online"))
        expected << QStringLiteral("offline");
    QVERIFY(peer.waitForLines(topic, int(expected.size()), 20000));
    QTest::qWait(500);
    QStringList got;
    for (const QString& line : peer.linesStartingWith(topic))
        got << line.section(QLatin1Char(' '), 1);
    QCOMPARE(got, expected);
}

// The broker comes back with another password for the program's user for a
// while, then the right one again: the run goes on reading and writing its
// rows, says so once, and publishes everything once it may log in again.
void TestCliMqtt::passwordRotatedForAWhile() {
    MosquittoBroker broker;
    MosquittoBroker::Options options;
    options.users.insert(kUser, kPassword);
    options.users.insert(QStringLiteral("peer"), QStringLiteral("peer-pass-5"));
    QString error;
    QVERIFY2(broker.start(options, &error), qPrintable(error));
    MosquittoSubscriber peer;
    QVERIFY(peer.start(broker, QStringLiteral("peer"), {kPrefix + QStringLiteral("/+/state")},
                       QStringLiteral("peer-rotation")));
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, dir_.path()));
    QProcess watch;
    startWatch(watch, watchArgs(sim, broker, {"--interval", "100"}));
    QVERIFY(peer.waitForLines(kPrefix, 5, 20000));

    QVERIFY2(broker.rotatePassword(kUser, QStringLiteral("rotated-77"), &error), qPrintable(error));
    QTest::qWait(1000);
    QString out = QString::fromUtf8(watch.readAllStandardOutput());
    const int rowsAtRotation = int(csvRows(out).size());
    QTest::qWait(12000);
    out += QString::fromUtf8(watch.readAllStandardOutput());
    // Reading and the rows go on while the broker refuses the login.
    QVERIFY2(csvRows(out).size() >= rowsAtRotation + 80,
             qPrintable(QString::number(csvRows(out).size())));
    QCOMPARE(watch.state(), QProcess::Running);
    const int before = peer.linesStartingWith(kPrefix).size();
    QVERIFY2(broker.rotatePassword(kUser, kPassword, &error), qPrintable(error));
    QVERIFY(peer.waitForLines(kPrefix, before + 100, 40000));

    QString err;
    QVERIFY(endWatch(watch, out, err));
    QVERIFY2(watch.exitCode() == kOk, qPrintable(err));
    // Told once, not at every attempt of the back-off.
    QVERIFY2(err.count(QStringLiteral("not authorised")) == 1, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("reconnected to")), qPrintable(err));
    QVERIFY(!err.contains(QStringLiteral("rotated-77")) && !err.contains(kPassword));
    const QStringList csv = csvRows(out);
    QVERIFY(peer.waitForLines(kPrefix, csv.size(), 20000));
    QTest::qWait(500);
    QStringList rowKeys, messageKeys;
    for (const QString& row : csv)
        rowKeys << QStringLiteral("%1 1").arg(row.section(QLatin1Char(','), 0, 0));
    for (const Message& m : withoutRepeats(peer.lines()))
        messageKeys << messageKey(m);
    QCOMPARE(messageKeys, rowKeys);
}

// QoS 0 and a broker that hangs until the connection's keep-alive gives up:
// what was written meanwhile is not counted as published but as "may be
// lost", on PREFIX/dropped too, and the run's status says so. What arrived is
// what was published, at most with some of the "may be lost" ones.
void TestCliMqtt::qos0LossesCounted() {
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    MosquittoSubscriber peer;
    QVERIFY(peer.start(broker, kUser, {kPrefix + QStringLiteral("/+/state")},
                       QStringLiteral("peer-qos0")));
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, dir_.path()));
    QProcess watch;
    startWatch(watch, watchArgs(sim, broker, {"--interval", "50", "--qos", "0"}));
    QVERIFY(peer.waitForLines(kPrefix, 10, 20000));
    // Noticed after some 36 s: sixteen unconfirmed marks fill the window,
    // the keep-alive pings after 10 s of quiet and gives up 10 s later.
    broker.freeze();
    QTest::qWait(50000);
    broker.thaw();
    const int before = peer.linesStartingWith(kPrefix).size();
    QVERIFY(peer.waitForLines(kPrefix, before + 40, 40000));

    QString out, err;
    QVERIFY(endWatch(watch, out, err));
    QVERIFY2(watch.exitCode() == kBroker, qPrintable(err));
    static const QRegularExpression lost(QStringLiteral(", (\\d+) may be lost"));
    const auto m = lost.match(err);
    QVERIFY2(m.hasMatch(), qPrintable(err));
    const int mayBeLost = m.captured(1).toInt();
    int published = 0, dropped = 0;
    QVERIFY(summary(err, published, dropped));
    QVERIFY2(mayBeLost > 0, qPrintable(err));
    QTest::qWait(1000);
    const int rows = int(csvRows(out).size());
    const int arrived = int(withoutRepeats(peer.lines()).size());
    QCOMPARE(published + mayBeLost + dropped, rows);
    QVERIFY2(arrived >= published && arrived <= published + mayBeLost,
             qPrintable(QStringLiteral("%1 arrived: %2").arg(arrived).arg(err)));
    QCOMPARE(RetainedValue(broker, kUser, kPrefix + QStringLiteral("/dropped")),
             QString::number(mayBeLost + dropped));
}

void TestCliMqtt::brokerFileRefusedBeforeReading_data() {
    QTest::addColumn<QString>("file"); // notes, fifo, missing
    QTest::addColumn<QString>("option");
    QTest::newRow("CA: a text, not a certificate") << "notes"
                                                   << "--ca-file";
    QTest::newRow("CA: a FIFO") << "fifo"
                                << "--ca-file";
    QTest::newRow("CA: missing") << "missing"
                                 << "--ca-file";
    QTest::newRow("password file: a FIFO") << "fifo"
                                           << "--password-file";
}

// A file of the broker settings that is not what it should be is a settings
// error: exit status 2 at once, before a request goes out or a row is written.
void TestCliMqtt::brokerFileRefusedBeforeReading() {
    QFETCH(QString, file);
    QFETCH(QString, option);
    MosquittoBroker broker;
    QVERIFY(startBroker(broker, true));
    SimProgram sim;
    QVERIFY(sim.start({"--verbose"}, nullptr, dir_.path()));
    const QString path = dir_.filePath(file);
    QFile::remove(path);
    if (file == QLatin1String("notes")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("the broker's authority is on the wiki\n");
    } else if (file == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QStringList args{"--port",  sim.port(), "watch",   "--mqtt", broker.url(),
                     "--topic", kPrefix,    "--count", "3"};
    if (option == QLatin1String("--ca-file"))
        args << "--username" << kUser << "--password-file" << passwordFile_ << option << path;
    else
        args << "--username" << kUser << option << path << "--ca-file" << broker.caFile();
    const CliResult r = programs_->cli(args, 30000);
    QCOMPARE(r.exitCode, kUsage);
    QVERIFY2(r.ms < 10000, qPrintable(QString::number(r.ms)));
    QVERIFY2(r.err.contains(option) && r.err.contains(path), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QVERIFY2(!sim.stderrText().contains(QStringLiteral("rx")), qPrintable(sim.stderrText()));
}

void TestCliMqtt::neverReached_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("nobody at the port") << "closed";
    QTest::newRow("plain MQTT to the TLS port") << "mqtt-to-tls";
    QTest::newRow("TLS to the plain port") << "tls-to-mqtt";
}

// A broker never reached is told while the run lasts and ends it with exit 9,
// though every row was read and written.
void TestCliMqtt::neverReached() {
    QFETCH(QString, how);
    MosquittoBroker broker;
    QVERIFY(startBroker(broker, how == QLatin1String("mqtt-to-tls")));
    QString url = broker.url();
    if (how == QLatin1String("mqtt-to-tls"))
        url.replace(QStringLiteral("mqtts://"), QStringLiteral("mqtt://"));
    else if (how == QLatin1String("tls-to-mqtt"))
        url.replace(QStringLiteral("mqtt://"), QStringLiteral("mqtts://"));
    else
        QVERIFY(broker.stop());
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, dir_.path()));
    const CliResult r = programs_->cli({"--port", sim.port(), "watch", "--mqtt", url, "--username",
                                        kUser, "--password-file", passwordFile_, "--topic", kPrefix,
                                        "--count", "2", "--interval", "50"},
                                       60000);
    QCOMPARE(r.exitCode, kBroker);
    QCOMPARE(csvRows(r.out).size(), 2);
    QVERIFY2(r.err.contains(QStringLiteral("not reached")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("was never reached")), qPrintable(r.err));
}

void TestCliMqtt::settingsWrittenOverMqtt_data() {
    QTest::addColumn<bool>("acceptWrites");
    QTest::newRow("--accept-writes") << true;
    QTest::newRow("without --accept-writes") << false;
}

// An offset asked for on PREFIX/1/set is written between two reads and read
// back, the result published; the station address is refused. Without
// --accept-writes nothing is listened to and the module keeps its settings.
// Either way the command line reads the module afterwards.
void TestCliMqtt::settingsWrittenOverMqtt() {
    QFETCH(bool, acceptWrites);
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    MosquittoSubscriber peer;
    QVERIFY(
        peer.start(broker, kUser,
                   {kPrefix + QStringLiteral("/1/state"), kPrefix + QStringLiteral("/1/result")}));
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, dir_.path()));
    QProcess watch;
    QStringList more{"--interval", "100"};
    if (acceptWrites)
        more << "--accept-writes";
    startWatch(watch, watchArgs(sim, broker, more));
    QVERIFY(peer.waitForLines(kPrefix + QStringLiteral("/1/state"), 3, 20000));
    const QString set = kPrefix + QStringLiteral("/1/set");
    QVERIFY(PublishMessage(broker, kUser, set, R"({"offset":{"CH1":0.5}})"));
    QVERIFY(PublishMessage(broker, kUser, set, R"({"address":7})"));
    const QString result = kPrefix + QStringLiteral("/1/result");
    if (acceptWrites) {
        QVERIFY2(peer.waitForLines(result, 2, 20000), qPrintable(peer.lines().join('\n')));
        const QStringList results = peer.linesStartingWith(result);
        const Message written = parseLine(results.at(0));
        QCOMPARE(written.json.value("verdict").toString(), QStringLiteral("ok"));
        QCOMPARE(written.json.value("readBack").toObject().value("offset").toObject().value("CH1"),
                 QJsonValue(0.5));
        const Message refused = parseLine(results.at(1));
        QCOMPARE(refused.json.value("verdict").toString(), QStringLiteral("refused"));
        QVERIFY(refused.json.value("error").toString().contains(QLatin1String("address")));
    } else {
        QTest::qWait(3000);
        QVERIFY(peer.linesStartingWith(result).isEmpty());
    }
    QString out, err;
    QVERIFY(endWatch(watch, out, err));
    QVERIFY2(watch.exitCode() == kOk, qPrintable(err));
    const CliResult offset =
        programs_->cli({"--port", sim.port(), "--json", "read", "offset", "1"});
    QVERIFY2(offset.exitCode == kOk, qPrintable(offset.err));
    QCOMPARE(QJsonDocument::fromJson(offset.out.toUtf8())
                 .object()
                 .value("offset")
                 .toObject()
                 .value("CH1")
                 .toDouble(),
             acceptWrites ? 0.5 : 0.0);
    const CliResult address = programs_->cli({"--port", sim.port(), "read", "address"});
    QCOMPARE(address.out.trimmed(), QStringLiteral("1"));
}

void TestCliMqtt::onChange_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("watchMore");
    QTest::addColumn<double>("deadband");
    QTest::addColumn<int>("fewest"); // state messages
    QTest::addColumn<int>("most");
    const QStringList held{"--temp", "1=25.3", "--temp", "2=26.1",  "--temp", "3=21.9",
                           "--temp", "4=65.5", "--temp", "5=180.2", "--temp", "6=-18.3"};
    QTest::newRow("held: the first sample only")
        << held << QStringList{"--count", "30", "--on-change", "0.5"} << 0.5 << 1 << 1;
    QTest::newRow("held, a heartbeat a second")
        << held << QStringList{"--count", "36", "--on-change", "0.5", "--heartbeat", "1"} << 0.5
        << 3 << 5;
    QTest::newRow("moving in hundredths")
        << QStringList{} << QStringList{"--count", "60", "--on-change", "0.05", "--hundredths"}
        << 0.05 << 2 << 59;
}

// With --on-change a sample goes out only when a channel moved by the
// deadband since the last one that went out, or the heartbeat is due. Checked
// against the rows of the same run: every row not published is within the
// deadband of the last published one, every published one equals its row.
void TestCliMqtt::onChange() {
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, watchMore);
    QFETCH(double, deadband);
    QFETCH(int, fewest);
    QFETCH(int, most);
    MosquittoBroker broker;
    QVERIFY(startBroker(broker));
    MosquittoSubscriber peer;
    QVERIFY(peer.start(broker, kUser, {kPrefix + QStringLiteral("/1/state")}));
    SimProgram sim;
    QVERIFY(sim.start(simArgs, nullptr, dir_.path()));
    const CliResult r =
        programs_->cli(watchArgs(sim, broker, QStringList{"--interval", "100"} + watchMore));
    QVERIFY2(r.exitCode == kOk, qPrintable(r.err));
    QVERIFY(peer.waitForLines(kPrefix, fewest, 20000));
    QTest::qWait(1000);
    QMap<QString, QJsonObject> published;
    for (const Message& m : withoutRepeats(peer.lines()))
        published.insert(m.json.value("time").toString(), m.json.value("temp").toObject());
    QVERIFY2(published.size() >= fewest && published.size() <= most,
             qPrintable(QString::number(published.size())));
    const QStringList csv = csvRows(r.out);
    QVERIFY(published.contains(csv.first().section(QLatin1Char(','), 0, 0)));
    QVector<double> last;
    for (const QString& row : csv) {
        const QStringList cells = row.split(QLatin1Char(','));
        QVector<double> values;
        for (int ch = 1; ch <= 6; ++ch)
            values << cells.at(ch).toDouble();
        const auto it = published.constFind(cells.at(0));
        if (it == published.constEnd()) {
            for (int ch = 0; ch < 6; ++ch)
                QVERIFY2(std::abs(values[ch] - last[ch]) < deadband - 1e-9, qPrintable(row));
            continue;
        }
        for (int ch = 0; ch < 6; ++ch)
            QCOMPARE(it->value(QStringLiteral("CH%1").arg(ch + 1)).toDouble(), values[ch]);
        last = values;
    }
}

void TestCliMqtt::clientCertificate_data() {
    QTest::addColumn<QString>("certificate"); // none, signed, self-signed
    QTest::addColumn<int>("exitCode");
    QTest::newRow("signed by the broker's authority") << "signed" << kOk;
    QTest::newRow("none") << "none" << kBroker;
    QTest::newRow("signed by nobody the broker trusts") << "self-signed" << kBroker;
}

// A broker that asks for a client certificate: with one its authority signed
// the samples arrive; without, or with one it does not trust, its refusal at
// the first connection ends the run before it reads, exit 9.
void TestCliMqtt::clientCertificate() {
    QFETCH(QString, certificate);
    QFETCH(int, exitCode);
    MosquittoBroker broker;
    MosquittoBroker::Options options;
    options.users.insert(kUser, kPassword);
    options.tls = true;
    options.requireClientCertificate = true;
    QString error;
    QVERIFY2(broker.start(options, &error), qPrintable(error));
    QStringList more{"--count", "3", "--interval", "50", "--ca-file", broker.caFile()};
    if (certificate != QLatin1String("none")) {
        QVERIFY2(broker.makeClientCertificate(QStringLiteral("watch"),
                                              certificate == QLatin1String("self-signed"), &error),
                 qPrintable(error));
        more << "--cert" << broker.filePath(QStringLiteral("watch.pem")) << "--key"
             << broker.filePath(QStringLiteral("watch.key"));
    }
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, dir_.path()));
    const CliResult r = programs_->cli(watchArgs(sim, broker, more), 60000);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    if (exitCode == kOk) {
        QCOMPARE(csvRows(r.out).size(), 3);
        QVERIFY2(r.err.contains(QStringLiteral("3 published")), qPrintable(r.err));
    } else {
        QVERIFY(r.out.isEmpty()); // before the first read
        QVERIFY2(r.err.contains(QStringLiteral("refused the TLS handshake")), qPrintable(r.err));
    }
}

QTEST_GUILESS_MAIN(TestCliMqtt)
#include "tst_climqtt.moc"
