/*
 * Answers one request frame at a time from registers held as members. handleFrame fixes the time
 * and passes the frame to answer, which decides between silence, an exception and the read or
 * write path. Reads go through readRegister and writes through storeRegister, whose result selects
 * echo or exception. Readings are computed on demand from the temperature model, the offsets and
 * the broken flags, so none is stored.
 */
#include "SimulatedModule.h"

#include "FrameCodec.h"
#include "ModbusException.h"
#include "ModuleQuantities.h"
#include "RegisterRequest.h"
#include "Registers.h"

#include <algorithm>
#include <cmath>

namespace {

// Address and function take one byte each, register and count or value two each, and the CRC two:
// 1 + 1 + 2 + 2 + 2 = 8.
constexpr int kRequestLength = 8;
constexpr int kMaxReadCount = 125; // what one reply frame can carry

using ModbusException::kIllegalDataAddress;
using ModbusException::kIllegalDataValue;
using ModbusException::kIllegalFunction;

} // namespace

SimulatedModule::SimulatedModule(TickSource& ticks, const ModuleSettings& settings)
    : ticks_(ticks), startTick_(ticks.GetTickCount()), stationAddress_(settings.stationAddress),
      baudCode_(settings.baudCode), stopBitsCode_(settings.stopBitsCode),
      parityCode_(settings.parityCode), deviceId_(settings.deviceId),
      // PT100 on most channels, a PT1000 on the water loop and a K couple in the oven.
      inputTypes_{0x00, 0x00, 0x00, 0x01, 0x10, 0x00},
      restartSilenceMs_(settings.restartSilenceMs) {}

uint32_t SimulatedModule::now() const {
    // Time is frozen while a frame is being answered and live otherwise, as for a reading asked
    // for directly.
    return frameTick_ ? *frameTick_ : ticks_.GetTickCount();
}

uint32_t SimulatedModule::elapsedMs() const {
    // Unsigned subtraction stays right across one wrap of the tick counter: start 0xFFFFFFF0 and
    // now 0x10 give 32 ms.
    return now() - startTick_;
}

bool SimulatedModule::isRestarting() const {
    // The end is exclusive: with a silence of 1000 ms, a frame 999 ms after the restart is ignored
    // and one at 1000 ms is answered.
    return restartTick_ && now() - *restartTick_ < restartSilenceMs_;
}

int32_t SimulatedModule::readingHundredths(int ch) const {
    if (broken_[ch]) {
        return TEMP_0_01_ERROR;
    }
    // Offsets are in tenths, hence the factor 10: a sensor value of 2534 with offset -5 reads
    // 2484.
    return sensors_.channelHundredths(ch, elapsedMs()) + 10 * offsets_[ch];
}

int16_t SimulatedModule::readingTenths(int ch) const {
    if (broken_[ch]) {
        // The error value has its own constant on this scale, so it must be returned before the
        // division by 10 below.
        return TEMP_0_1_ERROR;
    }
    // Rounded to nearest, halves away from zero, then held within 16 bits.
    const long tenths = std::lround(readingHundredths(ch) / 10.0);
    // The limits are applied while the value is still a long, because narrowing first could turn a
    // large reading into one of the opposite sign.
    return static_cast<int16_t>(std::max(-32768L, std::min(32767L, tenths)));
}

int16_t SimulatedModule::deviceTemperatureTenths() const {
    return sensors_.deviceTenths(elapsedMs());
}

std::optional<uint16_t> SimulatedModule::readRegister(uint16_t reg) const {
    switch (reg) {
    case REG_STOP_BITS:
        return stopBitsCode_;
    case REG_PARITY:
        return parityCode_;
    case REG_STATION_ADDR:
        return stationAddress_;
    case REG_BAUD:
        return baudCode_;
    case REG_DEVICE_TEMP:
        return static_cast<uint16_t>(deviceTemperatureTenths());
    case REG_DEVICE_ID:
        return deviceId_;
    default:
        break;
    }
    if (reg >= REG_TEMP_0_1 && reg < REG_TEMP_0_1 + kChannels) {
        // Negative values travel as two's complement: -183 tenths becomes 0xFF49.
        return static_cast<uint16_t>(readingTenths(reg - REG_TEMP_0_1));
    }
    if (reg >= REG_INPUT_TYPE && reg < REG_INPUT_TYPE + kChannels) {
        return inputTypes_[reg - REG_INPUT_TYPE];
    }
    if (reg >= REG_TEMP_0_01 && reg < REG_TEMP_0_01 + 2 * kChannels) {
        // Two registers serve each channel, so index 9 is the low half of channel 4. A reading of
        // -1830 is 0xFFFFF8DA, sent as 0xFFFF and then 0xF8DA.
        const int index = reg - REG_TEMP_0_01;
        const auto value = static_cast<uint32_t>(readingHundredths(index / 2));
        // The first register of a pair holds the high half.
        return static_cast<uint16_t>(index % 2 == 0 ? value >> 16 : value & 0xFFFF);
    }
    if (reg >= REG_OFFSET && reg < REG_OFFSET + kChannels) {
        return static_cast<uint16_t>(offsets_[reg - REG_OFFSET]);
    }
    return std::nullopt; // REG_RESTART is write-only; the rest does not exist
}

