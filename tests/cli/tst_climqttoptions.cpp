// watch --mqtt's options as the command line takes them, and the state
// message a sample becomes.

#include "CliOptions.h"
#include "WatchSample.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <limits>

namespace {
constexpr int kBroken = std::numeric_limits<int>::min();
}

class TestCliMqttOptions : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void topicPortName_data();
    void topicPortName();
    void stateMessage_data();
    void stateMessage();
};

void TestCliMqttOptions::accepted_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<int>("qos");
    QTest::addColumn<int>("queue");
    QTest::newRow("defaults") << QStringList{"--mqtt", "mqtt://127.0.0.1"}
                              << "mqtt://127.0.0.1:1883"
                              << "tqm6c250/ttyUSB0" << 1 << 10000;
    QTest::newRow("TLS default port")
        << QStringList{"--mqtt=mqtts://broker.plant"} << "mqtts://broker.plant:8883"
        << "tqm6c250/ttyUSB0" << 1 << 10000;
    QTest::newRow("all given") << QStringList{"--mqtt",  "mqtt://mqtt.example:1884",
                                              "--topic", "plant/line1/",
                                              "--qos",   "0",
                                              "--queue", "100"}
                               << "mqtt://mqtt.example:1884"
                               << "plant/line1" << 0 << 100;
    QTest::newRow("IPv6") << QStringList{"--mqtt", "mqtt://[::1]:1999"} << "mqtt://[::1]:1999"
                          << "tqm6c250/ttyUSB0" << 1 << 10000;
}

void TestCliMqttOptions::accepted() {
    QFETCH(QStringList, args);
    QFETCH(QString, broker);
    QFETCH(QString, topic);
    QFETCH(int, qos);
    QFETCH(int, queue);
    CliOptions o;
    QString error;
    QVERIFY2(ParseCliOptions(QStringList{"--port", "/dev/ttyUSB0", "watch"} + args, o, error),
             qPrintable(error));
    QCOMPARE(o.command, QStringLiteral("watch"));
    QVERIFY(o.arguments.isEmpty());
    QVERIFY(o.mqtt.enabled);
    QCOMPARE(o.mqtt.brokerText(), broker);
    QCOMPARE(TopicPrefix(o.mqtt, o.port), topic);
    QCOMPARE(o.mqtt.qos, qos);
    QCOMPARE(o.mqtt.queueLimit, queue);
    QVERIFY(CheckMqttOptions(o.mqtt, o.commandOptions, error));
}

void TestCliMqttOptions::refused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named"); // the option the message names
    QTest::newRow("other scheme") << QStringList{"--mqtt", "http://127.0.0.1"} << "--mqtt";
    QTest::newRow("no host") << QStringList{"--mqtt", "mqtt://"} << "--mqtt";
    QTest::newRow("password in the URL")
        << QStringList{"--mqtt", "mqtt://user:secret@127.0.0.1"} << "--password-file";
    QTest::newRow("path") << QStringList{"--mqtt", "mqtt://127.0.0.1/x"} << "--mqtt";
    QTest::newRow("qos 2") << QStringList{"--mqtt", "mqtt://h", "--qos", "2"} << "--qos";
    QTest::newRow("queue 0") << QStringList{"--mqtt", "mqtt://h", "--queue", "0"} << "--queue";
    QTest::newRow("queue beyond a million")
        << QStringList{"--mqtt", "mqtt://h", "--queue", "1000001"} << "--queue";
    QTest::newRow("wildcard topic")
        << QStringList{"--mqtt", "mqtt://h", "--topic", "a/+/b"} << "--topic";
    QTest::newRow("topic of slashes")
        << QStringList{"--mqtt", "mqtt://h", "--topic", "//"} << "--topic";
    QTest::newRow("topic without broker") << QStringList{"--topic", "a/b"} << "--topic";
    QTest::newRow("quiet without broker") << QStringList{"--quiet"} << "--quiet";
    QTest::newRow("password without user")
        << QStringList{"--mqtt", "mqtt://h", "--password-file", "f"} << "--username";
    QTest::newRow("CA for plain MQTT")
        << QStringList{"--mqtt", "mqtt://h", "--ca-file", "ca.pem"} << "mqtts://";
    QTest::newRow("flag with a value")
        << QStringList{"--mqtt", "mqtt://h", "--quiet=yes"} << "--quiet";
    QTest::newRow("certificate without its key")
        << QStringList{"--mqtt", "mqtts://h", "--cert", "c.pem"} << "--key";
    QTest::newRow("key without a certificate")
        << QStringList{"--mqtt", "mqtts://h", "--key", "c.key"} << "--cert";
    QTest::newRow("client certificate for plain MQTT")
        << QStringList{"--mqtt", "mqtt://h", "--cert", "c.pem", "--key", "c.key"} << "mqtts://";
    QTest::newRow("heartbeat without on-change")
        << QStringList{"--mqtt", "mqtt://h", "--heartbeat", "60"} << "--on-change";
    QTest::newRow("on-change 0") << QStringList{"--mqtt", "mqtt://h", "--on-change", "0"}
                                 << "--on-change";
    QTest::newRow("on-change nan")
        << QStringList{"--mqtt", "mqtt://h", "--on-change", "nan"} << "--on-change";
    QTest::newRow("heartbeat 0") << QStringList{"--mqtt", "mqtt://h",    "--on-change",
                                                "0.5",    "--heartbeat", "0"}
                                 << "--heartbeat";
    QTest::newRow("offline-after 0")
        << QStringList{"--mqtt", "mqtt://h", "--offline-after", "0"} << "--offline-after";
    QTest::newRow("discovery prefix without discovery")
        << QStringList{"--mqtt", "mqtt://h", "--discovery-prefix", "ha"} << "--ha-discovery";
    QTest::newRow("discovery prefix with a wildcard")
        << QStringList{"--mqtt", "mqtt://h", "--ha-discovery", "--discovery-prefix", "ha/#"}
        << "--discovery-prefix";
    QTest::newRow("remove and publish at once")
        << QStringList{"--mqtt", "mqtt://h", "--ha-discovery", "--ha-remove"} << "--ha-remove";
    QTest::newRow("writes without broker") << QStringList{"--accept-writes"} << "--accept-writes";
}

