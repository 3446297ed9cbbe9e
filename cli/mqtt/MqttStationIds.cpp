/*
 * Points the session at the station and reads its ID, leaving that station selected.
 */
#include "MqttStationIds.h"

#include "CommandSession.h"

std::optional<uint16_t> ReadStationId(Session& s, int station) {
    s.useStation(station);
    const MasterResult<uint16_t> id = s.module().readId();
    if (!id.ok())
        return std::nullopt;
    return id.value;
}
