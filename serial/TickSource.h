#pragma once

#include <QElapsedTimer>
#include <cstdint>

// A 32-bit millisecond tick counter; the channel measures the reply gap with it.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual uint32_t GetTickCount() = 0;
};

// Monotonic milliseconds since the source was created, wrapping at 2^32.
class SystemTickSource : public TickSource {
public:
    SystemTickSource() { clock_.start(); }
    uint32_t GetTickCount() override { return static_cast<uint32_t>(clock_.elapsed()); }

private:
    QElapsedTimer clock_;
};
