// The pieces of watch --mqtt that decide what is published and what is
// refused: discovery identities, availability, publishing on change,
// settings asked for over MQTT, the reconnect back-off and its log, and the
// files the broker settings name.

#include "ChangeFilter.h"
#include "FakeRegisterMaster.h"
#include "HomeAssistantDiscovery.h"
#include "ModuleClient.h"
#include "MqttFiles.h"
#include "MqttSettingsWrite.h"
#include "ReconnectBackoff.h"
#include "StationAvailability.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// The module's registers (its register map): offsets from 0x02F8, input types from 0x00DC.
constexpr uint16_t kOffsetCh1 = 0x02F8, kOffsetCh3 = 0x02FA;
constexpr uint16_t kInputTypeCh2 = 0x00DD;
constexpr uint16_t kCodeK = 0x10, kCodePt100 = 0x00;

using Writes = QList<QPair<int, int>>; // register, value

// Home Assistant's rule for a node id and an object id.
const QRegularExpression kHomeAssistantId(QStringLiteral("^[a-zA-Z0-9_-]+$"));

WatchSample sampleOf(int station, const QVector<int>& tenths, const QString& status = "ok") {
    WatchSample s;
    s.station = station;
    s.ok = status == QLatin1String("ok");
    s.status = status;
    for (int t : tenths)
        s.temperatures.push_back({false, t, t == INT_MIN});
    return s;
}

bool writeText(const QString& path, const QByteArray& text, QFile::Permissions permissions) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return false;
    f.close();
    return QFile::setPermissions(path, permissions);
}

bool openssl(const QStringList& args, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

} // namespace

class TestCliMqttParts : public QObject {
    Q_OBJECT
private slots:
    void nodeIds_data();
    void nodeIds();
    void discoveryConfigs();
    void availability_data();
    void availability();
    void onChange_data();
    void onChange();
    void setRequests_data();
    void setRequests();
    void setRequestWrittenAndReadBack();
    void setRequestNotKept();
    void backoffDoublesToTenSeconds();
    void outageToldOnceAMinute();
    void brokerFiles_data();
    void brokerFiles();
    void passwordFileReadableByOthers();
};

void TestCliMqttParts::nodeIds_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("moduleId"); // -1: none read
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("node");
    QTest::newRow("ID read") << "plant/lineA" << 1 << 4660 << "COM152"
                             << "tqm6c250_plant_lineA_1_4660";
    QTest::newRow("no ID: the port name") << "plant/lineA" << 3 << -1 << "ttyUSB0"
                                          << "tqm6c250_plant_lineA_3_port_ttyUSB0";
    QTest::newRow("dotted by-path port")
        << "tqm6c250/serial_by-path_pci-0000:00:14.0-usb-0:2:1.0-port0" << 2 << -1
        << "serial_by-path_pci-0000:00:14.0-usb-0:2:1.0-port0"
        << "tqm6c250_tqm6c250_serial_by-path_pci-0000_00_14_0-usb-0_2_1_0-port0_2_port_serial_by-"
           "path_pci-0000_00_14_0-usb-0_2_1_0-port0";
    QTest::newRow("spaces and non-ASCII") << "Halle 3/Linie ü" << 7 << 1 << "COM1"
                                          << "tqm6c250_Halle_3_Linie___7_1";
}

void TestCliMqttParts::nodeIds() {
    QFETCH(QString, prefix);
    QFETCH(int, station);
    QFETCH(int, moduleId);
    QFETCH(QString, port);
    QFETCH(QString, node);
    const StationIdentity who{
        prefix, station, moduleId < 0 ? std::nullopt : std::optional<uint16_t>(uint16_t(moduleId)),
        port};
    QCOMPARE(DiscoveryNodeId(who), node);
    QVERIFY(kHomeAssistantId.match(DiscoveryNodeId(who)).hasMatch());
}

