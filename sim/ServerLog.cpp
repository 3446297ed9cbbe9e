/*
 * Turns the signals of the server and of a network line into text on stderr. The two Log functions
 * connect their lambdas once and return; from then on a line is written whenever a signal is
 * emitted, through SayOnStderr. Frame bytes are shown as GetHEXString gives them. The connections
 * have no receiver object, so they last as long as the sender.
 */
#include "ServerLog.h"

#include "FrameCodec.h"
#include "FrameGatherer.h"
#include "NetworkLineEndpoint.h"
#include "SimServer.h"

#include <cstdio>

// Text is converted to the local 8-bit encoding. The flush puts the line out at once even if
// stderr has been given a buffer.
void SayOnStderr(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

// Calling this twice for one server would print each line twice, since nothing here disconnects or
// checks for an earlier call.
void LogServerFrames(SimServer& server) {
    QObject::connect(&server, &SimServer::frameReceived, [](const QByteArray& frame) {
        SayOnStderr(QStringLiteral("rx %1").arg(GetHEXString(frame)));
    });
    QObject::connect(&server, &SimServer::bytesWritten, [](const QByteArray& bytes) {
        SayOnStderr(QStringLiteral("tx %1").arg(GetHEXString(bytes)));
    });
    QObject::connect(&server, &SimServer::replyDropped, [](const QByteArray& reply) {
        SayOnStderr(QStringLiteral("dropped %1").arg(GetHEXString(reply)));
    });
    QObject::connect(&server, &SimServer::noiseDropped, [](quint64 bytes) {
        SayOnStderr(QStringLiteral("noise: %1 bytes without a quiet gap dropped "
                                   "(no frame is longer than %2)")
                        .arg(bytes)
                        .arg(FrameGatherer::kMaxFrameBytes));
    });
    QObject::connect(&server, &SimServer::repliesCollided, [](const QByteArray& bytes) {
        SayOnStderr(QStringLiteral("collision: several modules answered at once, the line "
                                   "carries %1")
                        .arg(GetHEXString(bytes)));
    });
    QObject::connect(&server, &SimServer::stationMisheard,
                     [](int station, int moduleBaud, int lineBaud) {
                         SayOnStderr(QStringLiteral("station %1 is at %2 bit/s, the line at "
                                                    "%3: noise to it, no reply")
                                         .arg(station)
                                         .arg(moduleBaud)
                                         .arg(lineBaud));
                     });
    QObject::connect(&server, &SimServer::speedMismatch, [](int clientBaud, int moduleBaud) {
        // A speed of 0 or less is printed in words, so that the log does not claim 0 bit/s;
        // peerLineSpeed gives 0 for a speed outside the POSIX table.
        SayOnStderr(QStringLiteral("speed mismatch: the client is at %1 bit/s, the module at "
                                   "%2: request not acted on, reply garbled")
                        .arg(clientBaud > 0 ? QString::number(clientBaud)
                                            : QStringLiteral("an unknown speed"))
                        .arg(moduleBaud));
    });
}

void LogNetworkClients(NetworkLineEndpoint& line) {
    // Taken once and copied into the lambdas, so the line must be listening already: before that
    // the port would read 0.
    const QString url = line.url();
    QObject::connect(&line, &NetworkLineEndpoint::clientConnected, [url](const QString& peer) {
        SayOnStderr(QStringLiteral("%1: client %2 connected").arg(url, peer));
    });
    QObject::connect(&line, &NetworkLineEndpoint::clientLeft, [url](const QString& peer) {
        SayOnStderr(QStringLiteral("%1: client %2 left; the line is free").arg(url, peer));
    });
    QObject::connect(&line, &NetworkLineEndpoint::clientRefused,
                     [url](const QString& peer, const QString& current) {
                         SayOnStderr(QStringLiteral("%1: refused client %2: one client at a "
                                                    "time, and %3 has the line")
                                         .arg(url, peer, current));
                     });
    QObject::connect(&line, &NetworkLineEndpoint::replyNotPassed, [url](const QByteArray& bytes) {
        SayOnStderr(QStringLiteral("%1: the line's reply %2 failed its check and was not "
                                   "passed on")
                        .arg(url, GetHEXString(bytes)));
    });
}
