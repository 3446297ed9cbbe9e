#pragma once

#include "TickSource.h"

#include <cstdint>

// A tick counter that tests set by hand.
class ManualTickSource : public TickSource {
public:
    explicit ManualTickSource(uint32_t start = 0) : now_(start) {}
    uint32_t GetTickCount() override { return now_; }
    void set(uint32_t now) { now_ = now; }
    void advance(uint32_t ms) { now_ += ms; }

private:
    uint32_t now_;
};