// The two prefixes of the one port are two devices with their own entities;
// each config names its device fully and carries the origin.
void TestCliMqttParts::discoveryConfigs() {
    const StationIdentity lineA{QStringLiteral("plant/lineA"), 1, uint16_t(4660),
                                QStringLiteral("COM152")};
    StationIdentity lineB = lineA;
    lineB.prefix = QStringLiteral("plant/lineB");
    QSet<QString> topics, uniqueIds;
    for (const StationIdentity& who : {lineA, lineB}) {
        const auto configs = HomeAssistantConfigs(QStringLiteral("ha"), who, false);
        QCOMPARE(configs.size(), 6);
        for (const RetainedMessage& m : configs) {
            topics << m.topic;
            const QJsonObject c = QJsonDocument::fromJson(m.payload).object();
            uniqueIds << c.value("unique_id").toString();
            QVERIFY(m.topic.startsWith(QLatin1String("ha/sensor/")));
            QVERIFY(!c.contains("object_id"));
            QVERIFY(c.value("default_entity_id").toString().startsWith(QLatin1String("sensor.")));
            QCOMPARE(c.value("state_topic").toString(), who.prefix + QStringLiteral("/1/state"));
            const QJsonObject device = c.value("device").toObject();
            QCOMPARE(device.value("serial_number").toString(), QStringLiteral("4660"));
            QCOMPARE(device.value("model").toString(), QStringLiteral("TQM6C250"));
            QVERIFY(!device.value("manufacturer").toString().isEmpty());
            QCOMPARE(c.value("origin").toObject().value("name").toString(),
                     QStringLiteral("tqm6c250-cli"));
            QVERIFY(!c.value("origin").toObject().value("sw_version").toString().isEmpty());
        }
        QCOMPARE(HomeAssistantConfigTopics(QStringLiteral("ha"), who).size(), 6);
    }
    QCOMPARE(topics.size(), 12);
    QCOMPARE(uniqueIds.size(), 12);
}

void TestCliMqttParts::availability_data() {
    QTest::addColumn<int>("offlineAfter");
    QTest::addColumn<QString>("reads");     // o: a good read, x: a failed one
    QTest::addColumn<QString>("published"); // per read: + online, - offline, . nothing
    QTest::newRow("one lost reply does not flap") << 3 << "oxoxxo"
                                                  << "+.....";
    QTest::newRow("offline at the third in a row") << 3 << "oxxxxo"
                                                   << "+..-.+";
    QTest::newRow("silent from the start") << 3 << "xxxo"
                                           << "..-+";
    QTest::newRow("offline-after 1") << 1 << "oxo"
                                     << "+-+";
}

void TestCliMqttParts::availability() {
    QFETCH(int, offlineAfter);
    QFETCH(QString, reads);
    QFETCH(QString, published);
    StationAvailability a(offlineAfter);
    QString got;
    for (QChar r : reads) {
        const std::optional<bool> change = a.update(r == QLatin1Char('o'));
        got += !change ? QLatin1Char('.') : *change ? QLatin1Char('+') : QLatin1Char('-');
    }
    QCOMPARE(got, published);
}

void TestCliMqttParts::onChange_data() {
    QTest::addColumn<QList<QVector<int>>>("samples"); // tenths; INT_MIN: broken
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("published"); // per sample: p published, . held back
    const QVector<int> held{253, 261, 219, 655, 1802, -183};
    QTest::newRow("held: the first only")
        << QList<QVector<int>>{held, held, held, held} << QStringList{} << "p...";
    QTest::newRow("a slow drift adds up to the deadband")
        << QList<QVector<int>>{held,
                               {254, 261, 219, 655, 1802, -183},
                               {255, 261, 219, 655, 1802, -183},
                               {256, 261, 219, 655, 1802, -183}}
        << QStringList{} << "p..p";
    QTest::newRow("a fall counts like a rise")
        << QList<QVector<int>>{held, {253, 261, 219, 655, 1802, -186}} << QStringList{} << "pp";
    QTest::newRow("a sensor broken and mended")
        << QList<QVector<int>>{held, {253, INT_MIN, 219, 655, 1802, -183}, held} << QStringList{}
        << "ppp";
    QTest::newRow("status changes") << QList<QVector<int>>{held, {}, {}, held}
                                    << QStringList{"ok", "no-reply", "no-reply", "ok"} << "pp.p";
}

