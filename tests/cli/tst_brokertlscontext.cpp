// mqtts:// with the authorities in memory (as Windows' root store gives them)
// in a TLS context of ours, against a real mosquitto broker: certificates made
// by openssl, mosquitto_sub and the broker's own confirmations as the judges.

#include "MosquittoBroker.h"
#include "MqttPublisher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// The subscription, the published message and the expected line are all built from this one
// constant, so they cannot drift apart.
const QString kTopic = QStringLiteral("test/tls/1/state");

} // namespace

// Each row of the data table gets a broker of its own, and a publisher that is handed its
// authorities as DER bytes in its settings instead of a file. The row then ends one of two ways:
// refused with a given text and never connected, or connected and one message confirmed.
class TestBrokerTlsContext : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each data row, while dir_ lives as long as the test object. Hence
    // the check for other.pem: the key pair is made for the first row and reused by the later
    // ones.
    void init();
    void authoritiesInMemory_data();
    void authoritiesInMemory();

private:
    bool openssl(const QStringList& args);
    // The DER form of a PEM certificate, by openssl.
    QByteArray der(const QString& pem);
    QByteArray authority(const QString& name, const MosquittoBroker& broker);

    QTemporaryDir dir_;
};

void TestBrokerTlsContext::init() {
    if (MosquittoBroker::program().isEmpty())
        QSKIP("mosquitto is not installed (Debian: mosquitto, mosquitto-clients)");
    QVERIFY(dir_.isValid());
    // An authority that signed nothing of the broker's.
    if (!QFile::exists(dir_.filePath(QStringLiteral("other.pem"))))
        QVERIFY(openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "other.key", "-out",
                         "other.pem", "-days", "2", "-subj", "/CN=another authority"}));
}

// Runs in dir_, so bare names such as other.key land there. A missing openssl also ends up in the
// failure branch, because waitForFinished() returns false for a process that never started.
bool TestBrokerTlsContext::openssl(const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(args.join(' ')), p.readAllStandardError().data());
        return false;
    }
    return true;
}

