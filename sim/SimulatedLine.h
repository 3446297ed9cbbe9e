#pragma once

#include "FaultInjector.h"
#include "SimulatedModule.h"

#include <QByteArray>
#include <QVector>
#include <memory>
#include <vector>

// The modules on one RS-485 pair, in the order of their stations. Each has
// its own registers, faults and line speed (the one it came up with, then the
// one its registers ask for after a restart). Every module hears every
// frame; one whose speed is not the line's takes it for noise and keeps
// quiet. Where two or more answer the same frame (a request to 00, or two
// modules set to one address), their replies collide (CollideReplies).
class SimulatedLine {
public:
    // What one frame brought about on the line.
    struct Outcome {
        QVector<QByteArray> composed; // the replies as the modules gave them, before faults
        QVector<QByteArray> dropped;  // of those, the ones their faults kept off the line
        std::vector<int> restarted;   // stations (indexes) whose restart began
        std::vector<int> misheard;    // stations (indexes) at another speed: noise to them
        QVector<LineWrite> writes;    // what goes onto the line
        bool collided = false;
    };

    // A line of one module that the caller owns.
    SimulatedLine(SimulatedModule& module, FaultInjector& faults);
    // An empty line; addStation fills it.
    SimulatedLine() = default;
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    // A module the line owns, at the given line speed.
    SimulatedModule& addStation(TickSource& ticks, const ModuleSettings& settings,
                                const FaultOptions& faults, int baud);

    int size() const { return static_cast<int>(stations_.size()); }
    SimulatedModule& module(int index) const { return *stations_[index].module; }
    FaultInjector& faults(int index) const { return *stations_[index].faults; }
    int baud(int index) const { return stations_[index].baud; }
    void setBaud(int index, int baud) { stations_[index].baud = baud; }
    void setAllBauds(int baud);
    // A module taken off the pair (pulled out, powered down) hears nothing
    // and keeps its registers until it is put back.
    void setConnected(int index, bool connected) { stations_[index].connected = connected; }
    bool isConnected(int index) const { return stations_[index].connected; }
    // The index of the module at this station address, or -1.
    int indexOf(int address) const;

    // The frame as every module on the line hears it, the line running at
    // lineBaud; a module at another speed hears noise. Without a speed
    // (nullopt) every module understands, whatever its own.
    Outcome hear(const QByteArray& frame, std::optional<int> lineBaud);

private:
    struct Station {
        SimulatedModule* module;
        FaultInjector* faults;
        int baud;
        bool connected = true;
    };
    std::vector<Station> stations_;
    std::vector<std::unique_ptr<SimulatedModule>> ownedModules_;
    std::vector<std::unique_ptr<FaultInjector>> ownedFaults_;
};

// What the master receives when several modules answer one frame at once.
// Every module starts its reply after the same turnaround, so the replies lie
// over each other from their first byte; on the pair a driver sending a 0
// (space) outweighs one sending a 1, so each byte received is the bitwise AND
// of the bytes sent at that place, and the whole is as long as the longest
// reply. It comes after the shortest of the replies' own delays. Two drivers
// never start within the same bit time, so even equal replies (the echo of a
// write to 00) do not come through whole: where the AND still passes the CRC
// check, the low bit of its last byte is flipped. The result never passes it.
QVector<LineWrite> CollideReplies(const QVector<QVector<LineWrite>>& replies);
