#pragma once

#include <cstddef>
#include <cstdint>

// FNV-1a, 64 bits: the cheap hash the port layers fold their present-devices
// stamps with.
class Fnv1a {
public:
    void addBytes(const void* bytes, size_t count) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < count; ++i)
            addByte(p[i]);
    }

    // Lowest byte first whatever the machine's byte order, so a stamp does
    // not depend on it.
    void addNumber(uint64_t number) {
        for (int i = 0; i < 8; ++i)
            addByte(static_cast<unsigned char>(number >> (8 * i)));
    }

    uint64_t value() const { return hash_; }

private:
    void addByte(unsigned char byte) {
        hash_ ^= byte;
        hash_ *= 0x100000001B3ULL;
    }

    uint64_t hash_ = 0xCBF29CE484222325ULL;
};
