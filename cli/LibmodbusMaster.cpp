#include "LibmodbusMaster.h"

#include "FrameCodec.h"
#include "ModbusException.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <modbus/modbus.h>
#include <thread>

namespace {

bool retryable(const MasterError& e) {
    return e.kind == MasterError::NoReply || e.kind == MasterError::BadReply;
}

// Length of the frame a reply begins with, from its function byte: an
// exception 5, a read 5 + byte count, a write echo 8; 0 when unknown.
int frameLength(const uint8_t* rsp) {
    if (ModbusException::IsException(rsp[1]))
        return 5;
    if (rsp[1] == 0x03)
        return 5 + rsp[2];
    if (rsp[1] == 0x06)
        return 8;
    return 0;
}

// libmodbus opens the name as it is given: on Windows COM10 and above open only as
// the device file \\.\COMn, which does no harm to the lower ones.
QByteArray rtuDeviceName(const QString& device) {
#ifdef Q_OS_WIN
    if (!device.isEmpty() && !device.startsWith(QLatin1String("\\\\.\\")))
        return "\\\\.\\" + device.toLocal8Bit();
#endif
    return device.toLocal8Bit();
}

} // namespace

QString LineConfig::describe() const {
    return QStringLiteral("%1 8%2%3").arg(baud).arg(QLatin1Char(parity)).arg(stopBits);
}

std::unique_ptr<LibmodbusMaster> LibmodbusMaster::open(const LineConfig& line,
                                                       OpenFailure* failure) {
    auto fail = [failure](OpenFailure::Kind kind, const QString& message) {
        failure->kind = kind;
        failure->message = message;
        return nullptr;
    };
#ifndef Q_OS_WIN
    // (Windows port names are not paths; there the open itself tells.)
    const QFileInfo node(line.device);
    if (!node.exists())
        return fail(OpenFailure::NoSuchDevice,
                    QStringLiteral("%1 does not exist").arg(line.device));
#endif

    modbus_t* ctx = modbus_new_rtu(rtuDeviceName(line.device).constData(), line.baud, line.parity,
                                   8, line.stopBits);
    if (!ctx)
        return fail(OpenFailure::Refused,
                    QStringLiteral("%1: %2").arg(line.device,
                                                 QString::fromLocal8Bit(modbus_strerror(errno))));
    if (modbus_connect(ctx) != 0) {
        const int error = errno;
        modbus_free(ctx);
        const QString why = QString::fromLocal8Bit(std::strerror(error));
        if (error == ENOENT || error == ENODEV || error == ENXIO)
            return fail(OpenFailure::NoSuchDevice, QStringLiteral("%1: %2").arg(line.device, why));
        if (error == EACCES || error == EPERM)
            return fail(OpenFailure::PermissionDenied,
                        QStringLiteral("%1: permission denied; join the group dialout "
                                       "(sudo usermod -aG dialout $USER, then log in again)")
                            .arg(line.device));
        return fail(OpenFailure::Refused, QStringLiteral("%1: %2").arg(line.device, why));
    }
    // Whatever the device had gathered before the open is no reply of ours.
    modbus_flush(ctx);
    return std::unique_ptr<LibmodbusMaster>(new LibmodbusMaster(ctx, line));
}

LibmodbusMaster::LibmodbusMaster(_modbus* ctx, const LineConfig& line) : ctx_(ctx), line_(line) {
    const int ms = std::max(1, line.timeoutMs);
    modbus_set_response_timeout(ctx_, ms / 1000, (ms % 1000) * 1000);
    // Between the bytes of one reply: a few characters' time, enough for a USB
    // adapter's latency, never more than the reply time-out itself.
    const int byteMs =
        std::min(ms, std::max(50, static_cast<int>(4 * line.bitsPerByte() * 1000 / line.baud)));
    modbus_set_byte_timeout(ctx_, byteMs / 1000, (byteMs % 1000) * 1000);
    setStation(1);
}

LibmodbusMaster::~LibmodbusMaster() {
    modbus_close(ctx_);
    modbus_free(ctx_);
}

void LibmodbusMaster::setStation(int station) {
    station_ = station;
    // Raw requests carry their own address; the context keeps 0 so that a
    // reply from station 0 passes libmodbus's address filter.
    modbus_set_slave(ctx_, libmodbusAddresses() ? station : 0);
}

void LibmodbusMaster::waitSilentInterval() {
    // 3.5 characters, and at least 1.75 ms at fast rates, as Modbus RTU asks.
    const auto interval = std::chrono::microseconds(
        std::max<int64_t>(1750, 3.5 * line_.bitsPerByte() * 1000000.0 / line_.baud));
    const auto due = lastTraffic_ + interval;
    const auto now = std::chrono::steady_clock::now();
    if (now < due)
        std::this_thread::sleep_for(due - now);
    // A reply that came after its time-out, or the rest of a damaged one, must
    // not be taken for the answer to the next request.
    modbus_flush(ctx_);
}

void LibmodbusMaster::noteLineQuiet() {
    lastTraffic_ = std::chrono::steady_clock::now();
}

