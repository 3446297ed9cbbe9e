/*
 * Puts one frame before the modules on the line in turn and merges what they send back into the
 * writes the line carries. Each reply passes through its own station's FaultInjector before
 * replies are compared, so a reply lost to faults cannot take part in a collision. A single
 * surviving reply goes out unchanged, while several go through CollideReplies.
 */
#include "SimulatedLine.h"

#include "FrameCodec.h"

#include <algorithm>
#include <climits>

SimulatedLine::SimulatedLine(SimulatedModule& module, FaultInjector& faults) {
    stations_.push_back({&module, &faults, 9600, true});
}

SimulatedModule& SimulatedLine::addStation(TickSource& ticks, const ModuleSettings& settings,
                                           const FaultOptions& faults, int baud) {
    ownedModules_.push_back(std::make_unique<SimulatedModule>(ticks, settings));
    ownedFaults_.push_back(std::make_unique<FaultInjector>(faults));
    // Station holds plain pointers. They stay valid as the vectors grow, because the unique_ptrs
    // move but the objects on the heap do not.
    stations_.push_back({ownedModules_.back().get(), ownedFaults_.back().get(), baud, true});
    return *ownedModules_.back();
}

void SimulatedLine::setAllBauds(int baud) {
    for (Station& station : stations_) {
        station.baud = baud;
    }
}

int SimulatedLine::indexOf(int address) const {
    for (int index = 0; index < size(); ++index) {
        if (stations_[index].module->stationAddress() == address) {
            return index;
        }
    }
    return -1;
}

SimulatedLine::Outcome SimulatedLine::hear(const QByteArray& frame, std::optional<int> lineBaud) {
    Outcome outcome;
    QVector<QVector<LineWrite>> sent;
    for (int index = 0; index < size(); ++index) {
        Station& station = stations_[index];
        if (!station.connected) {
            continue;
        }
        if (lineBaud && *lineBaud != station.baud) {
            outcome.misheard.push_back(index); // it neither acts nor answers
            continue;
        }
        // handleFrame returns only the reply, so a restart shows up as a change in the count. It
        // is noted even when faults then drop the echo.
        const int restartsBefore = station.module->restartCount();
        const auto reply = station.module->handleFrame(frame);
        if (station.module->restartCount() != restartsBefore) {
            outcome.restarted.push_back(index);
        }
        if (!reply) {
            continue;
        }
        outcome.composed.append(*reply);
        QVector<LineWrite> writes = station.faults->shape(*reply);
        if (writes.isEmpty()) {
            outcome.dropped.append(*reply);
            continue;
        }
        sent.append(writes);
    }
    if (sent.size() == 1) {
        outcome.writes = sent.front();
    } else if (sent.size() > 1) {
        outcome.writes = CollideReplies(sent);
        outcome.collided = true;
    }
    return outcome;
}

QVector<LineWrite> CollideReplies(const QVector<QVector<LineWrite>>& replies) {
    QByteArray collided;
    int delayMs = INT_MAX;
    for (const QVector<LineWrite>& writes : replies) {
        QByteArray bytes;
        for (const LineWrite& w : writes) {
            bytes += w.bytes;
        }
        if (!writes.isEmpty()) {
            delayMs = std::min(delayMs, writes.front().delayMs);
        }
        if (collided.isEmpty()) {
            collided = bytes;
            continue;
        }
        // The overlap is ANDed and the longer reply's tail is kept. Replies starting 01 03 and 02
        // 03 give 00 03, since 01 & 02 is 00.
        const qsizetype common = std::min(collided.size(), bytes.size());
        for (qsizetype i = 0; i < common; ++i) {
            collided[i] = static_cast<char>(collided[i] & bytes[i]);
        }
        if (bytes.size() > collided.size()) {
            collided += bytes.mid(collided.size());
        }
    }
    // The early return also protects the index of the last byte below, which needs at least one
    // byte.
    if (collided.isEmpty()) {
        return {};
    }
    // One bit flipped in a frame with a good CRC always fails the check.
    if (CheckCRC(collided, static_cast<int32_t>(collided.size()))) {
        collided[collided.size() - 1] = static_cast<char>(collided[collided.size() - 1] ^ 0x01);
    }
    return {{delayMs == INT_MAX ? 0 : delayMs, collided}};
}
