// The command line over lines behind Ethernet: the simulator serving RTU over
// TCP and Modbus TCP, socat as a serial device server in front of the
// simulator's pty, and the network's own failures.

#include "CliPrograms.h"
#include "MosquittoBroker.h"
#include "SimProgram.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A port nothing listens on: taken from the system, then let go.
quint16 closedPort() {
    // The probe is destroyed on return, after the port number has been read, and that closes the
    // listener. The number is then free but not reserved, so callers should use it soon. A probe
    // that cannot listen gives 0.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

// The tests run the command line as a separate process and judge it by exit code, standard output
// and standard error. Across them 0 is success, 2 a port name refused, 3 a connection that failed,
// was lost or is in use, 4 a station without a valid reply, and 5 a Modbus exception. Servers run
// on the loopback, and each test that needs a simulator starts its own, so no module state passes
// from one test or data row to the next.
class TestCliNetwork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCommand_data();
    void everyCommand();
    void lineOfStations_data();
    void lineOfStations();
    void faultsNamedAsOnTheSerialLine_data();
    void faultsNamedAsOnTheSerialLine();
    void modbusTcpTransactionAndException();
    void networkFailures_data();
    void networkFailures();
    void connectTimeOut();
    void noPortNameIsAUsageError_data();
    void noPortNameIsAUsageError();
    void watchResumesAfterTheConnectionDrops();
    void watchToAFileAndABroker();
    void oneOwnerPerGateway();
    void socatAsSerialDeviceServer();

private:
    // The simulator on a network line of the kind ("rtu+tcp" or "tcp"), no pty.
    bool startNetworkSim(SimProgram& sim, const QString& kind, const QStringList& args = {},
                         int port = 0);
    // Declared before programs_, so it is destroyed after it: the directory outlives the object
    // that was given its path. The simulators are given the same path.
    QTemporaryDir config_;
    std::unique_ptr<CliPrograms> programs_;
};

// Qt Test runs this once before the tests and runs none of them if it fails, so the others use
// programs_ without a null check.
void TestCliNetwork::initTestCase() {
    QVERIFY(config_.isValid());
    programs_ = std::make_unique<CliPrograms>(config_.path());
}

// Any kind other than "tcp" selects RTU over TCP. With port 0 the tests take the real address from
// sim.urls(); a fixed port is for a simulator that must come back where an earlier one was.
bool TestCliNetwork::startNetworkSim(SimProgram& sim, const QString& kind, const QStringList& args,
                                     int port) {
    const QString option = kind == QLatin1String("tcp") ? QStringLiteral("--modbus-tcp")
                                                        : QStringLiteral("--rtu-over-tcp");
    QString error;
    const bool started = sim.start(QStringList{option, QString::number(port), "--no-link"} + args,
                                   &error, config_.path());
    if (!started)
        qWarning("simulator: %s", qPrintable(error));
    // Callers index urls()[0] without a check of their own, which is why exactly one URL is part
    // of success. The device "-" confirms that no pty was opened beside the network line.
    return started && sim.urls().size() == 1 && sim.device() == QLatin1String("-");
}

void TestCliNetwork::everyCommand_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // in standard output
    // Nine commands for each of two kinds make 18 rows, and the kind leads the row name so that a
    // failure shows which framing broke.
    for (const char* kind : {"rtu+tcp", "tcp"}) {
        const QString k = QLatin1String(kind);
        QTest::newRow(qPrintable(k + " read temp"))
            << k << QStringList{"read", "temp", "3"} << "CH3 30.2";
        QTest::newRow(qPrintable(k + " read id")) << k << QStringList{"read", "id"} << "4660";
        QTest::newRow(qPrintable(k + " write"))
            << k << QStringList{"write", "offset", "2", "0.5"} << "";
        QTest::newRow(qPrintable(k + " dump")) << k << QStringList{"dump"} << "input-type = PT1000";
        // The profile's path does not exist yet when the rows are built, so "@profile" holds its
        // place until everyCommand() writes the file.
        QTest::newRow(qPrintable(k + " apply")) << k << QStringList{"apply", "@profile"} << "";
        QTest::newRow(qPrintable(k + " watch"))
            << k << QStringList{"watch", "--count", "2", "--interval", "100"} << "time,CH1";
        QTest::newRow(qPrintable(k + " scan"))
            << k << QStringList{"scan", "--addresses", "1-2", "--timeout", "100"} << "1";
        QTest::newRow(qPrintable(k + " restart --wait"))
            << k << QStringList{"restart", "--wait"} << "answers at 9600 8N1";
        // The expected offset follows from the temperature everyCommand() gives channel 3:
        // reference 30.4 less the simulated 30.2 is 0.2. Change either number and this text must
        // change too.
        QTest::newRow(qPrintable(k + " trim"))
            << k << QStringList{"trim", "3", "--reference", "30.4", "--samples", "2"}
            << "offset written 0.2";
    }
}

