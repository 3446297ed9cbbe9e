/*
 * Reduces Qt's socket errors to a NetworkFailure, from which the other two functions derive a text
 * for people and a reason for the port layer's callers. All three are plain mappings without
 * state, so they can be called in any order.
 */
#include "NetworkFailure.h"

NetworkFailure NetworkFailureOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return NetworkFailure::Refused;
    case QAbstractSocket::HostNotFoundError:
        return NetworkFailure::HostNotFound;
    // Qt reports EHOSTUNREACH and ENETUNREACH as a network error.
    case QAbstractSocket::NetworkError:
        return NetworkFailure::NoRoute;
    case QAbstractSocket::SocketTimeoutError:
        return NetworkFailure::TimedOut;
    case QAbstractSocket::RemoteHostClosedError:
        return NetworkFailure::Lost;
    default:
        return NetworkFailure::Other;
    }
}

QString NetworkFailureText(NetworkFailure failure, int connectTimeoutMs,
                           const QString& socketText) {
    // There is no default label, so a compiler that checks enum switches can point out a new
    // enumerator without a text.
    switch (failure) {
    case NetworkFailure::None:
        return {};
    case NetworkFailure::Refused:
        return QStringLiteral("connection refused");
    case NetworkFailure::NoRoute:
        return QStringLiteral("no route to host");
    case NetworkFailure::HostNotFound:
        return QStringLiteral("host not found");
    case NetworkFailure::TimedOut:
        // The limit is the caller's figure, not a measured time, so pass the time-out that was in
        // force for the attempt.
        return QStringLiteral("no connection within %1 ms").arg(connectTimeoutMs);
    case NetworkFailure::Lost:
        return QStringLiteral("connection lost");
    case NetworkFailure::Other:
        break;
    }
    // Only Other gets here; for the named failures socketText is ignored.
    return socketText.isEmpty() ? QStringLiteral("network failure") : socketText;
}

PortOpenFailure::Reason OpenFailureReasonOf(NetworkFailure failure) {
    switch (failure) {
    case NetworkFailure::None:
        return PortOpenFailure::Reason::None;
    case NetworkFailure::Refused:
        return PortOpenFailure::Reason::ConnectionRefused;
    case NetworkFailure::HostNotFound:
        return PortOpenFailure::Reason::HostNotFound;
    case NetworkFailure::NoRoute:
        return PortOpenFailure::Reason::NoRoute;
    case NetworkFailure::TimedOut:
        return PortOpenFailure::Reason::ConnectTimedOut;
    // An open has no separate reason for a connection closed by the far end, so Lost is reported
    // as Other.
    case NetworkFailure::Lost:
    case NetworkFailure::Other:
        break;
    }
    return PortOpenFailure::Reason::Other;
}
