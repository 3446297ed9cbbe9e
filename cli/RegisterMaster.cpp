#include "RegisterMaster.h"

#include "ModbusException.h"

QString MasterError::describe(int timeoutMs) const {
    switch (kind) {
    case None:
        return QStringLiteral("ok");
    case NoReply:
        return QStringLiteral("no reply within %1 ms").arg(timeoutMs);
    case Exception:
        return QStringLiteral("exception %1 %2")
            .arg(exceptionCode, 2, 16, QLatin1Char('0'))
            .arg(ModbusException::Name(exceptionCode));
    case BadReply:
        return QStringLiteral("unexpected reply: %1").arg(detail);
    case LineFault:
        return QStringLiteral("line fault: %1").arg(detail);
    }
    return QString();
}
