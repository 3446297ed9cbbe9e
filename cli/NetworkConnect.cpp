/*
 * Makes one blocking TCP connection; failure and detail are written only when it does not succeed.
 */
#include "NetworkConnect.h"

std::unique_ptr<QTcpSocket> ConnectTcp(const NetworkPortName& name, int timeoutMs,
                                       NetworkFailure* failure, QString* detail) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(name.host, name.port);
    // At least 1 ms, because waitForConnected takes -1 as no limit.
    if (!socket->waitForConnected(std::max(1, timeoutMs))) {
        *failure = NetworkFailureOf(socket->error());
        *detail = socket->errorString();
        return nullptr;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return socket;
}
