#pragma once

#include <QString>

class NetworkLineEndpoint;
class SimServer;

// The simulator's lines on stderr.
void SayOnStderr(const QString& text);

// With --verbose: every frame, reply, drop, collision and mismatch of the server.
void LogServerFrames(SimServer& server);
// A network line's clients, always (who has the line, who was refused).
void LogNetworkClients(NetworkLineEndpoint& line);
