#pragma once

#include <QString>
#include <QStringList>

// How `watch` publishes to an MQTT broker: what the command line said, checked
// for form (files are read when the publisher starts).
struct MqttOptions {
    bool enabled = false; // --mqtt given
    QString host;
    int port = 1883;
    bool tls = false; // mqtts://
    QString topic;    // --topic; empty: tqm6c250/<port name>
    int qos = 1;
    QString clientId; // empty: tqm6c250-<host name>-<port name>
    QString username;
    QString passwordFile;
    QString caFile;
    QString certFile; // a TLS client certificate and its key
    QString keyFile;
    int queueLimit = 10000;
    bool haDiscovery = false;
    bool haRemove = false; // clear the discovery configs and end
    QString discoveryPrefix = QStringLiteral("homeassistant");
    int offlineAfter = 3;      // failed reads in a row before a station is "offline"
    bool acceptWrites = false; // PREFIX/<station>/set is subscribed
    double onChange = 0;       // > 0: publish on a change of this many degrees
    int heartbeatSeconds = 60; // with onChange: at least this often
    bool quiet = false;        // no CSV/stdout rows beside the messages

    // "mqtt://127.0.0.1:1883", without user or password
    QString brokerText() const;
};

// Takes the MQTT options (with their values) out of arguments and into
// options; "--" ends the options, as for the others. The names found go to
// given so the command can refuse them. On a mistake: false with a one-line
// message naming the option and what it accepts.
bool TakeMqttOptions(QStringList& arguments, MqttOptions& options, QStringList& given,
                     QString& error);

// Every option TakeMqttOptions takes.
QStringList MqttOptionNames();

// Checks the options against each other (--topic without --mqtt, ...).
bool CheckMqttOptions(const MqttOptions& options, const QStringList& given, QString& error);

// The port as a topic level: "COM17", "ttyUSB0", "serial_by-id_usb-FTDI..." for
// /dev/serial/by-id/usb-FTDI...; anything but letters, digits, '-', '_' and '.'
// becomes '_'.
QString TopicPortName(const QString& port);

// The topic prefix and client id after the defaults: tqm6c250/<port name>,
// tqm6c250-<host name>-<port name>.
QString TopicPrefix(const MqttOptions& options, const QString& port);
QString ClientId(const MqttOptions& options, const QString& port);
