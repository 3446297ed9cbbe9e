#pragma once

#include <QByteArray>
#include <QVector>
#include <cstdint>
#include <random>

// Line faults the simulated module can put on its replies, for tests of the
// tool's reply handling. All randomness comes from one seeded generator, so a
// seed replays the same faults for the same traffic.
struct FaultOptions {
    int replyDelayMs = 0;         // quiet time between the request and the first reply byte
    int chunkSize = 0;            // split each reply into writes of this many bytes; 0: one write
    int chunkGapMs = 0;           // pause between those writes
    double crcErrorRate = 0.0;    // share of replies sent with a wrong CRC
    double dropRate = 0.0;        // share of replies not sent at all
    int noiseBeforeBytes = 0;     // random bytes sent right in front of a reply
    int noiseAfterBytes = 0;      // random bytes sent right behind a reply
    double noiseReplyRate = 1.0;  // share of replies that get the noise above
    int noiseBurstIntervalMs = 0; // unprompted bursts of noise every so often; 0: none
    int noiseBurstBytes = 0;      // bytes per burst
    int noiseBurstForMs = 0;      // stop the bursts after this long; 0: never
    uint32_t seed = 1;
};

// One write on the line, after a pause.
struct LineWrite {
    int delayMs;
    QByteArray bytes;
};

struct FaultCounts {
    int replies = 0; // replies shaped, dropped ones included
    int dropped = 0;
    int corrupted = 0;
    int noisy = 0;
    int noiseBursts = 0;
};

class FaultInjector {
public:
    explicit FaultInjector(const FaultOptions& options = {});

    // The writes that carry one reply; none when the reply is dropped.
    QVector<LineWrite> shape(const QByteArray& reply);
    // The bytes of one unprompted burst.
    QByteArray noiseBurst();

    const FaultOptions& options() const { return options_; }
    // New options take effect from the next reply; the generator starts anew from their seed.
    void setOptions(const FaultOptions& options);
    const FaultCounts& counts() const { return counts_; }

private:
    bool chance(double rate);
    QByteArray randomBytes(int count);

    FaultOptions options_;
    std::mt19937 rng_;
    FaultCounts counts_;
};
