#pragma once

#include "FaultInjector.h"

#include <QByteArray>
#include <QVector>
#include <cstdint>
#include <random>

// What a receiver set to another line speed makes of the module's reply. Not
// modelled bit by bit: every byte is changed and the whole never passes the
// CRC check, so the client meets its wrong-CRC path. The garbage comes from a
// seeded generator, so a seed replays the same bytes for the same traffic.
class SpeedMismatchGarbler {
public:
    explicit SpeedMismatchGarbler(uint32_t seed = 1) : rng_(seed) {}
    void reseed(uint32_t seed) { rng_.seed(seed); }

    QByteArray garble(const QByteArray& bytes);
    // The writes of one reply, garbled as one piece and cut as before.
    QVector<LineWrite> garble(const QVector<LineWrite>& writes);

private:
    std::mt19937 rng_;
};
