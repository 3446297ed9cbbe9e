/*
 * Runs a real mosquitto broker and its command-line clients as child processes for tests. Starting
 * the broker picks a port, writes the config, passwords and certificates into the temporary
 * folder, then launches the program and probes the port until it accepts. A restart only stops and
 * launches again, so port, config and stored sessions carry over. Clients get their address from
 * clientArguments and their login from an options file that writePasswords leaves in a folder per
 * user. The waits on the broker and the subscriber run the event loop through QTest::qWait; the
 * openssl runs and the one-shot clients block it.
 */
#include "MosquittoBroker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port nobody listens on now (the kernel's choice); the broker takes it a
// moment later.
int freePort() {
    // Binding with port 0 makes the kernel choose a free port, and getsockname tells which one.
    // Closing the socket gives the port up again for the broker. The result is 0 on failure, which
    // start counts as a failed attempt.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Probes with a bare TCP connect, closed at once without any MQTT. On loopback a port without a
// listener refuses immediately, so launch can call this in a tight loop.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Blocks for up to 30 seconds without running the event loop. A program that cannot be started,
// crashes, runs out of time or exits with anything but 0 counts as failed, and its stderr goes
// into the message. The working directory lets callers pass bare file names.
bool run(const QString& program, const QStringList& args, const QString& folder, QString* error) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 %2 failed: %3")
                         .arg(program, args.join(QLatin1Char(' ')),
                              QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& text, QString* error) {
    QFile f(path);
    // A short write counts as a failure too, so a config or password file cut off on a full disk
    // is not used.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

QString findTool(const QString& name) {
    // With a list of folders given, findExecutable looks only there and not in PATH. The sbin
    // folders are listed because brokers are often installed there, outside an ordinary user's
    // PATH. A missing tool gives an empty string.
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
               QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin")});
}

} // namespace

QString MosquittoBroker::program() {
    return findTool(QStringLiteral("mosquitto"));
}

// Kills instead of calling stop(), since the saved state goes away with the temporary folder. The
// broker is ended before the members are destroyed, so it is not still writing while dir_ removes
// its files.
MosquittoBroker::~MosquittoBroker() {
    thaw();
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString MosquittoBroker::url() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(options_.tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"))
        .arg(port_);
}

QStringList MosquittoBroker::clientArguments() const {
    QStringList args{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                     QString::number(port_)};
    // The CA must be named because the server certificate is signed by an authority made for this
    // broker, which no system store knows.
    if (options_.tls)
        args << QStringLiteral("--cafile") << caFile();
    return args;
}

QProcessEnvironment MosquittoBroker::clientEnvironment(const QString& user) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The mosquitto clients read their default options from a file named after the program in
    // XDG_CONFIG_HOME. Setting it for an anonymous client as well keeps the options of whoever
    // runs the tests out of it: an empty user gives the folder "client--", where writePasswords
    // puts no file for the empty name.
    const QString home =
        dir_.filePath(QStringLiteral("client-") + (user.isEmpty() ? QStringLiteral("-") : user));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    return env;
}

// Rebuilds everything from options_.users: one options file per user for the clients, then the
// broker's password file. The latter has to be written afresh in plain text each time, because -U
// hashes whatever stands in the password field and a second pass would hash the hashes.
bool MosquittoBroker::writePasswords(QString* error) {
    // A plain "user:password" file, hashed in place by mosquitto_passwd -U:
    // no password on a command line.
    QByteArray plain;
    for (auto it = options_.users.constBegin(); it != options_.users.constEnd(); ++it) {
        plain += it.key().toUtf8() + ':' + it.value().toUtf8() + '\n';
        const QString home = dir_.filePath(QStringLiteral("client-") + it.key());
        QDir().mkpath(home);
        // An options file has one option per line, as on the command line. PublishMessage later
        // copies this one for mosquitto_pub.
        if (!writeFile(home + QStringLiteral("/mosquitto_sub"),
                       "-u " + it.key().toUtf8() + "\n-P " + it.value().toUtf8() + "\n", error))
            return false;
    }
    const QString passwords = dir_.filePath(QStringLiteral("passwords"));
    return writeFile(passwords, plain, error) &&
           run(findTool(QStringLiteral("mosquitto_passwd")), {QStringLiteral("-U"), passwords},
               dir_.path(), error);
}

// Three openssl runs, each needing the files of the one before: a self-signed authority (ca.key,
// ca.pem), the server's key and signing request, and the request signed by that authority into
// server.pem. The && chain stops at the first failure, leaving its message in error.
bool MosquittoBroker::makeServerCertificate(QString* error) {
    const QString openssl = findTool(QStringLiteral("openssl"));
    const QString dir = dir_.path();
    // Without -nodes openssl would ask for a passphrase, here and again whenever a key is used.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes")};
    return writeFile(dir_.filePath(QStringLiteral("server.ext")),
                     "subjectAltName=" + options_.serverNames.toUtf8() + '\n', error) &&
           run(openssl,
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                               QStringLiteral("-out"), QStringLiteral("ca.pem"),
                               QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=test authority")},
               dir, error) &&
           run(openssl,
               QStringList{QStringLiteral("req")} + ec +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                               QStringLiteral("-out"), QStringLiteral("server.csr"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
               dir, error) &&
           run(openssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), QStringLiteral("server.ext")},
               dir, error);
}

