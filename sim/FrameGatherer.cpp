#include "FrameGatherer.h"

#include <algorithm>

void FrameGatherer::append(const char* data, qsizetype size) {
    if (size <= 0) {
        return;
    }
    size_ += static_cast<quint64>(size);
    // One byte past a frame is enough to know the gathering is noise.
    const qsizetype room = kMaxFrameBytes + 1 - kept_.size();
    if (room > 0) {
        kept_.append(data, std::min(room, size));
    }
}

FrameGatherer::Ended FrameGatherer::end() {
    Ended ended;
    if (isNoise()) {
        ended.noiseBytes = size_;
        totalNoiseBytes_ += size_;
    } else {
        ended.frame = kept_;
    }
    kept_.clear();
    size_ = 0;
    return ended;
}
