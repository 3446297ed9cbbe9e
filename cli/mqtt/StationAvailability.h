#pragma once

#include <optional>

// A station's availability from its reads: "offline" only after a number of
// failed reads in a row, so that one lost reply does not flap it; "online" at
// the first good read.
class StationAvailability {
public:
    explicit StationAvailability(int offlineAfter = 3) : offlineAfter_(offlineAfter) {}

    // The state to publish when this read changes it (the first good read,
    // or the failure that completes the run); nullopt otherwise.
    std::optional<bool> update(bool readOk) {
        if (readOk) {
            failuresInARow_ = 0;
            return change(true);
        }
        if (++failuresInARow_ < offlineAfter_)
            return std::nullopt;
        return change(false);
    }
    // What was last published; nullopt before anything was.
    std::optional<bool> state() const { return online_; }

private:
    std::optional<bool> change(bool online) {
        if (online_ == online)
            return std::nullopt;
        online_ = online;
        return online;
    }

    int offlineAfter_;
    int failuresInARow_ = 0;
    std::optional<bool> online_;
};
