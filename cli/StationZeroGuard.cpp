// Station 0 is answered by every module on the line, and a write to it is
// taken by each of them: on a line of several it would change them all while
// their colliding replies read as a CRC error.

#include "CommandSupport.h"
#include "Registers.h"

int GuardStationZero(Session& s) {
    if (s.master().station() != 0)
        return ExitCode::Ok;
    const auto address = s.module().readAddress();
    if (address.ok()) {
        // One module: its reply comes from the address it holds.
        const int from = s.master().answeredBy();
        if (from <= 0 || from == address.value)
            return ExitCode::Ok;
    } else if (address.error.kind == MasterError::NoReply ||
               address.error.kind == MasterError::Exception ||
               address.error.kind == MasterError::LineFault ||
               address.error.kind == MasterError::LineBusy) {
        return s.fail(QStringLiteral("station 0: read address"), address.error);
    }
    return s.failWith(QStringLiteral("several modules answer station 0: write to each station "
                                     "instead (%1)")
                          .arg(address.ok() ? QStringLiteral("a reply from station %1 holds "
                                                             "address %2")
                                                  .arg(s.master().answeredBy())
                                                  .arg(address.value)
                                            : address.error.describe(s.options().line.timeoutMs)),
                      ExitCode::NoReply);
}
