/*
 * Runs one serial port for a host through the port layer and gathers received bytes until the line
 * falls quiet. The host's timer drives Poll, which fills RecvBuf_ and decides when a reply has
 * ended; a faster timer, when switched on, only sets bytes aside in ReadAhead_ for the next poll.
 * OpenComm starts the host's timer, so InitObject has to come first or OnComm is not raised. After
 * OnComm the host takes the bytes with GetData; until it does, later bytes are appended to them.
 */
#include "cComm.h"

#include "Global.h"
#include "LineMode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

cComm::cComm(SerialPortLayer& layer, TickSource& ticks, QObject* parent)
    : QObject(parent), Layer_(layer), Ticks_(ticks), ArrivalTimer_(this) {
    Global::InitTables();
    GapTimeoutMs_ = kReplyGapMs;
    ReadChunk_ = QByteArray(kReadChunkSize, '\0');
    // Only the gathered bytes are ever read, and the first byte with nothing
    // gathered: 20 KB need not be cleared, that byte must.
    RecvBuf_ = QByteArray(kRecvBufSize, Qt::Uninitialized);
    RecvBuf_[0] = '\0';
    Port_ = PortRecord{};
    GapIdle_ = true;
    Layer_.setPortLossListener(this);
    ArrivalTimer_.setObjectName(QStringLiteral("ArrivalReads"));
    ArrivalTimer_.setTimerType(Qt::PreciseTimer);
    ArrivalTimer_.setInterval(kArrivalPollMs);
    connect(&ArrivalTimer_, &QTimer::timeout, this, &cComm::ReadAhead);
}

// The listener is cleared only while it is still this object, so one registered later on the same
// layer stays in place.
cComm::~cComm() {
    SetTimerEnabled(false);
    CloseComm();
    if (Layer_.portLossListener() == this)
        Layer_.setPortLossListener(nullptr);
}

void cComm::PortLost(int32_t port) {
    if (Port_.PortOpen && port == Port_.PortNo)
        emit OnPortLost();
}

void cComm::PortReadFailed(int32_t port) {
    if (Port_.PortOpen && port == Port_.PortNo)
        emit OnReadFault();
}

void cComm::InitObject(QTimer* oFrmTimer) {
    // Without this, a second call with the same timer would run Poll twice per tick, and a
    // replaced timer would go on polling.
    if (oTimer_)
        disconnect(oTimer_, nullptr, this, nullptr);
    oTimer_ = oFrmTimer;
    if (!oTimer_)
        return;
    oTimer_->stop();
    oTimer_->setInterval(kPollIntervalMs);
    connect(oTimer_, &QTimer::timeout, this, &cComm::Poll);
}

void cComm::SetTimerEnabled(bool enabled) {
    if (!oTimer_)
        return;
    if (enabled)
        oTimer_->start();
    else
        oTimer_->stop();
}

int32_t cComm::GetComPortList(QVector<int32_t>& outComPortList) {
    // Found numbers are packed at the front and the rest stay 0: ports 3 and 7 give 3, 7, 0, ...
    // and a result of 2.
    outComPortList = QVector<int32_t>(SerialPortLayer::kPortScanCount, 0);
    BusyPorts_.clear();
    int32_t count = 0;
    for (int32_t number = 1; number <= SerialPortLayer::kPortScanCount; ++number) {
        // A scan while a port is open must not close it (the scan closes every
        // number it tries): the open port is listed as it is, untouched.
        if (Port_.PortOpen && number == Port_.PortNo) {
            outComPortList[count++] = number;
            continue;
        }
        if (Layer_.sio_open(number) == SerialPortLayer::SioOk)
            outComPortList[count++] = number;
        else if (Layer_.lastOpenFailure().reason == PortOpenFailure::Reason::InUse)
            BusyPorts_.append(number);
        Layer_.sio_close(number);
    }
    return count;
}

