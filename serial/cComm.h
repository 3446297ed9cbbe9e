#pragma once

#include "SerialPortLayer.h"
#include "TickSource.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <cstdint>

// The one way to the serial line: opens and configures a port through the port
// layer, writes frames, and gathers received bytes on a timer lent by the host.
// A reply counts as ended once more than GapTimeoutMs pass without a new byte.
// It tells its host when the device of the open port goes away (OnPortLost);
// the host then closes the port as usual.
class cComm : public QObject, private PortLossListener {
    Q_OBJECT
public:
    static constexpr int kReadChunkSize = 1024;
    static constexpr int kRecvBufSize = 20480;
    static constexpr int kPollIntervalMs = 50;
    // The quiet gap that ends a reply.
    static constexpr int kReplyGapMs = 100;
    // How often the line is looked at while arrivals are watched: the
    // resolution of LastArrivalTick and of a quiet line seen early.
    static constexpr int kArrivalPollMs = 2;

    // Result codes of OpenComm.
    enum OpenResult : int32_t { OpenOk = 0, OpenFailed = 1, AlreadyOpen = 2, BadSpeed = 3 };

    // The port record handed to the port layer.
    struct PortRecord {
        bool PortOpen = false;
        int32_t PortNo = 1;
        int16_t BaudCode = 12;
        int16_t ParityCode = 0;
        int16_t DataBitsCode = 3;
        int16_t StopBitsCode = 0;
        int16_t HwFlow = 0;
        int16_t SwFlow = 0;
        int16_t DtrState = 1;
        int16_t RtsState = 1;
    };

    cComm(SerialPortLayer& layer, TickSource& ticks, QObject* parent = nullptr);
    ~cComm() override;

    void InitObject(QTimer* oFrmTimer);
    int32_t GetComPortList(QVector<int32_t>& outComPortList);
    // The numbers the last GetComPortList found held by another program.
    const QVector<int32_t>& BusyPorts() const { return BusyPorts_; }
    int32_t OpenComm(int32_t ComPort, int32_t Baudrate, int32_t StopBit, int32_t Parity);
    void CloseComm();
    void SendData(const QByteArray& arrData);
    QByteArray GetData();
    // Everything that has arrived, the bytes read ahead included, taken at
    // once; the gathering counts as ended (no OnComm follows for it).
    QByteArray TakeArrived();

    // While on, the port is read every kArrivalPollMs as well: the bytes wait
    // for the poll as before (the poll's gap and OnComm stay as they are), but
    // their arrival is timed to the read and seen at once (OnArrivalTick).
    void WatchArrivals(bool on);
    bool WatchingArrivals() const { return ArrivalTimer_.isActive(); }
    // Gathered and read-ahead bytes together, not taken.
    QByteArray Arrived() const;
    // The tick at which the latest byte arrived, by the arrival reads while
    // they run, else by the poll.
    uint32_t LastArrivalTick() const { return LastArrivalTick_; }
    uint32_t Now() const { return Ticks_.GetTickCount(); }

    int32_t DataLen() const { return DataLen_; }
    // The tick at which the last byte was gathered.
    uint32_t LastReceiveTick() const { return LastRecvTick_; }
    bool PortOpen() const { return Port_.PortOpen; }
    const PortRecord& Port() const { return Port_; }
    // Bits a byte takes on the line with the framing of the port record (10 for 8N1).
    int32_t BitsPerCharacter() const;
    // Bytes the poll had to drop because RecvBuf was full.
    quint64 DroppedBytes() const { return DroppedBytes_; }
    // Why the latest OpenComm left the port closed (reason None after one that opened it).
    const PortOpenFailure& LastOpenFailure() const { return LastOpenFailure_; }

signals:
    void OnComm();
    void OnSend(const QByteArray& SendBytes);
    // The device of the open port went away. The port stays open here until
    // CloseComm, so the host closes it through its ordinary close path.
    void OnPortLost();
    // A read of the open port failed while its device is still there; the
    // port stays open and the poll goes on.
    void OnReadFault();
    // An arrival read ran while bytes are waiting to be taken.
    void OnArrivalTick();

private:
    void PortLost(int32_t port) override;
    void PortReadFailed(int32_t port) override;
    int32_t RefuseOpen(PortOpenFailure failure, int32_t result);
    // The port record's framing as the port layer's mode word.
    int32_t ModeWord() const;
    bool ApplyLineSettings();
    void Poll();
    void ReadAhead();
    // Moves bytes into RecvBuf (what the poll gathers), counting what does not fit.
    void Gather(const char* bytes, int32_t count);
    void SetTimerEnabled(bool enabled);
    // Milliseconds per bit for the reported speed; a speed of 0 counts as the fastest.
    double MsPerBit();

    SerialPortLayer& Layer_;
    TickSource& Ticks_;

    QByteArray ReadChunk_;
    uint32_t LastRecvTick_ = 0;
    bool GapIdle_ = true;
    int32_t GapTimeoutMs_ = kReplyGapMs;
    QByteArray RecvBuf_;
    int32_t DataLen_ = 0;
    PortRecord Port_;
    QPointer<QTimer> oTimer_;
    quint64 DroppedBytes_ = 0;
    QVector<int32_t> BusyPorts_;
    // Bytes the arrival reads took from the port before the poll.
    QByteArray ReadAhead_;
    QTimer ArrivalTimer_;
    uint32_t LastArrivalTick_ = 0;
    PortOpenFailure LastOpenFailure_;
};
