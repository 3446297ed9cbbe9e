#include "NetworkConnect.h"

#include <chrono>
#include <cstring>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifndef Q_OS_WIN

namespace {

NetworkFailure failureOfErrno(int error) {
    switch (error) {
    case ECONNREFUSED:
        return NetworkFailure::Refused;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
        return NetworkFailure::NoRoute;
    case ETIMEDOUT:
        return NetworkFailure::TimedOut;
    default:
        return NetworkFailure::Other;
    }
}

// One address: connect without blocking, then wait for the outcome.
int connectOne(const addrinfo& address, int waitMs, int* error) {
    const int fd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(fd, address.ai_addr, address.ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, std::max(0, waitMs));
        if (ready == 0) {
            *error = ETIMEDOUT;
            ::close(fd);
            return -1;
        }
        int soError = 0;
        socklen_t length = sizeof soError;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
        result = soError == 0 ? 0 : -1;
        errno = soError;
    }
    if (result != 0) {
        *error = errno;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, flags);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

} // namespace

int ConnectTcp(const NetworkPortName& name, int timeoutMs, NetworkFailure* failure,
               QString* detail) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray port = QByteArray::number(name.port);
    const int looked =
        ::getaddrinfo(name.host.toUtf8().constData(), port.constData(), &hints, &found);
    if (looked != 0) {
        *failure = looked == EAI_NONAME || looked == EAI_FAIL || looked == EAI_NODATA ||
                           looked == EAI_AGAIN
                       ? NetworkFailure::HostNotFound
                       : NetworkFailure::Other;
        *detail = QString::fromLocal8Bit(::gai_strerror(looked));
        return -1;
    }
    int error = ETIMEDOUT;
    int fd = -1;
    for (const addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            error = ETIMEDOUT;
            break;
        }
        fd = connectOne(*a, static_cast<int>(left), &error);
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        *failure = failureOfErrno(error);
        *detail = QString::fromLocal8Bit(std::strerror(error));
    }
    return fd;
}

#else // Q_OS_WIN

int ConnectTcp(const NetworkPortName&, int, NetworkFailure* failure, QString* detail) {
    *failure = NetworkFailure::Other;
    *detail = QStringLiteral("network lines are not in this build for Windows");
    return -1;
}

#endif
