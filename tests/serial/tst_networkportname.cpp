// The one parser of network line URLs that every program uses: the forms it
// takes, what it refuses, and the names derived from a line (its URL as lists
// show it, its lock).

#include "NetworkPortName.h"

#include <QtTest>

// Each slot that has a _data partner runs once per row of it; the rows hold the input text and
// what the parser must make of it.
class TestNetworkPortName : public QObject {
    Q_OBJECT
private slots:
    void takes_data();
    void takes();
    void refuses_data();
    void refuses();
    void oneLockPerHostAndPort();
    void meantAsNetworkPort_data();
    void meantAsNetworkPort();
};

void TestNetworkPortName::takes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rtu");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("url");
    QTest::newRow("rtu over tcp, IPv4")
        << "rtu+tcp://10.0.0.5:4001" << true << "10.0.0.5" << 4001 << "rtu+tcp://10.0.0.5:4001";
    // Plain tcp may leave the port out and gets 502. The URL built from the result writes that
    // port out, so it differs from the text typed in.
    QTest::newRow("modbus tcp, default port")
        << "tcp://10.0.0.6" << false << "10.0.0.6" << 502 << "tcp://10.0.0.6:502";
    QTest::newRow("host name") << "tcp://gateway-2.plant.example:1502" << false
                               << "gateway-2.plant.example" << 1502
                               << "tcp://gateway-2.plant.example:1502";
    // The brackets only part the address from the port: the host is stored without them and url()
    // puts them back.
    QTest::newRow("IPv6 in brackets")
        << "rtu+tcp://[::1]:4001" << true << "::1" << 4001 << "rtu+tcp://[::1]:4001";
    QTest::newRow("IPv6, default port")
        << "tcp://[fd00::6]" << false << "fd00::6" << 502 << "tcp://[fd00::6]:502";
    // The result is a normal form: the scheme becomes lower case and a lone slash at the end is
    // dropped.
    QTest::newRow("scheme in capitals, a slash behind")
        << "TCP://10.0.0.6:502/" << false << "10.0.0.6" << 502 << "tcp://10.0.0.6:502";
    QTest::newRow("highest port") << "tcp://h:65535" << false << "h" << 65535 << "tcp://h:65535";
}

void TestNetworkPortName::takes() {
    QFETCH(QString, text);
    QFETCH(bool, rtu);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, url);
    QString error;
    const std::optional<NetworkPortName> name = NetworkPortName::parse(text, &error);
    // The parser's own message is printed if a row that should pass is refused.
    QVERIFY2(name, qPrintable(error));
    QCOMPARE(name->kind == NetworkPortName::Kind::RtuOverTcp, rtu);
    QCOMPARE(name->host, host);
    QCOMPARE(int(name->port), port);
    QCOMPARE(name->url(), url);
    // What lists show parses to the same line.
    QCOMPARE(NetworkPortName::parse(name->url())->url(), url);
}

// The second column is a piece of the expected message, not all of it, so the wording around it
// may change without breaking a row.
void TestNetworkPortName::refuses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("other scheme") << "udp://10.0.0.5:4001"
                                  << "rtu+tcp://HOST:PORT";
    // Only plain tcp has a default port; here a missing one is an error.
    QTest::newRow("rtu over tcp without a port") << "rtu+tcp://10.0.0.5"
                                                 << "needs the server's port";
    QTest::newRow("port 0") << "tcp://10.0.0.5:0"
                            << "1-65535";
    QTest::newRow("port too high") << "tcp://10.0.0.5:65536"
                                   << "1-65535";
    QTest::newRow("port not a number") << "tcp://10.0.0.5:50x"
                                       << "1-65535";
    // An ordinary number conversion would read +502 as 502, so the parser has to turn the sign
    // down itself.
    QTest::newRow("signed port") << "tcp://10.0.0.5:+502"
                                 << "1-65535";
    // A colon announces a port, so nothing behind it is an error and not a request for the default
    // 502.
    QTest::newRow("colon, no port") << "tcp://10.0.0.5:"
                                    << "without a port";
    // Without brackets the last colon is ambiguous: fd00::6 could also be read as a host with port
    // 6.
    QTest::newRow("IPv6 without brackets") << "tcp://fd00::6"
                                           << "in brackets";
    QTest::newRow("brackets not closed") << "tcp://[fd00::6:502"
                                         << "in brackets";
    QTest::newRow("no IPv6 in brackets") << "tcp://[gateway]:502"
                                         << "no IPv6 address";
    QTest::newRow("no host") << "tcp://:502"
                             << "no host";
    QTest::newRow("space in the host") << "tcp://gate way:502"
                                       << "no host name";
    // Only a bare slash may follow the port. Anything more is refused with the message about the
    // port range.
    QTest::newRow("a path behind") << "tcp://10.0.0.5:502/x"
                                   << "1-65535";
    QTest::newRow("user part") << "tcp://admin@10.0.0.5:502"
                               << "no host name";
}

void TestNetworkPortName::refuses() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QString error;
    // A refusal is an empty optional, with the reason left in the string passed in.
    QVERIFY(!NetworkPortName::parse(text, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestNetworkPortName::oneLockPerHostAndPort() {
    // Both kinds reach the same gateway connection; a name in capitals is the same host.
    QCOMPARE(NetworkPortName::parse("rtu+tcp://Gateway.plant:502")->lockName(),
             NetworkPortName::parse("tcp://gateway.plant")->lockName());
    // The port belongs to the lock name, so two ports of one gateway can be used side by side.
    QVERIFY(NetworkPortName::parse("tcp://gateway.plant:502")->lockName() !=
            NetworkPortName::parse("tcp://gateway.plant:503")->lockName());
    // The lock name must work as a file name: a slash would turn it into a path, and the brackets
    // and colons of an IPv6 address are kept out as well.
    const QString v6 = NetworkPortName::parse("tcp://[fd00::6]")->lockName();
    QVERIFY2(!v6.contains('/') && !v6.contains('[') && !v6.contains(':'), qPrintable(v6));
}

// The question is only whether a text is meant as a network line, not whether it is a valid one,
// so an unknown scheme counts too. In these rows the texts with a colon are network ports and
// those without are not.
void TestNetworkPortName::meantAsNetworkPort_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("network");
    QTest::newRow("URL") << "tcp://x" << true;
    QTest::newRow("unknown scheme") << "serial://ttyUSB0" << true;
    QTest::newRow("host:port, scheme forgotten") << "10.0.0.5:4001" << true;
    QTest::newRow("COM number") << "COM17" << false;
    QTest::newRow("device path") << "/dev/ttyUSB0" << false;
    QTest::newRow("relative path") << "ttyUSB0" << false;
}

void TestNetworkPortName::meantAsNetworkPort() {
    QFETCH(QString, text);
    QFETCH(bool, network);
    QCOMPARE(LooksLikeNetworkPort(text), network);
}

QTEST_GUILESS_MAIN(TestNetworkPortName)
#include "tst_networkportname.moc"
