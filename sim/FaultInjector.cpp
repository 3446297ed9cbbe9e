/*
 * Turns one reply into the timed writes that carry it, after optional loss, corruption and noise.
 * shape() applies these in a fixed order and draws from one generator, so reordering the steps or
 * adding a draw changes what a given seed produces. noiseBurst() draws from it too, so a burst
 * shifts the faults of later replies.
 */
#include "FaultInjector.h"

FaultInjector::FaultInjector(const FaultOptions& options) : options_(options), rng_(options.seed) {}

void FaultInjector::setOptions(const FaultOptions& options) {
    options_ = options;
    rng_.seed(options.seed);
}

// Rates at or beyond 0 and 1 are settled without a draw, so they do not advance the generator.
bool FaultInjector::chance(double rate) {
    if (rate <= 0.0) {
        return false;
    }
    if (rate >= 1.0) {
        return true;
    }
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < rate;
}

QByteArray FaultInjector::randomBytes(int count) {
    QByteArray bytes(count, '\0');
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : bytes) {
        b = static_cast<char>(byte(rng_));
    }
    return bytes;
}

QVector<LineWrite> FaultInjector::shape(const QByteArray& reply) {
    ++counts_.replies;
    if (chance(options_.dropRate)) {
        ++counts_.dropped;
        return {};
    }
    QByteArray line = reply;
    if (line.size() >= 2 && chance(options_.crcErrorRate)) {
        // Any non-zero change of the last byte breaks the CRC.
        const int flip = std::uniform_int_distribution<int>(1, 255)(rng_);
        line[line.size() - 1] = static_cast<char>(line[line.size() - 1] ^ flip);
        ++counts_.corrupted;
    }
    if ((options_.noiseBeforeBytes > 0 || options_.noiseAfterBytes > 0) &&
        chance(options_.noiseReplyRate)) {
        line =
            randomBytes(options_.noiseBeforeBytes) + line + randomBytes(options_.noiseAfterBytes);
        ++counts_.noisy;
    }

    QVector<LineWrite> writes;
    // Noise is split along with the reply: 10 bytes with chunkSize 4 leave as 4, 4 and 2, the
    // first after replyDelayMs, the others after chunkGapMs. An empty line gives chunk 0, but then
    // the loop never runs.
    const int chunk = options_.chunkSize > 0 ? options_.chunkSize : static_cast<int>(line.size());
    for (int at = 0; at < line.size(); at += chunk) {
        writes.append({at == 0 ? options_.replyDelayMs : options_.chunkGapMs, line.mid(at, chunk)});
    }
    return writes;
}

QByteArray FaultInjector::noiseBurst() {
    ++counts_.noiseBursts;
    return randomBytes(options_.noiseBurstBytes);
}
