/*
 * Runs a command's turn once for each station asked for, keeps the worst exit status and, for JSON
 * output over several stations, gathers the turns' objects into one array.
 */
#include "StationLoop.h"

#include "CommandSession.h"
#include "ExitCodes.h"

#include <QJsonArray>

int ForEachStation(Session& s, const std::function<int(int station)>& turn,
                   bool goOnWhenLineFails) {
    int worst = ExitCode::Ok;
    for (int station : s.options().stations) {
        s.useStation(station);
        const int status = turn(station);
        // Worst means highest number, so the order of the ExitCode values decides which status is
        // given back.
        worst = status > worst ? status : worst;
        if (status == ExitCode::Port && !goOnWhenLineFails)
            break;
    }
    return worst;
}

int ForEachStationResult(Session& s, const std::function<StationTurn(int station)>& turn) {
    const bool several = s.options().stations.size() > 1;
    const bool collect = several && s.console().json();
    QJsonArray perStation;
    const int worst = ForEachStation(s, [&](int station) {
        StationTurn t = turn(station);
        if (collect) {
            // Added after the turn, so it replaces a "station" the turn set.
            t.json.insert(QStringLiteral("station"), station);
            perStation.append(t.json);
        }
        return t.status;
    });
    if (collect)
        s.console().stationResults(perStation);
    return worst;
}