// Unless selfSigned, this needs an earlier start with tls, which makes the ca.pem and ca.key it
// signs with. Another start makes a new authority, so certificates signed before it no longer
// match; restart keeps the authority.
bool MosquittoBroker::makeClientCertificate(const QString& name, bool selfSigned, QString* error) {
    const QString openssl = findTool(QStringLiteral("openssl"));
    const QStringList ec{
        QStringLiteral("-newkey"),     QStringLiteral("ec"),
        QStringLiteral("-pkeyopt"),    QStringLiteral("ec_paramgen_curve:prime256v1"),
        QStringLiteral("-nodes"),      QStringLiteral("-keyout"),
        name + QStringLiteral(".key"), QStringLiteral("-subj"),
        QStringLiteral("/CN=") + name};
    // With -x509 the certificate is signed by its own key in one step, so the broker's authority
    // has no part in it.
    if (selfSigned)
        return run(openssl,
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                       QStringList{QStringLiteral("-out"), name + QStringLiteral(".pem"),
                                   QStringLiteral("-days"), QStringLiteral("2")},
                   dir_.path(), error);
    return run(openssl,
               QStringList{QStringLiteral("req")} + ec +
                   QStringList{QStringLiteral("-out"), name + QStringLiteral(".csr")},
               dir_.path(), error) &&
           run(openssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2")},
               dir_.path(), error);
}

// Needs port_ set, as the listener line carries it. start calls this again for each attempt, so
// passwords and certificates are made anew along with the port.
bool MosquittoBroker::writeFiles(QString* error) {
    const QString dir = dir_.path();
    QByteArray config = "listener " + QByteArray::number(port_) +
                        " 127.0.0.1\n"
                        "persistence true\n"
                        "persistence_location " +
                        dir.toLocal8Bit() +
                        "/\n"
                        // Everything held for a persistent session while it is away.
                        "max_queued_messages 0\n"
                        "log_dest stderr\n";
    // As root (CI) the broker would switch to the user "mosquitto", who may
    // not read this folder.
    if (geteuid() == 0)
        config += "user root\n";
    // Having any user at all closes the broker to anonymous clients; the two modes are not mixed.
    if (options_.users.isEmpty()) {
        config += "allow_anonymous true\n";
    } else {
        if (!writePasswords(error))
            return false;
        config += "allow_anonymous false\npassword_file " +
                  dir_.filePath(QStringLiteral("passwords")).toLocal8Bit() + "\n";
    }
    if (options_.tls) {
        if (!makeServerCertificate(error))
            return false;
        config += "cafile " + caFile().toLocal8Bit() + "\ncertfile " +
                  dir_.filePath(QStringLiteral("server.pem")).toLocal8Bit() + "\nkeyfile " +
                  dir_.filePath(QStringLiteral("server.key")).toLocal8Bit() + "\n";
        // Client certificates are asked for only inside the tls branch, so
        // requireClientCertificate without tls changes nothing.
        if (options_.requireClientCertificate)
            config += "require_certificate true\n";
    }
    return writeFile(dir_.filePath(QStringLiteral("mosquitto.conf")), config, error);
}