int32_t cComm::OpenComm(int32_t ComPort, int32_t Baudrate, int32_t StopBit, int32_t Parity) {
    if (Port_.PortOpen)
        return AlreadyOpen;
    Port_.PortNo = ComPort;
    Port_.BaudCode = static_cast<int16_t>(Global::BaudToCode(Baudrate));
    // A StopBit other than 0 or 1 keeps the code of the previous call, as does a Parity outside 0
    // to 2.
    if (StopBit == 0)
        Port_.StopBitsCode = 0;
    else if (StopBit == 1)
        Port_.StopBitsCode = 4;
    if (Parity == 0)
        Port_.ParityCode = 0;
    else if (Parity == 1)
        Port_.ParityCode = 8;
    else if (Parity == 2)
        Port_.ParityCode = 24;
    if (Port_.BaudCode == -1)
        return RefuseOpen({PortOpenFailure::Reason::UnsupportedSpeed, {}}, BadSpeed);

    SetTimerEnabled(false);
    if (Layer_.sio_open(Port_.PortNo) != SerialPortLayer::SioOk) {
        // Asked before the close, which is free to forget it.
        const PortOpenFailure why = Layer_.lastOpenFailure();
        Layer_.sio_close(Port_.PortNo);
        return RefuseOpen(why, OpenFailed);
    }
    if (!ApplyLineSettings()) {
        Layer_.sio_close(Port_.PortNo);
        return RefuseOpen({PortOpenFailure::Reason::LineSettings, {}}, OpenFailed);
    }
    Port_.PortOpen = true;
    LastOpenFailure_ = {};
    SetTimerEnabled(true);
    return OpenOk;
}

int32_t cComm::RefuseOpen(PortOpenFailure failure, int32_t result) {
    LastOpenFailure_ = std::move(failure);
    return result;
}

int32_t cComm::ModeWord() const {
    // The codes occupy separate bits, so they combine without carrying: even parity 24, eight data
    // bits 3 and two stop bits 4 give 31.
    return Port_.ParityCode | Port_.DataBitsCode | Port_.StopBitsCode;
}

int32_t cComm::BitsPerCharacter() const {
    const std::optional<LineMode> line = LineMode::decode(ModeWord());
    return line ? line->bitsPerCharacter() : LineMode{}.bitsPerCharacter();
}

double cComm::MsPerBit() {
    const int32_t baud = Layer_.sio_getbaud(Port_.PortNo);
    if (baud <= 0)
        return 0.0; // unknown or nonsense speed: treat it as the fastest line
    return 1000.0 / baud;
}

bool cComm::ApplyLineSettings() {
    if (Layer_.sio_ioctl(Port_.PortNo, Port_.BaudCode, ModeWord()) != SerialPortLayer::SioOk)
        return false;
    const int32_t flow = (Port_.HwFlow == 1 ? SerialPortLayer::kFlowHardware : 0) |
                         (Port_.SwFlow == 1 ? SerialPortLayer::kFlowSoftware : 0);
    if (Layer_.sio_flowctrl(Port_.PortNo, flow) != SerialPortLayer::SioOk)
        return false;
    if (Layer_.sio_DTR(Port_.PortNo, Port_.DtrState) != SerialPortLayer::SioOk)
        return false;
    // With hardware flow control the handshake drives RTS, so it is set by hand only without it.
    if (Port_.HwFlow == 0 && Layer_.sio_RTS(Port_.PortNo, Port_.RtsState) != SerialPortLayer::SioOk)
        return false;
    // std::nearbyint rounds halves to even under the default rounding mode.
    double msPerBit = std::nearbyint(MsPerBit());
    if (msPerBit < 1)
        msPerBit = 1;
    // At 9600 baud 0.104 ms rounds to 0, is raised to 1 and gives 3, so the floor of 100 ms
    // applies; it does at 300 baud too (3 * 3 = 9).
    int32_t timeout = static_cast<int32_t>(msPerBit) * 3;
    if (timeout < 100)
        timeout = 100;
    Layer_.sio_SetWriteTimeouts(Port_.PortNo, timeout);
    return true;
}

void cComm::SendData(const QByteArray& arrData) {
    int32_t saved = 0;
    Layer_.sio_GetWriteTimeouts(Port_.PortNo, saved);
    double msPerBit = MsPerBit();
    if (msPerBit < 1)
        msPerBit = 1;
    // Allows the time of 512 bits, at no less than 1 ms each: 512 ms at 9600 baud, 1707 ms at 300.
    // The layer takes the deadline in force when the write is made, so restoring the saved value
    // straight afterwards does not shorten it.
    Layer_.sio_SetWriteTimeouts(Port_.PortNo,
                                static_cast<int32_t>(std::nearbyint(msPerBit * 256 * 2)));
    Layer_.sio_write(Port_.PortNo, arrData.constData(), static_cast<int32_t>(arrData.size()));
    Layer_.sio_SetWriteTimeouts(Port_.PortNo, saved);
    emit OnSend(arrData);
}

