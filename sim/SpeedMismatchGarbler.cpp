#include "SpeedMismatchGarbler.h"

#include "FrameCodec.h"

QByteArray SpeedMismatchGarbler::garble(const QByteArray& bytes) {
    QByteArray out = bytes;
    std::uniform_int_distribution<int> flip(1, 255);
    for (auto& b : out) {
        b = static_cast<char>(b ^ flip(rng_));
    }
    // About one garbling in 65536 would pass the check by chance; one bit
    // flipped in a frame with a good CRC always fails it. The bit is chosen
    // so that the last byte still differs from the reply's.
    if (CheckCRC(out, static_cast<int32_t>(out.size()))) {
        const qsizetype last = out.size() - 1;
        const char bit = (out[last] ^ 0x01) == bytes[last] ? 0x02 : 0x01;
        out[last] = static_cast<char>(out[last] ^ bit);
    }
    return out;
}

QVector<LineWrite> SpeedMismatchGarbler::garble(const QVector<LineWrite>& writes) {
    QByteArray whole;
    for (const LineWrite& w : writes) {
        whole += w.bytes;
    }
    const QByteArray garbled = garble(whole);
    QVector<LineWrite> out;
    qsizetype at = 0;
    for (const LineWrite& w : writes) {
        out.append({w.delayMs, garbled.mid(at, w.bytes.size())});
        at += w.bytes.size();
    }
    return out;
}
