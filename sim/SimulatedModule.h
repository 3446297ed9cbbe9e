#pragma once

#include "RegisterRequest.h"
#include "TemperatureModel.h"
#include "TickSource.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>

// Start values of a module, as it comes out of its box unless told otherwise.
struct ModuleSettings {
    uint8_t stationAddress = 1;
    uint8_t baudCode = 5; // 9600
    uint8_t stopBitsCode = 0;
    uint8_t parityCode = 0;
    uint16_t deviceId = 0x1234;
    uint32_t restartSilenceMs = 1000;
};

// The TQM6C250 as seen from its serial line: its holding registers and its
// Modbus RTU slave logic for functions 03 and 06. It takes one whole frame at
// a time (the line server cuts frames at the quiet gap) and gives the reply, or
// nothing where a real module stays silent. Time comes from the tick source:
// the readings drift with it and the restart silence is measured with it.
class SimulatedModule {
public:
    static constexpr int kChannels = TemperatureModel::kChannels;

    explicit SimulatedModule(TickSource& ticks, const ModuleSettings& settings = {});

    // Frames addressed to the station address or to 00 are answered (the tool
    // sends its default and its offset writes to 00). A bad CRC, another
    // station's frame, a fragment and anything during the restart silence get
    // no reply. The reply carries the request's address byte.
    std::optional<QByteArray> handleFrame(const QByteArray& frame);
    // The reply handleFrame would give, with the module left as it is: a
    // request sent at the wrong line speed reaches a real module as garbage,
    // so nothing it asks for happens.
    std::optional<QByteArray> replyWithoutActing(const QByteArray& frame) const;

    // The value a read of this register would give now; nullopt where a read
    // gives "illegal data address".
    std::optional<uint16_t> readRegister(uint16_t reg) const;

    uint8_t stationAddress() const { return stationAddress_; }
    uint8_t baudCode() const { return baudCode_; }
    uint8_t stopBitsCode() const { return stopBitsCode_; }
    uint8_t parityCode() const { return parityCode_; }
    uint16_t deviceId() const { return deviceId_; }
    uint8_t inputType(int ch) const { return inputTypes_[ch]; }
    int16_t offsetTenths(int ch) const { return offsets_[ch]; }

    // Readings as the registers hold them: offset applied, error values for a
    // broken sensor. The 0.1-degree value is the 0.01-degree one rounded.
    int32_t readingHundredths(int ch) const;
    int16_t readingTenths(int ch) const;
    int16_t deviceTemperatureTenths() const;

    void setBroken(int ch, bool broken) { broken_[ch] = broken; }
    bool isBroken(int ch) const { return broken_[ch]; }
    TemperatureModel& sensors() { return sensors_; }

    bool isRestarting() const;
    int restartCount() const { return restartCount_; }
    uint32_t restartSilenceMs() const { return restartSilenceMs_; }

private:
    std::optional<QByteArray> answer(const QByteArray& frame);
    std::optional<QByteArray> readHoldingRegisters(const RegisterRequest& asked);
    std::optional<QByteArray> writeSingleRegister(const RegisterRequest& asked);
    // 0 when the value was stored, else the exception code.
    uint8_t storeRegister(uint16_t reg, uint16_t value);
    uint32_t now() const;
    uint32_t elapsedMs() const;

    TickSource& ticks_;
    uint32_t startTick_;
    uint8_t stationAddress_;
    uint8_t baudCode_;
    uint8_t stopBitsCode_;
    uint8_t parityCode_;
    uint16_t deviceId_;
    std::array<uint8_t, kChannels> inputTypes_;
    std::array<int16_t, kChannels> offsets_{};
    std::array<bool, kChannels> broken_{};
    TemperatureModel sensors_;
    uint32_t restartSilenceMs_;
    std::optional<uint32_t> restartTick_;
    std::optional<uint32_t> frameTick_; // set while a frame is being answered
    int restartCount_ = 0;
};
