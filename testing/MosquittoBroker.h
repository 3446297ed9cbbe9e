#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real mosquitto broker on 127.0.0.1 at a free port, with its config,
// password file and (for TLS) a certificate authority and server certificate
// made in a folder of its own. Its state persists in that folder, so a
// restart keeps what it held for persistent sessions.
class MosquittoBroker {
public:
    struct Options {
        QMap<QString, QString> users; // none: anonymous clients are let in
        bool tls = false;
        bool requireClientCertificate = false; // with tls: one signed by its authority
        // With tls: the names its certificate is for (openssl's subjectAltName form).
        QString serverNames = QStringLiteral("IP:127.0.0.1,DNS:localhost");
    };

    // The broker program, or empty when mosquitto is not installed.
    static QString program();

    ~MosquittoBroker();
    bool start(const Options& options, QString* error = nullptr);
    // SIGTERM, as a service manager stops it; it saves its state.
    bool stop();
    // Again at the same port with the same config and state.
    bool restart(QString* error = nullptr);
    // SIGSTOP and SIGCONT: a broker that hangs, its connections still open.
    void freeze();
    void thaw();
    // A user's password changed on the broker, which starts again with it.
    bool rotatePassword(const QString& user, const QString& password, QString* error = nullptr);
    // With tls: a client certificate and key signed by the broker's authority
    // (or, selfSigned, by nobody it trusts), written as NAME.pem and NAME.key.
    bool makeClientCertificate(const QString& name, bool selfSigned = false,
                               QString* error = nullptr);
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    int port() const { return port_; }
    QString folder() const { return dir_.path(); }
    QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); } // with tls
    QString url() const; // mqtt(s)://127.0.0.1:port
    // Options for mosquitto_sub and mosquitto_pub: host, port, CA; the user
    // and password go in a per-user options file (see clientEnvironment).
    QStringList clientArguments() const;
    // An environment whose options file logs mosquitto_sub in as user.
    QProcessEnvironment clientEnvironment(const QString& user) const;

private:
    bool launch(QString* error);
    bool writeFiles(QString* error);
    bool writePasswords(QString* error);
    bool makeServerCertificate(QString* error);

    Options options_;
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// mosquitto_sub as the independent peer: every message it gets, as
// "topic payload" lines (-v), from the moment it is subscribed.
class MosquittoSubscriber {
public:
    ~MosquittoSubscriber();
    // clientId non-empty: a persistent session (QoS 1, -c), which the broker
    // keeps across its own restart and fills while the subscriber is away.
    bool start(const MosquittoBroker& broker, const QString& user, const QStringList& topics,
               const QString& clientId = {}, QString* error = nullptr);
    void stop();
    // The lines so far (the event loop runs while waiting for more).
    QStringList lines();
    // Waits (running the event loop) until at least n lines starting with
    // prefix arrived, at most ms; true when they did.
    bool waitForLines(const QString& prefix, int n, int ms);
    QStringList linesStartingWith(const QString& prefix);

private:
    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
};

// The retained payload of one topic as mosquitto_sub reads it (empty when
// there is none within a second or two).
QString RetainedValue(const MosquittoBroker& broker, const QString& user, const QString& topic);

// One message sent by mosquitto_pub at QoS 1; true when it was.
bool PublishMessage(const MosquittoBroker& broker, const QString& user, const QString& topic,
                    const QByteArray& payload, bool retained = false);