// The result goes into dir_ under the base name of the input, whatever folder that came from:
// other.pem gives other.der. A failed conversion or read gives an empty array, which the caller
// must check.
QByteArray TestBrokerTlsContext::der(const QString& pem) {
    const QString out = dir_.filePath(QFileInfo(pem).baseName() + QStringLiteral(".der"));
    if (!openssl({"x509", "-in", pem, "-outform", "DER", "-out", out}))
        return {};
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Any name except "broker" and "other" yields the junk record, so a misspelt name in the table
// would quietly become junk. The broker's authority can only be asked for once the broker has
// started.
QByteArray TestBrokerTlsContext::authority(const QString& name, const MosquittoBroker& broker) {
    if (name == QLatin1String("broker"))
        return der(broker.caFile());
    if (name == QLatin1String("other"))
        return der(dir_.filePath(QStringLiteral("other.pem")));
    return QByteArrayLiteral("\x30\x03\x02\x01\x05"); // DER, but no certificate
}

// An empty refusal selects the delivery checks. An empty notice checks nothing, since every string
// contains the empty one.
void TestBrokerTlsContext::authoritiesInMemory_data() {
    QTest::addColumn<QStringList>("authorities"); // broker, other, junk
    QTest::addColumn<QString>("serverNames");
    QTest::addColumn<QString>("clientCertificate"); // none, offered, asked-not-offered
    QTest::addColumn<QString>("refusal");           // empty: delivered
    QTest::addColumn<QString>("notice");

    const QString ours = QStringLiteral("IP:127.0.0.1,DNS:localhost");
    QTest::newRow("the broker's authority") << QStringList{"broker"} << ours << "none"
                                            << ""
                                            << "";
    // The junk stands between two good certificates, so the row passes only if reading goes on
    // past it to the broker's authority. One bad record of three gives the count 1 in the notice.
    QTest::newRow("among others and a record that is no certificate")
        << QStringList{"other", "junk", "broker"} << ours << "none"
        << ""
        << "1 of the system's trusted certificates are no X.509 certificates";
    QTest::newRow("another authority only") << QStringList{"other"} << ours << "none"
                                            << "not trusted"
                                            << "";
    QTest::newRow("an empty store") << QStringList{} << ours << "none"
                                    << "not trusted"
                                    << "";
    QTest::newRow("the certificate is for another host")
        << QStringList{"broker"} << "DNS:broker.example.net,IP:127.0.0.2"
        << "none"
        << "not trusted"
        << "";
    QTest::newRow("a client certificate the broker asks for")
        << QStringList{"broker"} << ours << "offered"
        << ""
        << "";
    QTest::newRow("the broker asks for a client certificate, none offered")
        << QStringList{"broker"} << ours << "asked-not-offered"
        << "refused the TLS handshake"
        << "";
}

void TestBrokerTlsContext::authoritiesInMemory() {
    QFETCH(QStringList, authorities);
    QFETCH(QString, serverNames);
    QFETCH(QString, clientCertificate);
    QFETCH(QString, refusal);
    QFETCH(QString, notice);

    MosquittoBroker broker;
    MosquittoBroker::Options options;
    options.tls = true;
    options.serverNames = serverNames;
    // Both "offered" and "asked-not-offered" make the broker demand a certificate; they differ
    // only in whether the publisher is given one below.
    options.requireClientCertificate = clientCertificate != QLatin1String("none");
    QString error;
    QVERIFY2(broker.start(options, &error), qPrintable(error));
    MqttPublisher::Settings s;
    s.host = "127.0.0.1";
    s.port = broker.port();
    s.tls = true;
    s.clientId = "tls-context-test";
    // Sets the list even when no authority follows, so the empty store row tests a list with
    // nothing in it and not an unset one.
    s.systemAuthorities.emplace();
    for (const QString& name : authorities) {
        s.systemAuthorities->push_back(authority(name, broker));
        QVERIFY(!s.systemAuthorities->back().isEmpty());
    }
    if (clientCertificate == QLatin1String("offered")) {
        QVERIFY2(broker.makeClientCertificate(QStringLiteral("watch"), false, &error),
                 qPrintable(error));
        s.certFile = broker.filePath(QStringLiteral("watch.pem")).toStdString();
        s.keyFile = broker.filePath(QStringLiteral("watch.key")).toStdString();
    }
    // The broker's own clients prove it serves; one is its reader here.
    MosquittoSubscriber peer;
    // The subscriber is given no client certificate, so it is left out when the broker demands
    // one. In that row the publisher's own count of confirmed messages is the proof of delivery.
    const bool readable = refusal.isEmpty() && !options.requireClientCertificate;
    if (readable)
        QVERIFY2(peer.start(broker, {}, {kTopic}, {}, &error), qPrintable(error));

    MqttPublisher publisher(s);
    std::string startError;
    QVERIFY2(publisher.start(startError), startError.c_str());
    publisher.waitForFirstAnswer(10s);
    QString notices;
    for (const std::string& line : publisher.takeNotices())
        notices += QString::fromStdString(line) + QLatin1Char('\n');
    // Checked before the two outcomes part, so a notice is required of refused and delivered rows
    // alike.
    QVERIFY2(notices.contains(notice), qPrintable(notices));
    if (!refusal.isEmpty()) {
        QVERIFY(publisher.refused());
        QVERIFY2(QString::fromStdString(publisher.refusal()).contains(refusal),
                 publisher.refusal().c_str());
        QVERIFY(!publisher.everConnected());
        return;
    }
    QVERIFY2(publisher.connected(), qPrintable(notices));
    QVERIFY(publisher.enqueue(kTopic.toStdString(), QByteArrayLiteral("{\"ok\":true}")));
    QCOMPARE(publisher.finish(10s).published, std::uint64_t(1));
    if (readable) {
        QVERIFY(peer.waitForLines(kTopic, 1, 10000));
        QCOMPARE(peer.lines().first(), kTopic + QStringLiteral(" {\"ok\":true}"));
    }
}

QTEST_GUILESS_MAIN(TestBrokerTlsContext)
#include "tst_brokertlscontext.moc"
