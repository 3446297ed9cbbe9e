/*
 * Carries a process signal from the handler through a pipe to the event loop, where onPipeReadable
 * emits it.
 */
#include "ShutdownSignals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Global because a signal handler gets no object; one instance at a time can use it.
int g_pipe[2] = {-1, -1};

extern "C" void onShutdownSignal(int signalNumber) {
    const auto byte = static_cast<unsigned char>(signalNumber);
    const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    (void)ignored;
}

} // namespace

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ShutdownSignals::onPipeReadable);
    struct sigaction action {};
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be resumed go on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(sig, &action, nullptr);
    }
}

ShutdownSignals::~ShutdownSignals() {
    // The default handling comes back before the pipe closes, so a late signal does not run the
    // handler on a closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(sig, &action, nullptr);
    }
    for (int& fd : g_pipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void ShutdownSignals::onPipeReadable() {
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
        emit shutdownRequested(byte);
    }
}