void cComm::Gather(const char* bytes, int32_t count) {
    // The oldest bytes win: with 20400 gathered, 200 more find room for 80, and the other 120 are
    // only counted. DataLen_ thus never passes kRecvBufSize.
    const int32_t room = kRecvBufSize - DataLen_;
    const int32_t kept = std::min(count, room);
    std::memcpy(RecvBuf_.data() + DataLen_, bytes, static_cast<size_t>(kept));
    DataLen_ += kept;
    DroppedBytes_ += static_cast<quint64>(count - kept);
}

void cComm::Poll() {
    // What the arrival reads took since the last poll counts as this poll's read.
    int32_t count = 0;
    // Read-ahead bytes left the port first, so they must be gathered before the port is read again
    // or the reply would be out of order.
    if (!ReadAhead_.isEmpty()) {
        count = static_cast<int32_t>(ReadAhead_.size());
        Gather(ReadAhead_.constData(), count);
        ReadAhead_.clear();
    }
    const int32_t room = kReadChunkSize - count;
    const int32_t read = room > 0 ? Layer_.sio_read(Port_.PortNo, ReadChunk_.data(), room) : 0;
    if (read > 0) {
        Gather(ReadChunk_.constData(), std::min(read, room));
        LastArrivalTick_ = Ticks_.GetTickCount();
    }
    if (count > 0 || read > 0) {
        GapIdle_ = false;
        // The gap runs from the poll that gathered the bytes, even when an arrival read took them
        // earlier; LastArrivalTick_ keeps that earlier time.
        LastRecvTick_ = Ticks_.GetTickCount();
    }
    if (!GapIdle_) {
        // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x60 is 0x70, or
        // 112 ms.
        const uint32_t elapsed = Ticks_.GetTickCount() - LastRecvTick_;
        if (elapsed > static_cast<uint32_t>(GapTimeoutMs_)) {
            // Set before the signal, so a poll that runs while a slot is still busy does not
            // announce the same reply twice.
            GapIdle_ = true;
            emit OnComm();
        }
    }
}

void cComm::ReadAhead() {
    // Bounded like the poll's own read, so the poll never gets more than a chunk.
    const int32_t room = kReadChunkSize - static_cast<int32_t>(ReadAhead_.size());
    if (room > 0) {
        const int32_t read = Layer_.sio_read(Port_.PortNo, ReadChunk_.data(), room);
        if (read > 0) {
            ReadAhead_.append(ReadChunk_.constData(), std::min(read, room));
            LastArrivalTick_ = Ticks_.GetTickCount();
        }
    }
    // Emitted even when this read brought nothing, so that a host can watch the quiet time since
    // LastArrivalTick grow.
    if (DataLen_ > 0 || !ReadAhead_.isEmpty())
        emit OnArrivalTick();
}

void cComm::WatchArrivals(bool on) {
    // Starting a running QTimer restarts its interval, so repeated calls could keep putting off
    // the next read.
    if (on && !ArrivalTimer_.isActive())
        ArrivalTimer_.start();
    else if (!on)
        ArrivalTimer_.stop();
}

QByteArray cComm::Arrived() const {
    return RecvBuf_.left(DataLen_) + ReadAhead_;
}

QByteArray cComm::TakeArrived() {
    if (!ReadAhead_.isEmpty()) {
        Gather(ReadAhead_.constData(), static_cast<int32_t>(ReadAhead_.size()));
        ReadAhead_.clear();
    }
    GapIdle_ = true;
    return GetData();
}

QByteArray cComm::GetData() {
    // The result is never empty: with nothing gathered it is the buffer's first byte, a zero at
    // first and later a leftover of an earlier reply. DataLen(), asked beforehand, tells the cases
    // apart.
    QByteArray copy = DataLen_ > 0 ? RecvBuf_.left(DataLen_) : RecvBuf_.left(1);
    DataLen_ = 0;
    return copy;
}

void cComm::CloseComm() {
    // The host's timer and the gathered bytes are left alone, so a reply begun before the close
    // can still end in OnComm.
    Layer_.sio_close(Port_.PortNo);
    Port_.PortOpen = false;
}