bool MosquittoBroker::start(const Options& options, QString* error) {
    // Kept because url, clientArguments, writePasswords and rotatePassword read the options long
    // after this call.
    options_ = options;
    if (program().isEmpty()) {
        if (error)
            *error = QStringLiteral("mosquitto is not installed");
        return false;
    }
    if (!dir_.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder");
        return false;
    }
    // Another program may take the free port first: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each try takes a new port and must rewrite the config before launching, because the
        // broker learns its port only from that file.
        port_ = freePort();
        if (port_ && writeFiles(error) && launch(error))
            return true;
    }
    return false;
}

// Shared by start and restart, and uses the port and config file as they stand. It returns true
// once the port accepts a connection, and on failure leaves no process running, so that process_
// can be started again.
bool MosquittoBroker::launch(QString* error) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // The broker logs to stderr, which merging sends into this file. Append keeps the log of
    // earlier runs across a restart.
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("broker.log")), QIODevice::Append);
    process_.start(program(),
                   {QStringLiteral("-c"), dir_.filePath(QStringLiteral("mosquitto.conf"))});
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        // A broker that has already ended, for example because its port was taken, is given up at
        // once instead of after the full 10 seconds.
        if (process_.state() == QProcess::NotRunning)
            break;
        if (accepts(port_))
            return true;
        // Running the event loop here lets QProcess notice that the child has ended.
        QTest::qWait(20);
    }
    if (error) {
        QFile log(dir_.filePath(QStringLiteral("broker.log")));
        log.open(QIODevice::ReadOnly);
        *error = QStringLiteral("mosquitto did not listen on %1: %2")
                     .arg(port_)
                     .arg(QString::fromLocal8Bit(log.readAll().right(800)));
    }
    process_.kill();
    process_.waitForFinished(5000);
    return false;
}