void TestCliNetwork::everyCommand() {
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    SimProgram sim;
    // One set of simulator options serves all rows: the temperature is for "read temp" and "trim",
    // the restart time for "restart --wait".
    QVERIFY(startNetworkSim(sim, kind, {"--temp", "3=30.2", "--restart-ms", "300"}));
    QTemporaryDir files;
    const QString profile = files.filePath("module.ini");
    if (args.contains("@profile")) {
        QFile f(profile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[CH2]\ninput-type = PT1000\noffset = 0.5\n");
        // Closing flushes the buffered text to disk; the command line is another process and could
        // otherwise read an empty or partial profile.
        f.close();
        args.replace(args.indexOf("@profile"), profile);
    }
    // The port option goes in front of the row's arguments, so the rows stay free of addresses
    // known only once the simulator runs.
    const CliResult r = programs_->cli(QStringList{"--port", sim.urls()[0]} + args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    QVERIFY2(r.out.contains(expected), qPrintable(r.out));
}

void TestCliNetwork::lineOfStations_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("rtu+tcp") << "rtu+tcp";
    QTest::newRow("tcp") << "tcp";
}

void TestCliNetwork::lineOfStations() {
    // Station 3 is not on the line: its row names the silence, the others read.
    QFETCH(QString, kind);
    SimProgram sim;
    QVERIFY(startNetworkSim(sim, kind, {"--stations", "1-2,4", "--temp", "1=21.5"}));
    const CliResult r = programs_->cli({"--port", sim.urls()[0], "--address", "1-4", "--timeout",
                                        "200", "--json", "read", "temp"});
    // One silent station is enough for exit code 4, even though the other three answered and their
    // values are in the output.
    QCOMPARE(r.exitCode, 4);
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    // Text that is not a JSON array parses to an empty one and stops here, before the loop indexes
    // four rows.
    QCOMPARE(rows.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject row = rows[i].toObject();
        QCOMPARE(row["station"].toInt(), i + 1);
        // Index 2 is station 3, the one left out of "1-2,4". The comparison works both ways: that
        // row must have an error and no other row may have one.
        QCOMPARE(row.contains("error"), i == 2);
    }
    // Going through QVariant lets the value be a JSON number or a string; either gives "21.5" as
    // text.
    QVERIFY2(rows[0].toObject().value("temp").toObject().value("CH1").toVariant().toString() ==
                 "21.5",
             qPrintable(r.out));
}

void TestCliNetwork::faultsNamedAsOnTheSerialLine_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("message");
    // A rate of 1 leaves no good reply to chance, so the rows give the same result on each run.
    // All four end in exit code 4, and the message alone tells a damaged reply from a missing one.
    QTest::newRow("rtu+tcp CRC") << "rtu+tcp" << QStringList{"--crc-error-rate", "1"}
                                 << QStringList{"read", "id"} << 4 << "CRC error";
    QTest::newRow("rtu+tcp silence") << "rtu+tcp" << QStringList{"--drop-rate", "1"}
                                     << QStringList{"read", "id"} << 4 << "no reply within 200 ms";
    QTest::newRow("tcp silence") << "tcp" << QStringList{"--drop-rate", "1"}
                                 << QStringList{"read", "id"} << 4 << "no reply within 200 ms";
    // A Modbus TCP gateway passes no reply that failed its check.
    QTest::newRow("tcp CRC") << "tcp" << QStringList{"--crc-error-rate", "1"}
                             << QStringList{"read", "id"} << 4 << "no reply within 200 ms";
}

void TestCliNetwork::faultsNamedAsOnTheSerialLine() {
    QFETCH(QString, kind);
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, message);
    SimProgram sim;
    QVERIFY(startNetworkSim(sim, kind, simArgs));
    // The 200 here is the figure in the expected "no reply within 200 ms"; the two must change
    // together.
    const CliResult r =
        programs_->cli(QStringList{"--port", sim.urls()[0], "--timeout", "200"} + args);
    QCOMPARE(r.exitCode, exit);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The message must also name the line by its URL, as a user with several gateways needs to
    // know which one failed.
    QVERIFY2(r.err.contains(sim.urls()[0]), qPrintable(r.err));
}

