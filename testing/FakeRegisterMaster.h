#pragma once

#include "RegisterMaster.h"

#include <QMap>
#include <QPair>
#include <QVector>

// A register master over a plain register map, for tests: reads of unknown
// registers get "illegal data address", a silent fake answers nothing, and
// every request is recorded.
class FakeRegisterMaster : public RegisterMaster {
public:
    struct Sent {
        int station;
        uint8_t function;
        uint16_t reg;
        uint16_t countOrValue;
    };

    QMap<uint16_t, uint16_t> registers;
    QVector<Sent> sent;
    bool silent = false;
    // Stations that never answer (a module gone quiet at its new address).
    QVector<int> silentStations;
    // When set (a kind other than None), every request fails with it: a CRC
    // error, a reply that does not fit, a busy line ...
    MasterError failure;
    // Writes to these registers are answered but not kept (a module that ignores them).
    QVector<uint16_t> ignoredWrites;

    void setStation(int station) override { station_ = station; }
    int station() const override { return station_; }
    int timeoutMs() const override { return 500; }

    MasterResult<QVector<uint16_t>> readRegisters(uint16_t first, uint16_t count) override {
        sent.push_back({station_, 0x03, first, count});
        MasterResult<QVector<uint16_t>> r;
        if (silent || silentStations.contains(station_)) {
            r.error.kind = MasterError::NoReply;
            return r;
        }
        if (!failure.ok()) {
            r.error = failure;
            return r;
        }
        for (uint16_t i = 0; i < count; ++i) {
            const auto it = registers.find(static_cast<uint16_t>(first + i));
            if (it == registers.end()) {
                r.error.kind = MasterError::Exception;
                r.error.exceptionCode = 0x02;
                r.value.clear();
                return r;
            }
            r.value << *it;
        }
        return r;
    }

    MasterError writeRegister(uint16_t reg, uint16_t value) override {
        sent.push_back({station_, 0x06, reg, value});
        MasterError e;
        if (silent || silentStations.contains(station_)) {
            e.kind = MasterError::NoReply;
            return e;
        }
        if (!failure.ok())
            return failure;
        if (!registers.contains(reg)) {
            e.kind = MasterError::Exception;
            e.exceptionCode = 0x02;
            return e;
        }
        if (!ignoredWrites.contains(reg))
            registers[reg] = value;
        return e;
    }

private:
    int station_ = 1;
};
