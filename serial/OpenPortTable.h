#pragma once

#include "SerialPortLayer.h"

#include <map>
#include <memory>
#include <utility>

// The open ports of a port layer, by port number, and the calls that only
// look at the bookkeeping every layer keeps the same way. OpenPort has
// `bool lost`, `int32_t baud`, `int32_t writeTimeoutMs` and
// `bool deviceOpen() const` (false once the device has been closed).
template <typename OpenPort> class OpenPortTable {
public:
    OpenPort* find(int32_t port) const {
        const auto it = ports_.find(port);
        return it == ports_.end() ? nullptr : it->second.get();
    }

    // The open, usable port, or nullptr with the result to give in `result`.
    OpenPort* usable(int32_t port, int32_t& result) const {
        OpenPort* open = find(port);
        if (!open) {
            result = SerialPortLayer::SioBadPort;
            return nullptr;
        }
        if (open->lost || !open->deviceOpen()) {
            result = SerialPortLayer::SioIoError;
            return nullptr;
        }
        result = SerialPortLayer::SioOk;
        return open;
    }

    bool isLost(int32_t port) const {
        const OpenPort* open = find(port);
        return open && open->lost;
    }

    void add(int32_t port, std::unique_ptr<OpenPort> open) {
        ports_.emplace(port, std::move(open));
    }

    // Out of the table; nullptr when the port is not open here.
    std::unique_ptr<OpenPort> take(int32_t port) {
        const auto it = ports_.find(port);
        if (it == ports_.end())
            return nullptr;
        std::unique_ptr<OpenPort> open = std::move(it->second);
        ports_.erase(it);
        return open;
    }

    template <typename Visit> void forEach(Visit visit) {
        for (auto& entry : ports_)
            visit(*entry.second);
    }

    void clear() { ports_.clear(); }

    int32_t baud(int32_t port) const {
        const OpenPort* open = find(port);
        return open ? open->baud : 0;
    }

    int32_t setWriteTimeout(int32_t port, int32_t timeoutMs) {
        OpenPort* open = find(port);
        if (!open)
            return SerialPortLayer::SioBadPort;
        if (timeoutMs < 0)
            return SerialPortLayer::SioBadParam;
        // Writes already made keep the deadline they were given.
        open->writeTimeoutMs = timeoutMs;
        return SerialPortLayer::SioOk;
    }

    int32_t writeTimeout(int32_t port, int32_t& timeoutMs) const {
        const OpenPort* open = find(port);
        if (!open)
            return SerialPortLayer::SioBadPort;
        timeoutMs = open->writeTimeoutMs;
        return SerialPortLayer::SioOk;
    }

private:
    std::map<int32_t, std::unique_ptr<OpenPort>> ports_;
};
