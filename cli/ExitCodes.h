#pragma once

#include "RegisterMaster.h"

// The program's exit status; documented in --help and the manual page.
namespace ExitCode {
constexpr int Ok = 0;        // everything asked for was done and verified
constexpr int Failure = 1;   // anything else: a file that cannot be read or written
constexpr int Usage = 2;     // a bad option, command or value; nothing was sent
constexpr int Port = 3;      // the port does not exist, may not be opened, is in use, or failed
constexpr int NoReply = 4;   // no sound reply that fits the request within the time-out
constexpr int Exception = 5; // the module answered with an exception reply
constexpr int Mismatch = 6;  // a value read back differs from what was written
constexpr int Range = 7;     // trim: the offset needed is beyond what the module takes
constexpr int NotBack = 8;   // restart --wait: no answer at the new line settings
constexpr int Broker = 9;    // the MQTT broker refused the connection or its certificate

// One status for one kind of reply, whatever the station and whichever way
// the request went out.
inline int OfError(const MasterError& e) {
    switch (e.kind) {
    case MasterError::None:
        return Ok;
    case MasterError::Exception:
        return Exception;
    case MasterError::LineFault:
        return Port;
    case MasterError::NoReply:
    case MasterError::Incomplete:
    case MasterError::CrcError:
    case MasterError::Garbled:
    case MasterError::BadReply:
    case MasterError::LineBusy:
        break;
    }
    return NoReply;
}
} // namespace ExitCode