void TestCliNetwork::modbusTcpTransactionAndException() {
    // A gateway of the test's own: first a reply to another transaction (a
    // late one, with registers), then the exception 02 for this one. The late
    // one must not be taken for the answer.
    QTcpServer gateway;
    QVERIFY(gateway.listen(QHostAddress::LocalHost, 0));
    QByteArray request;
    connect(&gateway, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* client = gateway.nextPendingConnection();
        connect(client, &QTcpSocket::readyRead, client, [&, client] {
            // TCP may deliver the request in pieces, so the bytes are gathered until all 12 are
            // there: a header of 7 and a read request of 5. Nothing is answered before that.
            request += client->readAll();
            if (request.size() < 12)
                return;
            // The transaction id is the first two bytes of the header. Echoing it is what marks
            // the second reply as the answer to this request.
            const QByteArray tid = request.left(2);
            // Both replies are well formed, so only the transaction id can rule out the first. Its
            // length field of 5 covers unit, function, byte count and one register; the
            // exception's 3 covers unit, function 03 with its high bit set (83) and the code.
            client->write(QByteArray::fromHex("7777000000050103020005"));
            client->write(tid + QByteArray::fromHex("00000003018302"));
        });
    });
    QProcess cli;
    cli.setProcessEnvironment(programs_->environment());
    cli.start(QStringLiteral(TQM_CLI_PROGRAM),
              {"--port", QStringLiteral("tcp://127.0.0.1:%1").arg(gateway.serverPort()),
               "--timeout", "300", "read", "id"});
    // The gateway answers from this process's event loop, which QTRY_VERIFY keeps running. A
    // blocking waitForFinished() would leave the request unread until the command timed out.
    QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 10000);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(cli.exitCode(), 5);
    QVERIFY2(err.contains("exception 02"), qPrintable(err));
    // What went out: transaction id, protocol 0, length 6, unit 1, read of one register.
    QCOMPARE(request.size(), 12);
    // The length of 6 counts what follows the field: the unit and the five bytes of the request.
    // Byte 7, checked next, is the function code. The size of 12 checked above also shows that the
    // exception brought no second request, since the buffer would have grown to 24.
    QCOMPARE(request.mid(2, 5).toHex(), QByteArray("0000000601"));
    QCOMPARE(request.at(7), '\x03');
}

void TestCliNetwork::networkFailures_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("messages"); // one of them
    const QString closed = QString::number(closedPort());
    QTest::newRow("refused, rtu+tcp")
        << "rtu+tcp://127.0.0.1:" + closed << QStringList{"connection refused"};
    QTest::newRow("refused, tcp over IPv6")
        << "tcp://[::1]:" + closed << QStringList{"connection refused", "no route to host"};
    // The top-level name "invalid" is reserved and never resolves, so the lookup fails wherever
    // the test runs.
    QTest::newRow("host not found")
        << "tcp://no-such-gateway.invalid" << QStringList{"host not found"};
}

void TestCliNetwork::networkFailures() {
    QFETCH(QString, port);
    QFETCH(QStringList, messages);
    QTcpServer v6;
    // Only the IPv6 row tries this listener, because && stops early for the others. It merely
    // finds out whether the host has an IPv6 loopback; the command is sent to the closed port
    // instead.
    if (port.contains("[::1]") && !v6.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 loopback on this host");
    const CliResult r =
        programs_->cli({"--port", port, "--connect-timeout", "400", "--json", "read", "id"});
    QCOMPARE(r.exitCode, 3);
    bool named = false;
    for (const QString& m : messages)
        named = named || r.err.contains(m);
    QVERIFY2(named, qPrintable(r.err));
    // The bound is well above the connect timeout of 400 ms, to allow for starting the process,
    // yet low enough to catch a command that hangs.
    QVERIFY2(r.ms < 2500, qPrintable(QString::number(r.ms)));
    // With --json a failure still prints an object on standard output, and its "exit" must agree
    // with the process's own code.
    QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object().value("exit").toInt(), 3);
}

void TestCliNetwork::connectTimeOut() {
    // A listener whose queue of connections is full: the system lets further
    // connection requests go unanswered, as a gateway behind a dead link does.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is 0 from the initialisation, so the system picks one; getsockname() below reads it
    // back for the fillers and the URL.
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(listener, 0) == 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking sockets make connect() return at once. A blocking one would hang the test
        // itself as soon as the queue is full.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // Gives the fillers time to take up the queue before the command tries to connect.
    QTest::qWait(100);
    const QString url = QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(ntohs(address.sin_port));
    const CliResult r = programs_->cli({"--port", url, "--connect-timeout", "400", "read", "id"});
    // The sockets stay open until the command has ended, so the queue is full throughout its
    // attempt. They are closed ahead of the checks because a failing check returns from the
    // function.
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(url + ": no connection within 400 ms"), qPrintable(r.err));
    // The lower bound shows that the command waited for its timeout and was not refused at once;
    // it sits 50 ms under the 400 for timing slack.
    QVERIFY2(r.ms >= 350 && r.ms < 2500, qPrintable(QString::number(r.ms)));
}

