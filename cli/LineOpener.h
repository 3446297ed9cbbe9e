#pragma once

#include "LibmodbusMaster.h"
#include "LineConfig.h"
#include "NetworkLineMaster.h"
#include "RegisterMaster.h"

#include <memory>

// Opens the line a command talks over; the program opens libmodbus lines
// (and network lines), tests hand out fakes.
class LineOpener {
public:
    virtual ~LineOpener() = default;
    virtual std::unique_ptr<RegisterMaster> open(const LineConfig& line, OpenFailure* failure) = 0;
};

class LibmodbusLineOpener : public LineOpener {
public:
    std::unique_ptr<RegisterMaster> open(const LineConfig& line, OpenFailure* failure) override {
        if (const auto network = NetworkPortName::parse(line.device))
            return NetworkLineMaster::open(*network, line, failure);
        return LibmodbusMaster::open(line, failure);
    }
};
