#include "RegisterMaster.h"

#include "ModbusException.h"

QString MasterError::describe(int timeoutMs) const {
    const QString more = detail.isEmpty() ? QString() : QStringLiteral(": ") + detail;
    switch (kind) {
    case None:
        return QStringLiteral("ok");
    case NoReply:
        return QStringLiteral("no reply within %1 ms").arg(timeoutMs) +
               (detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
    case Incomplete:
        return QStringLiteral("incomplete reply") + more;
    case CrcError:
        return QStringLiteral("CRC error") + more;
    case Garbled:
        return QStringLiteral("garbled reply: check the baud rate and parity") +
               (detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
    case Exception: {
        // "exception 02 (illegal data address) 非法数据地址", "exception 7f 未知异常"
        const QString english = ModbusException::EnglishName(exceptionCode);
        return QStringLiteral("exception %1 %2%3")
            .arg(exceptionCode, 2, 16, QLatin1Char('0'))
            .arg(english.isEmpty() ? QString() : QStringLiteral("(%1) ").arg(english),
                 ModbusException::Name(exceptionCode));
    }
    case BadReply:
        return QStringLiteral("reply does not fit") + more;
    case LineBusy:
        return QStringLiteral("the line is busy") + more;
    case LineFault:
        return QStringLiteral("line fault") + more;
    }
    return QString();
}

QString MasterError::shortName() const {
    switch (kind) {
    case None:
        return QStringLiteral("ok");
    case NoReply:
        return QStringLiteral("no reply");
    case Incomplete:
        return QStringLiteral("incomplete reply");
    case CrcError:
        return QStringLiteral("CRC error");
    case Garbled:
        return QStringLiteral("garbled reply");
    case Exception:
        return QStringLiteral("exception %1").arg(exceptionCode, 2, 16, QLatin1Char('0'));
    case BadReply:
        return QStringLiteral("reply does not fit");
    case LineBusy:
        return QStringLiteral("line busy");
    case LineFault:
        return QStringLiteral("line fault");
    }
    return QString();
}