void TestCliMqttOptions::refused() {
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    CliOptions o;
    QString error;
    const bool parsed =
        ParseCliOptions(QStringList{"--port", "/dev/ttyUSB0", "watch"} + args, o, error);
    const bool checked = parsed && CheckMqttOptions(o.mqtt, o.commandOptions, error);
    QVERIFY(!checked);
    QVERIFY2(error.contains(named), qPrintable(error));
    QVERIFY(!error.contains(QLatin1String("secret")));
}

void TestCliMqttOptions::topicPortName_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("level");
    QTest::newRow("COM number") << "COM17"
                                << "COM17";
    QTest::newRow("device") << "/dev/ttyUSB0"
                            << "ttyUSB0";
    QTest::newRow("pty") << "/dev/pts/3"
                         << "pts_3";
    QTest::newRow("by-id") << "/dev/serial/by-id/usb-FTDI_A+B#1"
                           << "serial_by-id_usb-FTDI_A_B_1";
}

void TestCliMqttOptions::topicPortName() {
    QFETCH(QString, port);
    QFETCH(QString, level);
    QCOMPARE(TopicPortName(port), level);
}

void TestCliMqttOptions::stateMessage_data() {
    QTest::addColumn<bool>("hundredths");
    QTest::addColumn<QVector<int>>("raw"); // kBroken: a broken sensor
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("tenths, CH2 broken")
        << false << QVector<int>{253, kBroken, 0, -181, 1500, 9} << "ok"
        << QByteArray(
               R"({"resolution":0.1,"station":3,"status":"ok","temp":{"CH1":25.3,"CH2":null,)"
               R"("CH3":0,"CH4":-18.1,"CH5":150,"CH6":0.9},"time":"2026-12-31T08:00:00.250Z"})");
    QTest::newRow("hundredths") << true << QVector<int>{2534, 2500, -1805, 1, kBroken, kBroken}
                                << "ok"
                                << QByteArray(R"({"resolution":0.01,"station":3,"status":"ok",)"
                                              R"("temp":{"CH1":25.34,"CH2":25,"CH3":-18.05,)"
                                              R"("CH4":0.01,"CH5":null,"CH6":null},)"
                                              R"("time":"2026-12-31T08:00:00.250Z"})");
    QTest::newRow("no reply") << false << QVector<int>{} << "no-reply"
                              << QByteArray(R"({"error":"no reply within 500 ms",)"
                                            R"("resolution":0.1,"station":3,"status":"no-reply",)"
                                            R"("time":"2026-12-31T08:00:00.250Z"})");
}

void TestCliMqttOptions::stateMessage() {
    QFETCH(bool, hundredths);
    QFETCH(QVector<int>, raw);
    QFETCH(QString, status);
    QFETCH(QByteArray, expected);
    WatchSample s;
    s.time = QStringLiteral("2026-12-31T08:00:00.250Z");
    s.station = 3;
    s.hundredths = hundredths;
    s.ok = status == QLatin1String("ok");
    s.status = status;
    if (!s.ok)
        s.error = QStringLiteral("no reply within 500 ms");
    for (int r : raw)
        s.temperatures.push_back({hundredths, r == kBroken ? 0 : r, r == kBroken});
    QCOMPARE(StateMessage(s), expected);
}

QTEST_GUILESS_MAIN(TestCliMqttOptions)
#include "tst_climqttoptions.moc"
