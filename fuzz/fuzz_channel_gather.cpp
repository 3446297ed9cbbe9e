// The channel's gathering, driven through the fake port layer and a hand-set
// tick counter: random chunk sizes, random time between polls, tick counts
// near the 32-bit wrap, takes at any moment, opens, closes and sends between.
// A reference model of the poll runs alongside and must agree at every step:
//  - DataLen never exceeds the 20480-byte gathering buffer;
//  - GetData gives exactly the bytes read, in order, as far as they fitted,
//    and with nothing gathered the one byte left at the buffer's start;
//  - opening, closing and sending leave the gathered bytes alone, and the
//    poll runs or stops as each outcome of an open says;
//  - OnComm fires on exactly the polls that find more than 100 ms (by the
//    unsigned 32-bit difference) since the last chunk of a pending reply,
//    never when that gap is 100 ms or less.

#include "FuzzCheck.h"
#include "FuzzPortLayer.h"
#include "ManualTickSource.h"
#include "TickSource.h"
#include "cComm.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
    // Up to n bytes, fewer at the end of the input; no copy: the input outlives
    // the run, and ASan still sees any read past what was taken.
    QByteArray bytes(size_t n) {
        const size_t take = std::min(n, size_ - std::min(pos_, size_));
        const QByteArray out = QByteArray::fromRawData(reinterpret_cast<const char*>(data_ + pos_),
                                                       static_cast<qsizetype>(take));
        pos_ += take;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// What the poll should do, written from the channel's rules.
struct ChannelModel {
    std::vector<QByteArray> pending; // chunks queued in the layer; those before front are read
    size_t front = 0;
    qsizetype frontRead = 0; // bytes of the front chunk read already
    QByteArray gathered;     // bytes gathered and not taken
    bool gapIdle = true;
    uint32_t lastRecvTick = 0;
    // The buffer is not cleared by a take: its first byte is what the last
    // reply that started at position 0 left there, 0 before any byte came.
    char firstByte = 0;

    // One poll at tick `now`; gives whether OnComm must fire.
    bool poll(uint32_t now) {
        if (front < pending.size()) {
            const QByteArray& chunk = pending[front];
            const qsizetype n =
                std::min<qsizetype>(chunk.size() - frontRead, cComm::kReadChunkSize);
            const qsizetype room = cComm::kRecvBufSize - gathered.size();
            if (gathered.isEmpty() && room > 0)
                firstByte = chunk.at(frontRead);
            gathered.append(chunk.constData() + frontRead, std::min(n, room));
            frontRead += n;
            if (frontRead == chunk.size()) {
                ++front;
                frontRead = 0;
            }
            gapIdle = false;
            lastRecvTick = now;
        }
        if (!gapIdle && now - lastRecvTick > 100u) {
            gapIdle = true;
            return true;
        }
        return false;
    }
};

// A chunk whose bytes tell where they came from, so a lost or doubled byte
// shows. The pattern repeats every 251 bytes, so a chunk is a view into a
// table built once (never freed, nothing copied).
QByteArray patternChunk(uint32_t& counter, int size) {
    constexpr int kPeriod = 251;
    constexpr int kLongest = 4095;
    static const QByteArray table = [] {
        QByteArray t(kPeriod + kLongest, '\0');
        for (int i = 0; i < t.size(); ++i)
            t[i] = static_cast<char>((static_cast<uint32_t>(i) * 7u + 3u) % 251u);
        return t;
    }();
    FUZZ_CHECK(size >= 0 && size <= kLongest);
    const QByteArray out = QByteArray::fromRawData(table.constData() + counter % kPeriod, size);
    counter += static_cast<uint32_t>(size);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    FuzzPortLayer layer;
    ManualTickSource ticks(in.u32());
    // One timer for every input, as a window lends its timer for its lifetime; a
    // channel takes it over stopped and lets go of it when it is destroyed. Never
    // freed, so it outlives the application object in the replay test too.
    static QTimer* const timer = new QTimer;
    QTimer& pollTimer = *timer;
    pollTimer.stop();
    cComm channel(layer, ticks);
    channel.InitObject(&pollTimer);
    FUZZ_CHECK(channel.OpenComm(1, 9600, 0, 0) == cComm::OpenOk);

    ChannelModel model;
    // Grown once rather than by doubling: the gathering fills 20 KB within a
    // few operations.
    model.gathered.reserve(cComm::kRecvBufSize);
    model.pending.reserve(64);
    int onCommFired = 0;
    QObject::connect(&channel, &cComm::OnComm, [&] {
        ++onCommFired;
        // Raised inside the poll: the gap since the last chunk must be past 100 ms.
        FUZZ_CHECK(ticks.GetTickCount() - model.lastRecvTick > 100u);
    });

    uint32_t patternCounter = 0;
    int ops = 0;
    while (!in.empty() && ops++ < 4000) {
        const uint8_t op = in.byte();
        switch (op % 8) {
        case 0: { // a chunk from the input, 0..63 bytes
            const QByteArray chunk = in.bytes(static_cast<size_t>(op >> 3) * 2);
            if (!chunk.isEmpty()) {
                layer.queueRead(chunk);
                model.pending.push_back(chunk);
            }
            break;
        }
        case 1: { // a large patterned chunk, up to 4095 bytes (several reads)
            const int n = in.u16() % 4096;
            if (n > 0) {
                const QByteArray chunk = patternChunk(patternCounter, n);
                layer.queueRead(chunk);
                model.pending.push_back(chunk);
            }
            break;
        }
        case 2:   // time passes, then a poll (when the timer runs)
        case 3: { // a short step near the gap: 0..127 ms
            const uint32_t step = (op % 8 == 2) ? in.byte() : (in.byte() & 0x7F);
            ticks.advance(step);
            if (!pollTimer.isActive())
                break;
            const uint32_t now = ticks.GetTickCount();
            const bool mustFire = model.poll(now);
            const int before = onCommFired;
            // The timer's tick, delivered as the event loop does: its timer event,
            // on which it emits timeout (an invoke by meta-method compares type
            // names on every call).
            QTimerEvent tick(pollTimer.timerId());
            FUZZ_CHECK(QCoreApplication::sendEvent(&pollTimer, &tick));
            FUZZ_CHECK(onCommFired - before == (mustFire ? 1 : 0));
            FUZZ_CHECK(channel.DataLen() >= 0 && channel.DataLen() <= cComm::kRecvBufSize);
            FUZZ_CHECK(channel.DataLen() == model.gathered.size());
            break;
        }
        case 4: { // jump the tick counter, often right below the wrap
            const uint32_t to = (op & 0x80) ? 0xFFFFFF00u + in.byte() : in.u32();
            ticks.set(to);
            break;
        }
        case 5: { // the host takes the gathered bytes
            const QByteArray got = channel.GetData();
            if (model.gathered.isEmpty())
                FUZZ_CHECK(got.size() == 1 && got.at(0) == model.firstByte);
            else
                FUZZ_CHECK(got == model.gathered);
            model.gathered.resize(0); // keeps the room reserved
            FUZZ_CHECK(channel.DataLen() == 0);
            break;
        }
        case 6: { // opens and closes; none of them touches the gathered bytes
            const bool wasOpen = channel.PortOpen();
            const bool wasPolling = pollTimer.isActive();
            switch ((op >> 3) % 4) {
            case 0: // close (the poll keeps running), or open again
                if (wasOpen) {
                    channel.CloseComm();
                    FUZZ_CHECK(pollTimer.isActive() == wasPolling);
                } else {
                    FUZZ_CHECK(channel.OpenComm(1 + (op >> 7), 9600, 0, 0) == cComm::OpenOk);
                    FUZZ_CHECK(pollTimer.isActive());
                }
                break;
            case 1: // a port that does not open stops the poll
                if (wasOpen) {
                    FUZZ_CHECK(channel.OpenComm(3, 9600, 0, 0) == cComm::AlreadyOpen);
                    FUZZ_CHECK(pollTimer.isActive() == wasPolling);
                } else {
                    FUZZ_CHECK(channel.OpenComm(3, 9600, 1, 2) == cComm::OpenFailed);
                    FUZZ_CHECK(!pollTimer.isActive());
                }
                break;
            case 2: // a speed outside the table leaves the poll as it was
                FUZZ_CHECK(channel.OpenComm(1, 43000, 0, 0) ==
                           (wasOpen ? cComm::AlreadyOpen : cComm::BadSpeed));
                FUZZ_CHECK(pollTimer.isActive() == wasPolling);
                break;
            case 3: // closing twice, as the window's unload does
                channel.CloseComm();
                channel.CloseComm();
                FUZZ_CHECK(!channel.PortOpen());
                FUZZ_CHECK(pollTimer.isActive() == wasPolling);
                break;
            }
            FUZZ_CHECK(channel.DataLen() == model.gathered.size());
            break;
        }
        case 7:
            if (op & 0x80) { // reads with nothing queued fail instead of giving 0
                const int32_t failure =
                    (op & 0x40) ? SerialPortLayer::SioBadPort : SerialPortLayer::SioIoError;
                layer.idleReadResult = layer.idleReadResult == 0 ? failure : 0;
                break;
            }
            // a frame goes out; the gathered bytes stay as they are
            channel.SendData(in.bytes(8));
            FUZZ_CHECK(channel.DataLen() == model.gathered.size());
            break;
        }
    }
    const QByteArray rest = channel.GetData();
    FUZZ_CHECK(rest ==
               (model.gathered.isEmpty() ? QByteArray(1, model.firstByte) : model.gathered));
    return 0;
}
