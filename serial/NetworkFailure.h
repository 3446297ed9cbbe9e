#pragma once

#include "SerialPortLayer.h"

#include <QAbstractSocket>
#include <QString>

// What went wrong with a network line, named the same in every program.
enum class NetworkFailure {
    None,
    Refused,      // nothing listens at the port (or a firewall says so)
    NoRoute,      // the host or its network cannot be reached
    HostNotFound, // the name resolves to no address
    TimedOut,     // no answer to the connection within the connect time-out
    Lost,         // the far end closed or reset an open connection
    Other,
};

NetworkFailure NetworkFailureOf(QAbstractSocket::SocketError error);

// "connection refused", "no route to host", "host not found",
// "no connection within 3000 ms", "connection lost"; Other gives the socket's own text.
QString NetworkFailureText(NetworkFailure failure, int connectTimeoutMs,
                           const QString& socketText = QString());

// The reason a port layer gives for a network line that did not open.
PortOpenFailure::Reason OpenFailureReasonOf(NetworkFailure failure);
