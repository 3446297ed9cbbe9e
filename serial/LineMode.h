#pragma once

#include "SerialPortLayer.h"

#include <optional>

// The framing a SerialPortLayer mode word asks for, and the flow control of a
// flow word, apart from any serial library's names for them.
struct LineMode {
    enum class Parity { None, Odd, Even };
    enum class Flow { None, Hardware, Software };

    int dataBits = 8; // 5 to 8
    bool twoStopBits = false;
    Parity parity = Parity::None;

    // Start bit, data bits, parity bit and stop bits: the line time of one byte.
    int bitsPerCharacter() const {
        return 1 + dataBits + (parity == Parity::None ? 0 : 1) + (twoStopBits ? 2 : 1);
    }

    // nullopt for a word with bits outside the fields, or mark or space parity.
    static std::optional<LineMode> decode(int32_t mode) {
        constexpr int32_t kDataBitsMask = 0x03;
        constexpr int32_t kStopBitsMask = 0x04;
        constexpr int32_t kParityMask = 0x38;
        if (mode & ~(kDataBitsMask | kStopBitsMask | kParityMask))
            return std::nullopt;
        LineMode line;
        line.dataBits = 5 + (mode & kDataBitsMask);
        line.twoStopBits = (mode & kStopBitsMask) == SerialPortLayer::kStop2;
        switch (mode & kParityMask) {
        case SerialPortLayer::kParityNone:
            line.parity = Parity::None;
            break;
        case SerialPortLayer::kParityOdd:
            line.parity = Parity::Odd;
            break;
        case SerialPortLayer::kParityEven:
            line.parity = Parity::Even;
            break;
        default:
            return std::nullopt; // mark and space have no place in the mode word here
        }
        return line;
    }

    static std::optional<Flow> decodeFlow(int32_t flow) {
        switch (flow) {
        case 0:
            return Flow::None;
        case SerialPortLayer::kFlowHardware:
            return Flow::Hardware;
        case SerialPortLayer::kFlowSoftware:
            return Flow::Software;
        default:
            return std::nullopt; // half of a pair, or both kinds at once
        }
    }
};
