#pragma once

#include <QJsonObject>
#include <functional>

class Session;

// One station's turn of a command over --address's stations.
struct StationTurn {
    int status = 0; // ExitCode
    // With --json and a list of stations: the station's entry of the array
    // (the loop adds "station").
    QJsonObject json;
};

// Goes to each station of --address in turn (the session's requests go
// there) and gives the worst status. A lost line ends it early unless
// goOnWhenLineFails: the other stations cannot be reached through it.
int ForEachStation(Session& session, const std::function<int(int station)>& turn,
                   bool goOnWhenLineFails = false);

// The same for read, dump and apply: with --json and a list, the turns'
// entries are printed as one array at the end.
int ForEachStationResult(Session& session, const std::function<StationTurn(int station)>& turn);
