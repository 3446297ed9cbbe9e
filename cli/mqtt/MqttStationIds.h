#pragma once

#include <cstdint>
#include <optional>

class Session;

// The module's ID at a station, for its identity on the broker; nullopt when
// it did not answer (the identity then falls back to the port name).
std::optional<uint16_t> ReadStationId(Session& session, int station);
