#pragma once

#include <algorithm>
#include <chrono>
#include <string>

// The wait before the next connection attempt: 1 s after a good connection
// went, doubling with each failed attempt up to 10 s.
class ReconnectBackoff {
public:
    static constexpr std::chrono::seconds kFirst{1};
    static constexpr std::chrono::seconds kLongest{10};

    std::chrono::seconds next() {
        const std::chrono::seconds delay = delay_;
        delay_ = std::min(delay_ * 2, kLongest);
        return delay;
    }
    void reset() { delay_ = kFirst; }

private:
    std::chrono::seconds delay_ = kFirst;
};

// When a failed attempt is worth a line in the journal: the first of an
// outage at once, a new reason at once, else one a minute while it lasts.
class OutageLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kEvery{60};

    // True when this failure should be told; since() then says for how long
    // the outage has lasted.
    bool shouldTell(Clock::time_point now, const std::string& reason) {
        if (!inOutage_) {
            inOutage_ = true;
            began_ = told_ = now;
            reason_ = reason;
            return true;
        }
        if (reason == reason_ && now - told_ < kEvery)
            return false;
        told_ = now;
        reason_ = reason;
        return true;
    }
    std::chrono::seconds since(Clock::time_point now) const {
        return std::chrono::duration_cast<std::chrono::seconds>(now - began_);
    }
    bool inOutage() const { return inOutage_; }
    void ended() { inOutage_ = false; }

private:
    bool inOutage_ = false;
    Clock::time_point began_{};
    Clock::time_point told_{};
    std::string reason_;
};