// A deadband of 0.3 degrees and an hour's heartbeat: only what moved goes out.
void TestCliMqttParts::onChange() {
    QFETCH(QList<QVector<int>>, samples);
    QFETCH(QStringList, statuses);
    QFETCH(QString, published);
    ChangeFilter filter(0.3, 3600s);
    const auto t0 = ChangeFilter::Clock::now();
    QString got;
    for (int i = 0; i < samples.size(); ++i) {
        const WatchSample s = sampleOf(1, samples.at(i), statuses.value(i, QStringLiteral("ok")));
        got += filter.shouldPublish(s, t0 + i * 1s) ? QLatin1Char('p') : QLatin1Char('.');
    }
    QCOMPARE(got, published);
    // Another station has a history of its own, and the heartbeat sends a held value again.
    QVERIFY(filter.shouldPublish(sampleOf(2, samples.first()), t0));
    QVERIFY(!filter.shouldPublish(sampleOf(2, samples.first()), t0 + 3599s));
    QVERIFY(filter.shouldPublish(sampleOf(2, samples.first()), t0 + 3600s));
}

void TestCliMqttParts::setRequests_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("retained");
    QTest::addColumn<QString>("refusal"); // a part of it; empty: accepted
    QTest::addColumn<Writes>("writes");
    using W = Writes;
    QTest::newRow("offset CH1") << QByteArray(R"({"offset":{"CH1":0.5}})") << false << ""
                                << W{{kOffsetCh1, 5}};
    QTest::newRow("negative offset and an input type")
        << QByteArray(R"({"offset":{"CH3":-1.2},"input-type":{"CH2":"K"}})") << false << ""
        << W{{kInputTypeCh2, kCodeK}, {kOffsetCh3, uint16_t(-12)}};
    QTest::newRow("the station address")
        << QByteArray(R"({"address":5})") << false << "cuts the station off" << W{};
    QTest::newRow("the baud rate with an offset")
        << QByteArray(R"({"offset":{"CH1":0.5},"baud":19200})") << false << "baud" << W{};
    QTest::newRow("offset beyond the range")
        << QByteArray(R"({"offset":{"CH1":13}})") << false << "-12.8~12.7" << W{};
    QTest::newRow("offset as text")
        << QByteArray(R"({"offset":{"CH1":"0.5"}})") << false << "wants a number" << W{};
    QTest::newRow("unknown input type")
        << QByteArray(R"({"input-type":{"CH1":"PT99"}})") << false << "PT99" << W{};
    QTest::newRow("channel 7") << QByteArray(R"({"offset":{"CH7":0.5}})") << false << "CH7" << W{};
    QTest::newRow("not JSON") << QByteArray("offset=0.5") << false << "not a JSON object" << W{};
    QTest::newRow("an empty object") << QByteArray("{}") << false << "names no setting" << W{};
    QTest::newRow("retained") << QByteArray(R"({"offset":{"CH1":0.5}})") << true << "retained"
                              << W{};
    QTest::newRow("too long") << QByteArray(5000, ' ') + "{}" << false << "longer than" << W{};
}

void TestCliMqttParts::setRequests() {
    QFETCH(QByteArray, payload);
    QFETCH(bool, retained);
    QFETCH(QString, refusal);
    QFETCH(Writes, writes);
    const SetRequest r = ParseSetRequest(payload, retained);
    if (refusal.isEmpty())
        QVERIFY2(r.refusal.isEmpty(), qPrintable(r.refusal));
    else
        QVERIFY2(r.refusal.contains(refusal), qPrintable(r.refusal));
    Writes got;
    for (const SettingWrite& w : r.writes)
        got << QPair<int, int>{w.reg, w.value};
    QCOMPARE(got, writes);
}

