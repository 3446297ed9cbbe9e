#pragma once

#include "NetworkFailure.h"
#include "NetworkPortName.h"

#include <QString>
#include <QTcpSocket>
#include <memory>

// A TCP connection to a network line within the time-out (Qt tries each
// address of the host in turn). The socket is used through its blocking
// waitFor* calls, which need no event loop, so the same code serves Linux and
// Windows; Nagle is off: a request is one small write that should leave at
// once. Null with what failed when no address took it.
std::unique_ptr<QTcpSocket> ConnectTcp(const NetworkPortName& name, int timeoutMs,
                                       NetworkFailure* failure, QString* detail);