uint8_t SimulatedModule::storeRegister(uint16_t reg, uint16_t value) {
    using ModuleQuantities::Access;
    const ModuleQuantities::Quantity* quantity = ModuleQuantities::At(reg);
    // Access is checked before the value, so a write to a read-only register reports the address
    // whatever value it carries.
    if (quantity == nullptr || quantity->access == Access::Read) {
        return kIllegalDataAddress; // read-only or not there
    }
    if (!quantity->accepts(value)) {
        return kIllegalDataValue;
    }
    // Position within a quantity that spans several registers. The switch goes by the first
    // register, so one case serves all channels.
    const int ch = reg - quantity->first;
    switch (quantity->first) {
    case REG_STOP_BITS:
        stopBitsCode_ = static_cast<uint8_t>(value);
        break;
    case REG_PARITY:
        parityCode_ = static_cast<uint8_t>(value);
        break;
    case REG_STATION_ADDR:
        stationAddress_ = static_cast<uint8_t>(value);
        break;
    case REG_BAUD:
        baudCode_ = static_cast<uint8_t>(value);
        break;
    case REG_RESTART:
        // The silence counts from this frame's tick. answer tested isRestarting before the write,
        // so the restart command itself still gets its echo.
        restartTick_ = now();
        ++restartCount_;
        break;
    case REG_INPUT_TYPE:
        inputTypes_[ch] = static_cast<uint8_t>(value);
        break;
    case REG_OFFSET:
        offsets_[ch] = static_cast<int16_t>(value);
        break;
    default:
        return kIllegalDataAddress;
    }
    return 0;
}

std::optional<QByteArray> SimulatedModule::handleFrame(const QByteArray& frame) {
    // One instant for the whole frame: both halves of a 32-bit reading and
    // all registers of one reply come from the same moment.
    frameTick_ = ticks_.GetTickCount();
    auto reply = answer(frame);
    // Without the reset, later direct readings would stay frozen at the time of this frame.
    frameTick_.reset();
    return reply;
}

std::optional<QByteArray> SimulatedModule::replyWithoutActing(const QByteArray& frame) const {
    // The copy reads the same tick source but has its own registers, restart tick and count, so a
    // write or restart in the frame vanishes with it.
    SimulatedModule copy(*this); // a few hundred bytes of registers
    return copy.handleFrame(frame);
}

std::optional<QByteArray> SimulatedModule::answer(const QByteArray& frame) {
    // Four bytes are the least that hold an address, a function and a CRC. Passing this test is
    // what makes reading frame[0] and frame[1] below valid.
    if (frame.size() < 4 || !CheckCRC(frame, static_cast<int32_t>(frame.size()))) {
        return std::nullopt;
    }
    const auto addr = static_cast<uint8_t>(frame[0]);
    if (addr != stationAddress_ && addr != 0) {
        return std::nullopt;
    }
    if (isRestarting()) {
        return std::nullopt;
    }
    const auto function = static_cast<uint8_t>(frame[1]);
    // A frame too short to name its registers is still answered by its station and function.
    const RegisterRequest asked =
        RegisterRequest::ofFrame(frame).value_or(RegisterRequest{addr, function, 0, 0});
    // The function is judged before the length, so an unsupported function gets kIllegalFunction
    // at any length, and only a read or write of the wrong length gets kIllegalDataValue.
    if (!asked.isRead() && !asked.isWrite()) {
        return asked.exceptionReply(kIllegalFunction);
    }
    if (frame.size() != kRequestLength) {
        return asked.exceptionReply(kIllegalDataValue);
    }
    return asked.isRead() ? readHoldingRegisters(asked) : writeSingleRegister(asked);
}

std::optional<QByteArray> SimulatedModule::readHoldingRegisters(const RegisterRequest& asked) {
    const uint16_t count = asked.countOrValue;
    if (count < 1 || count > kMaxReadCount) {
        return asked.exceptionReply(kIllegalDataValue);
    }
    QVector<uint16_t> values;
    values.reserve(count);
    // The 32-bit counter keeps a read from wrapping to register 0. Address 0xFFFF with count 2
    // reaches 0x10000, which yields no value and so an exception. One unreadable register refuses
    // the whole read, and the values gathered so far are discarded.
    for (uint32_t reg = asked.address; reg < uint32_t{asked.address} + count; ++reg) {
        const auto value = reg <= 0xFFFF ? readRegister(static_cast<uint16_t>(reg)) : std::nullopt;
        if (!value) {
            return asked.exceptionReply(kIllegalDataAddress);
        }
        values << *value;
    }
    return asked.readReply(values);
}

std::optional<QByteArray> SimulatedModule::writeSingleRegister(const RegisterRequest& asked) {
    // The echo is composed before the value takes effect, so a new station
    // address answers from the next frame on.
    const uint8_t code = storeRegister(asked.address, asked.countOrValue);
    if (code != 0) {
        return asked.exceptionReply(code);
    }
    // The echo is built from the request, not from the registers, so it carries the address byte
    // the master used even when stationAddress_ has just changed.
    return asked.echoReply();
}
