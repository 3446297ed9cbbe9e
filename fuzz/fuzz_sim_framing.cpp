// The simulator's framing: bytes arrive in chunks, a quiet gap ends a
// gathering, the frame goes to the module, and a client at the wrong line
// speed gets the reply garbled. A plain model of the gathering (every byte
// counted, the 256-byte rule applied at the gap) runs beside it:
//  - a gathering of at most 256 bytes comes out as that frame, byte for byte;
//  - a longer one comes out as no frame, all its bytes counted as noise, and
//    the noise count is the sum of those gatherings;
//  - the gatherer never holds more than one byte past a frame;
//  - a garbled reply has the reply's length, every byte changed, and never
//    passes the CRC check; the same seed garbles the same way.
//
// Input: one byte for the garbling seed, then a series of chunks, each
//   flags (bit 0: a quiet gap follows the chunk; bits 1..3: repeat the chunk
//          that many times more, so gatherings outgrow a frame),
//   length, that many bytes.
// -max_len 512: with the repeats, one chunk alone outgrows a frame eight times.

#include "FrameCodec.h"
#include "FrameGatherer.h"
#include "FuzzCheck.h"
#include "ManualTickSource.h"
#include "SimulatedModule.h"
#include "SpeedMismatchGarbler.h"
#include "TickSource.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

// Two garblers from one seed, used in step: the same seed must garble alike.
void checkGarbled(SpeedMismatchGarbler& garbler, SpeedMismatchGarbler& replay,
                  const QByteArray& reply) {
    const QByteArray garbled = garbler.garble(reply);
    FUZZ_CHECK(garbled.size() == reply.size());
    for (qsizetype i = 0; i < reply.size(); ++i)
        FUZZ_CHECK(garbled[i] != reply[i]);
    FUZZ_CHECK(!CheckCRC(garbled, static_cast<int32_t>(garbled.size())));
    FUZZ_CHECK(replay.garble(reply) == garbled);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    SpeedMismatchGarbler garbler(data[0]);
    SpeedMismatchGarbler replay(data[0]);
    ManualTickSource ticks(1000);
    SimulatedModule module(ticks);
    FrameGatherer gatherer;
    QByteArray model; // the gathering's bytes as long as it can still be a frame
    quint64 modelSize = 0;
    quint64 modelNoise = 0;

    const auto quietGap = [&] {
        const FrameGatherer::Ended ended = gatherer.end();
        FUZZ_CHECK(gatherer.size() == 0);
        if (modelSize > FrameGatherer::kMaxFrameBytes) {
            FUZZ_CHECK(ended.frame.isEmpty());
            FUZZ_CHECK(ended.noiseBytes == modelSize);
            modelNoise += modelSize;
        } else {
            FUZZ_CHECK(ended.frame == model);
            FUZZ_CHECK(ended.noiseBytes == 0);
            if (const auto reply = module.handleFrame(ended.frame))
                checkGarbled(garbler, replay, *reply);
        }
        FUZZ_CHECK(gatherer.totalNoiseBytes() == modelNoise);
        model.clear();
        modelSize = 0;
    };

    size_t pos = 1;
    while (pos + 2 <= size) {
        const uint8_t flags = data[pos];
        const size_t length = data[pos + 1];
        pos += 2;
        const size_t take = length < size - pos ? length : size - pos;
        const auto* chunk = reinterpret_cast<const char*>(data + pos);
        pos += take;
        for (int copy = 0; copy <= ((flags >> 1) & 0x07); ++copy) {
            gatherer.append(chunk, static_cast<qsizetype>(take));
            modelSize += take;
            if (modelSize <= FrameGatherer::kMaxFrameBytes)
                model.append(chunk, static_cast<qsizetype>(take));
            FUZZ_CHECK(gatherer.size() == modelSize);
            FUZZ_CHECK(gatherer.isNoise() == (modelSize > FrameGatherer::kMaxFrameBytes));
            FUZZ_CHECK(gatherer.keptBytes() <= FrameGatherer::kMaxFrameBytes + 1);
        }
        if (flags & 0x01)
            quietGap();
    }
    quietGap();
    return 0;
}