// Written, read back, and the result says both, in read all --json's forms.
void TestCliMqttParts::setRequestWrittenAndReadBack() {
    FakeRegisterMaster master;
    master.registers.insert(kOffsetCh1, 0);
    master.registers.insert(kInputTypeCh2, kCodePt100);
    ModuleClient module(master);
    const SetRequest r =
        ParseSetRequest(R"({"offset":{"CH1":0.5},"input-type":{"CH2":"K"}})", false);
    const QJsonObject result =
        QJsonDocument::fromJson(ApplySetRequest(r, module, QStringLiteral("t"))).object();
    QCOMPARE(master.registers.value(kOffsetCh1), uint16_t(5));
    QCOMPARE(master.registers.value(kInputTypeCh2), kCodeK);
    QCOMPARE(result.value("verdict").toString(), QStringLiteral("ok"));
    QVERIFY(!result.contains("error"));
    const QJsonObject expected =
        QJsonDocument::fromJson(R"({"offset":{"CH1":0.5},"input-type":{"CH2":"K"}})").object();
    QCOMPARE(result.value("written").toObject(), expected);
    QCOMPARE(result.value("readBack").toObject(), expected);
    QCOMPARE(result.value("request").toObject(), expected);

    // A refused request writes nothing and says why.
    master.sent.clear();
    const QJsonObject refused =
        QJsonDocument::fromJson(
            ApplySetRequest(ParseSetRequest(R"({"address":9})", false), module, "t"))
            .object();
    QVERIFY(master.sent.isEmpty());
    QCOMPARE(refused.value("verdict").toString(), QStringLiteral("refused"));
    QVERIFY(refused.value("error").toString().contains(QLatin1String("address")));
}

// A module that answers the write but keeps its old value: a mismatch, and
// the value it holds; a silent module: failed, with the request named.
void TestCliMqttParts::setRequestNotKept() {
    FakeRegisterMaster master;
    master.registers.insert(kOffsetCh1, uint16_t(-3));
    master.ignoredWrites << kOffsetCh1;
    ModuleClient module(master);
    const SetRequest r = ParseSetRequest(R"({"offset":{"CH1":0.5}})", false);
    QJsonObject result = QJsonDocument::fromJson(ApplySetRequest(r, module, "t")).object();
    QCOMPARE(result.value("verdict").toString(), QStringLiteral("mismatch"));
    QCOMPARE(result.value("readBack").toObject().value("offset").toObject().value("CH1"),
             QJsonValue(-0.3));
    master.silent = true;
    result = QJsonDocument::fromJson(ApplySetRequest(r, module, "t")).object();
    QCOMPARE(result.value("verdict").toString(), QStringLiteral("failed"));
    QVERIFY2(result.value("error").toString().contains(QLatin1String("no reply")),
             qPrintable(result.value("error").toString()));
}

void TestCliMqttParts::backoffDoublesToTenSeconds() {
    ReconnectBackoff b;
    QList<qint64> waits;
    for (int i = 0; i < 6; ++i)
        waits << b.next().count();
    QCOMPARE(waits, (QList<qint64>{1, 2, 4, 8, 10, 10}));
    b.reset();
    QCOMPARE(b.next().count(), qint64(1));
}

void TestCliMqttParts::outageToldOnceAMinute() {
    OutageLog log;
    const auto t0 = OutageLog::Clock::now();
    const std::string refused = "not authorised";
    QVERIFY(log.shouldTell(t0, refused));
    QVERIFY(!log.shouldTell(t0 + 10s, refused));
    QVERIFY(!log.shouldTell(t0 + 59s, refused));
    QVERIFY(log.shouldTell(t0 + 60s, refused));
    QCOMPARE(log.since(t0 + 60s).count(), qint64(60));
    QVERIFY(!log.shouldTell(t0 + 70s, refused));
    QVERIFY(log.shouldTell(t0 + 71s, "Connection refused")); // a new reason at once
    log.ended();
    QVERIFY(log.shouldTell(t0 + 72s, refused)); // a new outage
}

