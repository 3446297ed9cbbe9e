// CRC: GetCRC against a bit-by-bit CRC-16/MODBUS (ReferenceCrc.h), and
// CheckCRC against what that reference says about the frame, for every count
// the input asks for (in range or not).
//
// Input: first two bytes are a count for CheckCRC (signed 16-bit, low byte
// first); the rest is the frame.

#include "FrameCodec.h"
#include "FuzzCheck.h"
#include "ReferenceCrc.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

// The product works from a table; the reference goes bit by bit.
uint16_t referenceCrc(const uint8_t* data, size_t n) {
    return ReferenceCrc::bitwise(data, n);
}

bool referenceCheck(const QByteArray& frame, int32_t nums) {
    if (nums < 3 || nums > frame.size())
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.constData());
    const uint16_t crc = referenceCrc(bytes, static_cast<size_t>(nums - 2));
    return bytes[nums - 2] == (crc & 0xFF) && bytes[nums - 1] == (crc >> 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The self-test of the reference: "123456789" gives the standard check value.
    static const bool referenceOk =
        referenceCrc(reinterpret_cast<const uint8_t*>("123456789"), 9) == 0x4B37;
    FUZZ_CHECK(referenceOk);

    if (size < 2 || size - 2 > 32767)
        return 0;
    const auto askedNums = static_cast<int16_t>(data[0] | (data[1] << 8));
    const uint8_t* body = data + 2;
    const auto n = static_cast<int16_t>(size - 2);
    // A heap copy of exactly n bytes, so a read past the end is caught.
    const QByteArray frame(reinterpret_cast<const char*>(body), n);

    // GetCRC over every prefix length that the input names, kept within the data.
    const uint16_t full = referenceCrc(body, static_cast<size_t>(n));
    uint8_t lo = 0, hi = 0;
    GetCRC(frame, n, lo, hi);
    FUZZ_CHECK(lo == (full & 0xFF) && hi == (full >> 8));
    if (askedNums >= 0 && askedNums <= n) {
        GetCRC(frame, askedNums, lo, hi);
        const uint16_t part = referenceCrc(body, static_cast<size_t>(askedNums));
        FUZZ_CHECK(lo == (part & 0xFF) && hi == (part >> 8));
    }

    // The CRC written into the two bytes that follow the covered ones.
    QByteArray withCrc = frame;
    withCrc.append(2, '\0');
    auto* w = reinterpret_cast<uint8_t*>(withCrc.data());
    GetCRC(w, n, w[n], w[n + 1]);
    FUZZ_CHECK(w[n] == (full & 0xFF) && w[n + 1] == (full >> 8));

    // CheckCRC agrees with the reference for the whole frame and any count.
    FUZZ_CHECK(CheckCRC(frame, n) == referenceCheck(frame, n));
    FUZZ_CHECK(CheckCRC(frame, askedNums) == referenceCheck(frame, askedNums));
    // A frame with its own CRC passes (once it has at least 3 bytes) ...
    const int32_t total = n + 2;
    FUZZ_CHECK(CheckCRC(withCrc, total) == (total >= 3));
    // ... and fails with any one bit flipped: CRC-16 catches every single-bit error.
    if (total >= 3 && n > 0) {
        const size_t bit = static_cast<size_t>(full) % (static_cast<size_t>(total) * 8);
        withCrc[static_cast<qsizetype>(bit / 8)] =
            static_cast<char>(withCrc[static_cast<qsizetype>(bit / 8)] ^ (1 << (bit % 8)));
        FUZZ_CHECK(!CheckCRC(withCrc, total));
    }
    return 0;
}