void TestCliNetwork::noPortNameIsAUsageError_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    // Nothing has to exist at these addresses: exit code 2 sets a name refused as written apart
    // from a connection that failed, which gives 3. Each row expects the part of the message that
    // tells the user how to put it right.
    QTest::newRow("other scheme") << "udp://10.0.0.5:4001"
                                  << "rtu+tcp://HOST:PORT";
    QTest::newRow("no scheme") << "10.0.0.5:4001"
                               << "tcp://HOST[:PORT]";
    // The port may be left out for tcp, as the bracketed [:PORT] above shows, but not for rtu+tcp.
    QTest::newRow("rtu+tcp without port") << "rtu+tcp://10.0.0.5"
                                          << "needs the server's port";
    QTest::newRow("port out of range") << "tcp://10.0.0.5:70000"
                                       << "1-65535";
    // Without brackets the 502 could be the port or the last group of the address.
    QTest::newRow("IPv6 without brackets") << "tcp://::1:502"
                                           << "in brackets";
    QTest::newRow("bad host") << "tcp://ga_te way:502"
                              << "no host name";
}

void TestCliNetwork::noPortNameIsAUsageError() {
    QFETCH(QString, port);
    QFETCH(QString, message);
    const CliResult r = programs_->cli({"--port", port, "read", "id"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestCliNetwork::watchResumesAfterTheConnectionDrops() {
    auto sim = std::make_unique<SimProgram>();
    QVERIFY(startNetworkSim(*sim, "rtu+tcp"));
    const QString url = sim->urls()[0];
    // The port is what follows the last colon. The second simulator must listen there, since the
    // running watch knows only this URL.
    const int port = url.section(QLatin1Char(':'), -1).toInt();
    QProcess watch;
    watch.setProcessEnvironment(programs_->environment());
    watch.start(QStringLiteral(TQM_CLI_PROGRAM), {"--port", url, "--connect-timeout", "300",
                                                  "watch", "--interval", "200", "--count", "40"});
    QVERIFY(watch.waitForStarted());
    // Three line ends are the header and two samples, so the connection worked before it is cut.
    // peek() leaves the bytes in place, and the row count at the end depends on that.
    QTRY_VERIFY_WITH_TIMEOUT(
        watch.bytesAvailable() > 0 && QString::fromUtf8(watch.peek(4096)).count('\n') >= 3, 5000);
    sim.reset(); // the gateway goes away mid-watch
    // The outage lasts longer than three intervals of 200 ms, so samples fall due while nothing
    // listens.
    QTest::qWait(700);
    sim = std::make_unique<SimProgram>();
    QVERIFY(startNetworkSim(*sim, "rtu+tcp", {}, port));
    QVERIFY(watch.waitForFinished(30000));
    const QStringList rows =
        QString::fromUtf8(watch.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString err = QString::fromUtf8(watch.readAllStandardError());
    // The watch runs to its full count, yet its exit code still reports that the connection was
    // lost on the way.
    QCOMPARE(watch.exitCode(), 3);
    QVERIFY2(err.contains("connection lost"), qPrintable(err));
    QVERIFY2(err.contains(url + " is back"), qPrintable(err));
    // One header and 40 samples: a sample missed during the outage takes up a row of its own and
    // is not skipped.
    QCOMPARE(rows.size(), 41);
    // This indexOf() matches whole strings, hence the ".*" on both sides. Row 0 is the header and
    // row 1 the first good sample, so a lost row has to come after index 1; -1 for no match fails
    // as well.
    const int lost = rows.indexOf(QRegularExpression(".*port lost.*"));
    QVERIFY2(lost > 1, qPrintable(rows.join('\n')));
    QVERIFY2(!rows.last().contains("port lost") && rows.last().count(',') == 6,
             qPrintable(rows.join('\n')));
}

void TestCliNetwork::watchToAFileAndABroker() {
    // A line of two stations behind a Modbus TCP gateway: the rows into the
    // file and each station's samples to the broker, as mosquitto_sub sees them.
    if (MosquittoBroker::program().isEmpty())
        QSKIP("mosquitto is not installed");
    MosquittoBroker broker;
    QVERIFY(broker.start({}));
    MosquittoSubscriber peer;
    // The subscriber is ready before the watch starts, so the first samples cannot pass it by. The
    // "+" stands for one topic level, here the station number.
    QVERIFY(peer.start(broker, QString(), {"net/+/state"}));
    SimProgram sim;
    QVERIFY(startNetworkSim(sim, "tcp", {"--stations", "1-2", "--temp", "2=12.5@2"}));
    QTemporaryDir files;
    const QString csv = files.filePath("line.csv");
    const CliResult r = programs_->cli({"--port", sim.urls()[0], "--address", "1-2", "watch",
                                        "--count", "3", "--interval", "50", "--output", csv,
                                        "--mqtt", broker.url(), "--topic", "net"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // The header, then three samples of two stations: 1 + 3 * 2 = 7 rows. Stations alternate, so
    // rows[2] is station 2 of the first sample; field 1 is the station and field 3 is CH2, set to
    // 12.5 for that station alone.
    QCOMPARE(rows.size(), 1 + 3 * 2);
    QCOMPARE(rows[2].section(',', 1, 1), QStringLiteral("2"));
    QCOMPARE(rows[2].section(',', 3, 3), QStringLiteral("12.5"));
    // The watch has already ended, but mosquitto_sub may print the messages later, so all six are
    // awaited before station 2's three are counted.
    QVERIFY2(peer.waitForLines("net/", 6, 20000), qPrintable(peer.lines().join('\n')));
    QCOMPARE(peer.linesStartingWith("net/2/state").size(), 3);
}

void TestCliNetwork::oneOwnerPerGateway() {
    SimProgram sim;
    QVERIFY(startNetworkSim(sim, "tcp"));
    QProcess watch;
    watch.setProcessEnvironment(programs_->environment());
    // 300 samples at 200 ms come to about a minute, long enough to hold the gateway through both
    // attempts below.
    watch.start(QStringLiteral(TQM_CLI_PROGRAM),
                {"--port", sim.urls()[0], "watch", "--interval", "200", "--count", "300"});
    QVERIFY(watch.waitForStarted());
    // Output from the watch shows that it has the connection; trying earlier could let the second
    // command get there first.
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(watch.peek(4096)).count('\n') >= 2, 5000);
    // The same gateway by the other kind of URL is still the same connection.
    const QString sameGateway = QString(sim.urls()[0]).replace("tcp://", "rtu+tcp://");
    for (const QString& url : {sim.urls()[0], sameGateway}) {
        const CliResult r = programs_->cli({"--port", url, "read", "id"});
        QCOMPARE(r.exitCode, 3);
        // The PID must be that of the running watch, so the user can find the process that holds
        // the gateway.
        QVERIFY2(
            r.err.contains(QStringLiteral("in use by tqm6c250-cli (PID %1").arg(watch.processId())),
            qPrintable(r.err));
    }
    // The watch would otherwise run on for most of its minute; waiting afterwards lets QProcess
    // collect the ended process.
    watch.kill();
    watch.waitForFinished();
}

void TestCliNetwork::socatAsSerialDeviceServer() {
    if (QStandardPaths::findExecutable("socat").isEmpty())
        QSKIP("socat is not installed");
    SimProgram sim;
    // Started directly and not through startNetworkSim(), which insists on there being no pty:
    // here socat needs the one that device() names.
    QVERIFY(sim.start({"--no-link", "--temp", "2=-7.5"}, nullptr, config_.path()));
    const quint16 port = closedPort();
    QProcess socat;
    // socat logs to standard error, while peek() below looks at standard output; merging the
    // channels brings the "listening on" line into view.
    socat.setProcessChannelMode(QProcess::MergedChannels);
    // -d -d: it says when it listens, so the one connection it serves is ours.
    socat.start("socat",
                {"-d", "-d", QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                 QStringLiteral("FILE:%1,raw,echo=0").arg(sim.device())});
    QVERIFY(socat.waitForStarted());
    const QString url = QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(port);
    CliResult r;
    // Readiness is read from the log because a trial connection would use up the only one socat
    // accepts.
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromLocal8Bit(socat.peek(4096)).contains("listening on"),
                             5000);
    r = programs_->cli({"--port", url, "read", "temp", "2"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out.trimmed(), QStringLiteral("CH2 -7.5"));
    socat.kill();
    socat.waitForFinished();
}

// Supplies main() with a QCoreApplication, so the tests need no display but still have the event
// loop that sockets and processes rely on.
QTEST_GUILESS_MAIN(TestCliNetwork)
#include "tst_clinetwork.moc"