// A broker that is not running counts as stopped. A frozen one acts on SIGTERM only after SIGCONT,
// so call thaw() first; otherwise this waits out its 10 seconds and returns false.
bool MosquittoBroker::stop() {
    if (process_.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(process_.processId()), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    while (process_.state() != QProcess::NotRunning && clock.elapsed() < 10000)
        QTest::qWait(20);
    return process_.state() == QProcess::NotRunning;
}

bool MosquittoBroker::restart(QString* error) {
    return stop() && launch(error);
}

// The kernel still completes TCP connections to a stopped process's listening socket, so clients
// see silence and not a refusal. QProcess goes on reporting the broker as running, which is why
// thaw can use the same check.
void MosquittoBroker::freeze() {
    if (process_.state() != QProcess::NotRunning)
        ::kill(pid_t(process_.processId()), SIGSTOP);
}

void MosquittoBroker::thaw() {
    if (process_.state() != QProcess::NotRunning)
        ::kill(pid_t(process_.processId()), SIGCONT);
}

bool MosquittoBroker::rotatePassword(const QString& user, const QString& password, QString* error) {
    // Also adds a user not known before. The broker must have been started with at least one user,
    // because the config is not rewritten here and only then names the password file. Clients
    // already running keep the password they read when they started.
    options_.users.insert(user, password);
    return writePasswords(error) && restart(error);
}

MosquittoSubscriber::~MosquittoSubscriber() {
    stop();
}

// Neither lines_ nor buffer_ is cleared, so starting the same object again adds to the lines of
// the earlier run.
bool MosquittoSubscriber::start(const MosquittoBroker& broker, const QString& user,
                                const QStringList& topics, const QString& clientId,
                                QString* error) {
    QStringList args = broker.clientArguments();
    args << QStringLiteral("-v") << QStringLiteral("-q") << QStringLiteral("1");
    // -c asks the broker to keep the session, which it can only find again under a fixed client
    // id, so the two options go together.
    if (!clientId.isEmpty())
        args << QStringLiteral("-c") << QStringLiteral("-i") << clientId;
    for (const QString& t : topics)
        args << QStringLiteral("-t") << t;
    process_.setProcessEnvironment(broker.clientEnvironment(user));
    process_.start(findTool(QStringLiteral("mosquitto_sub")), args);
    if (!process_.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("mosquitto_sub did not start");
        return false;
    }
    // Subscribed once the broker lists the session; a short settle is all
    // mosquitto_sub offers (it prints nothing before the first message).
    QTest::qWait(500);
    // An end within the settling time is reported as a failed start, with the client's stderr as
    // the reason.
    if (process_.state() == QProcess::NotRunning) {
        if (error)
            *error = QStringLiteral("mosquitto_sub ended: ") +
                     QString::fromLocal8Bit(process_.readAllStandardError());
        return false;
    }
    return true;
}

void MosquittoSubscriber::stop() {
    if (process_.state() != QProcess::NotRunning) {
        // SIGTERM first, and SIGKILL only after 5 seconds without an end. Output not yet read can
        // still be fetched by lines() afterwards.
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

QStringList MosquittoSubscriber::lines() {
    // A brief turn of the event loop lets QProcess collect what has arrived before it is read.
    QTest::qWait(1);
    buffer_ += process_.readAllStandardOutput();
    qsizetype end;
    // Only whole lines are moved over; a partial one waits in buffer_. From "a 1\nb" the line "a
    // 1" is taken and "b" stays until its newline comes. A payload that contains newlines gives
    // several lines.
    while ((end = buffer_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(buffer_.left(end));
        buffer_.remove(0, end + 1);
    }
    return lines_;
}

QStringList MosquittoSubscriber::linesStartingWith(const QString& prefix) {
    QStringList found;
    for (const QString& line : lines()) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

// Counts all lines since the subscriber was made, not since this call: to wait for one more
// message after two have come, pass 3.
bool MosquittoSubscriber::waitForLines(const QString& prefix, int n, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (linesStartingWith(prefix).size() < n) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The broker sends a retained message right after the subscription, so the client leaves after one
// message (-C 1) or after 2 seconds without one (-W 2). Trimming removes the newline the client
// adds, and also any white space at the ends of the payload.
QString RetainedValue(const MosquittoBroker& broker, const QString& user, const QString& topic) {
    QProcess p;
    p.setProcessEnvironment(broker.clientEnvironment(user));
    p.start(findTool(QStringLiteral("mosquitto_sub")),
            broker.clientArguments() + QStringList{QStringLiteral("-C"), QStringLiteral("1"),
                                                   QStringLiteral("-W"), QStringLiteral("2"),
                                                   QStringLiteral("-t"), topic});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool PublishMessage(const MosquittoBroker& broker, const QString& user, const QString& topic,
                    const QByteArray& payload, bool retained) {
    QProcess p;
    // mosquitto_pub reads the same per-user options file as mosquitto_sub.
    QProcessEnvironment env = broker.clientEnvironment(user);
    const QString home = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    // QFile::copy does not overwrite, so without the removal an old copy would keep the password
    // from before a rotatePassword.
    QFile::remove(home + QStringLiteral("/mosquitto_pub"));
    QFile::copy(home + QStringLiteral("/mosquitto_sub"), home + QStringLiteral("/mosquitto_pub"));
    p.setProcessEnvironment(env);
    QStringList args =
        broker.clientArguments() + QStringList{QStringLiteral("-q"), QStringLiteral("1"),
                                               QStringLiteral("-t"), topic, QStringLiteral("-s")};
    if (retained)
        args << QStringLiteral("-r");
    p.start(findTool(QStringLiteral("mosquitto_pub")), args);
    if (!p.waitForStarted(10000))
        return false;
    p.write(payload);
    // With -s the client reads stdin to its end and sends it as one message, so it publishes only
    // once this channel is closed. Stdin also carries payloads with newlines or zero bytes
    // unchanged.
    p.closeWriteChannel();
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