MasterError LibmodbusMaster::errorOfErrno(int error) const {
    MasterError e;
    if (error > MODBUS_ENOBASE && error < EMBXGTAR + 1) {
        e.kind = MasterError::Exception;
        e.exceptionCode = static_cast<uint8_t>(error - MODBUS_ENOBASE);
    } else if (error == ETIMEDOUT || error == EMBBADCRC) {
        e.kind = MasterError::NoReply;
    } else if (error == EMBBADDATA || error == EMBBADEXC || error == EMBBADSLAVE ||
               error == EMBMDATA || error == EMBUNKEXC) {
        e.kind = MasterError::BadReply;
        e.detail = QString::fromLocal8Bit(modbus_strerror(error));
    } else {
        e.kind = MasterError::LineFault;
        e.detail = QString::fromLocal8Bit(modbus_strerror(error));
    }
    return e;
}

MasterResult<QVector<uint16_t>> LibmodbusMaster::readRegisters(uint16_t first, uint16_t count) {
    MasterResult<QVector<uint16_t>> result;
    for (int attempt = 0; attempt <= line_.retries; ++attempt) {
        result = readOnce(first, count);
        if (!retryable(result.error))
            break;
    }
    return result;
}

MasterError LibmodbusMaster::writeRegister(uint16_t reg, uint16_t value) {
    MasterError error;
    for (int attempt = 0; attempt <= line_.retries; ++attempt) {
        error = writeOnce(reg, value);
        if (!retryable(error))
            break;
    }
    return error;
}

MasterResult<QVector<uint16_t>> LibmodbusMaster::readOnce(uint16_t first, uint16_t count) {
    MasterResult<QVector<uint16_t>> result;
    if (count == 0 || count > MODBUS_MAX_READ_REGISTERS) {
        result.error.kind = MasterError::BadReply;
        result.error.detail = QStringLiteral("cannot read %1 registers").arg(count);
        return result;
    }
    waitSilentInterval();
    if (libmodbusAddresses()) {
        QVector<uint16_t> regs(count);
        const int n = modbus_read_registers(ctx_, first, count, regs.data());
        const int error = errno;
        noteLineQuiet();
        if (n == count)
            result.value = regs;
        else
            result.error = errorOfErrno(n < 0 ? error : EMBBADDATA);
        return result;
    }
    const uint8_t request[6] = {static_cast<uint8_t>(station_),   0x03,
                                static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first),
                                static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    QByteArray reply;
    result.error = rawExchange(request, sizeof request, reply);
    if (!result.error.ok())
        return result;
    if (static_cast<uint8_t>(reply[1]) != 0x03 || static_cast<uint8_t>(reply[2]) != 2 * count) {
        result.error.kind = MasterError::BadReply;
        result.error.detail = QStringLiteral("a reply that does not fit the read");
        return result;
    }
    for (int i = 0; i < count; ++i)
        result.value << static_cast<uint16_t>(static_cast<uint8_t>(reply[3 + 2 * i]) << 8 |
                                              static_cast<uint8_t>(reply[4 + 2 * i]));
    return result;
}

MasterError LibmodbusMaster::writeOnce(uint16_t reg, uint16_t value) {
    waitSilentInterval();
    if (libmodbusAddresses()) {
        const int n = modbus_write_register(ctx_, reg, value);
        const int error = errno;
        noteLineQuiet();
        return n == 1 ? MasterError{} : errorOfErrno(error);
    }
    const uint8_t request[6] = {static_cast<uint8_t>(station_),   0x06,
                                static_cast<uint8_t>(reg >> 8),   static_cast<uint8_t>(reg),
                                static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    QByteArray reply;
    MasterError error = rawExchange(request, sizeof request, reply);
    if (error.ok() && reply.left(6) != QByteArray(reinterpret_cast<const char*>(request), 6)) {
        error.kind = MasterError::BadReply;
        error.detail = QStringLiteral("the echo differs from the write");
    }
    return error;
}

MasterError LibmodbusMaster::rawExchange(const uint8_t* request, int length, QByteArray& reply) {
    if (modbus_send_raw_request(ctx_, const_cast<uint8_t*>(request), length) < 0) {
        const int error = errno;
        noteLineQuiet();
        return errorOfErrno(error);
    }
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH] = {};
    const int n = modbus_receive_confirmation(ctx_, rsp);
    const int error = errno;
    noteLineQuiet();
    if (n < 0)
        return errorOfErrno(error);
    // libmodbus passes a reply from another address unchecked (result 0), so
    // the length and CRC are checked here for every raw exchange.
    const int frame = frameLength(rsp);
    reply = QByteArray(reinterpret_cast<const char*>(rsp), frame);
    MasterError e;
    if (frame == 0 || !CheckCRC(reply, frame)) {
        e.kind = MasterError::NoReply;
        return e;
    }
    if (rsp[0] != request[0]) {
        e.kind = MasterError::BadReply;
        e.detail = QStringLiteral("a reply from station %1").arg(rsp[0]);
        return e;
    }
    if (ModbusException::IsException(rsp[1])) {
        e.kind = MasterError::Exception;
        e.exceptionCode = rsp[2];
    }
    return e;
}
