#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// CRC-16/MODBUS written for the checks, apart from the product's: reflected
// polynomial 0xA001, initial 0xFFFF, no final XOR ("123456789" gives 0x4B37).
namespace ReferenceCrc {

// One byte into the CRC, bit by bit.
inline uint16_t step(uint16_t crc, uint8_t byte) {
    crc = static_cast<uint16_t>(crc ^ byte);
    for (int k = 0; k < 8; ++k)
        crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    return crc;
}

// Bit by bit: the plain route, not the product's table.
inline uint16_t bitwise(const uint8_t* data, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i)
        crc = step(crc, data[i]);
    return crc;
}

// The same through a table of every byte's step from 0, built once: for the
// targets that work out a CRC for every reply of a run.
inline uint16_t tabled(const uint8_t* data, size_t n) {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned v = 0; v < 256; ++v)
            t[v] = step(0, static_cast<uint8_t>(v));
        return t;
    }();
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

} // namespace ReferenceCrc