void TestCliMqttParts::brokerFiles_data() {
    QTest::addColumn<QString>("ca");   // a file of the fixture, or "fifo"
    QTest::addColumn<QString>("cert"); // empty: no client certificate
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::newRow("a CA and a client certificate") << "ca.pem"
                                                   << "client.pem"
                                                   << "client.key"
                                                   << "";
    QTest::newRow("CA: not a certificate") << "notes.txt"
                                           << ""
                                           << ""
                                           << "no PEM certificate";
    QTest::newRow("CA: a FIFO") << "fifo"
                                << ""
                                << ""
                                << "--ca-file";
    QTest::newRow("CA: missing") << "missing.pem"
                                 << ""
                                 << ""
                                 << "--ca-file";
    QTest::newRow("key: a FIFO") << "ca.pem"
                                 << "client.pem"
                                 << "fifo"
                                 << "--key";
    QTest::newRow("key of another certificate") << "ca.pem"
                                                << "client.pem"
                                                << "ca.key"
                                                << "is not the key of";
    QTest::newRow("encrypted key") << "ca.pem"
                                   << "client.pem"
                                   << "locked.key"
                                   << "not encrypted";
    QTest::newRow("a key as the certificate") << "ca.pem"
                                              << "client.key"
                                              << "client.key"
                                              << "no PEM certificate";
}

// The broker settings' files, checked before anything is read; a FIFO is
// refused at once instead of blocking the start.
void TestCliMqttParts::brokerFiles() {
    QFETCH(QString, ca);
    QFETCH(QString, cert);
    QFETCH(QString, key);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString d = dir.path();
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QVERIFY(openssl(QStringList{"req", "-x509"} + ec +
                        QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=ca"},
                    d));
    QVERIFY(openssl(
        QStringList{"req"} + ec +
            QStringList{"-keyout", "client.key", "-out", "client.csr", "-subj", "/CN=client"},
        d));
    QVERIFY(openssl({"x509", "-req", "-in", "client.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                     "-CAcreateserial", "-out", "client.pem"},
                    d));
    QVERIFY(openssl(
        {"pkey", "-in", "client.key", "-aes256", "-passout", "pass:x", "-out", "locked.key"}, d));
    QVERIFY(writeText(dir.filePath("notes.txt"), "not a certificate\n",
                      QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    QString error;
    bool ok = CheckCaFile(dir.filePath(ca), error);
    if (ok && !cert.isEmpty())
        ok = CheckClientCertificate(dir.filePath(cert), dir.filePath(key), error);
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(ok, refusal.isEmpty());
    if (!ok)
        QVERIFY2(error.contains(refusal), qPrintable(error));
}

void TestCliMqttParts::passwordFileReadableByOthers() {
    QTemporaryDir dir;
    const QString path = dir.filePath("password");
    QVERIFY(writeText(path, "Kx7-valve-93\nsecond line\n", QFile::ReadOwner | QFile::WriteOwner));
    std::string password;
    QStringList warnings;
    QString error;
    QVERIFY(ReadPasswordFile(path, false, password, warnings, error));
    QCOMPARE(password, std::string("Kx7-valve-93"));
    QVERIFY(warnings.isEmpty());
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QVERIFY(ReadPasswordFile(path, false, password, warnings, error));
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().contains(QLatin1String("chmod 600")));
    QVERIFY(!warnings.first().contains(QLatin1String("Kx7")));
    // Without a line end, and empty.
    QVERIFY(writeText(path, "abc", QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(ReadPasswordFile(path, false, password, warnings, error));
    QCOMPARE(password, std::string("abc"));
    QVERIFY(writeText(path, "\n", QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(!ReadPasswordFile(path, false, password, warnings, error));
    QVERIFY(ReadPasswordFile(path, true, password, warnings, error));
}

QTEST_GUILESS_MAIN(TestCliMqttParts)
#include "tst_climqttparts.moc"
