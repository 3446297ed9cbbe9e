#pragma once

#include "NetworkFailure.h"
#include "NetworkPortName.h"

#include <QString>

// A TCP connection to a network line within the time-out: each address of
// the host in turn until one takes it. The socket (blocking, Nagle off: a
// request is one small write that should leave at once), or -1 with what
// failed; the last address's failure names it.
int ConnectTcp(const NetworkPortName& name, int timeoutMs, NetworkFailure* failure,
               QString* detail);
