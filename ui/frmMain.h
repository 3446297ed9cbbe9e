#pragma once

#include "DeviceRequests.h"
#include "LineCounters.h"
#include "LineScheduler.h"
#include "MessageBoxService.h"
#include "ReplyDecoder.h"
#include "SettingsStore.h"
#include "frmMainControls.h"

#include <QByteArray>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <cstdint>
#include <memory>

class NetworkLines;
class SerialPortLayer;
class TickSource;
class cComm;
class TrendLauncher;
class LineViewLauncher;
class MonitorMenu;
class StatisticsLauncher;

// The tool's working window: the PC port panel, the device panels and the
// monitor. It owns the serial channel from its load to its unload and lends
// the channel its poll timer. The window deletes itself when it is closed.
// The request handlers reach it only as their RequestSink.
class frmMain : public QWidget, private RequestSink {
    Q_OBJECT
    // The one record of the last request: its kind from the moment a handler
    // issues it, what it expects back (function, count, resolution) once it is
    // written. Its reply is decoded by it. Declared first, for ReplyKind.
    ReplyExpectation LastRequest_;

public:
    frmMain(SerialPortLayer& layer, TickSource& ticks, MessageBoxService& messages,
            QWidget* parent = nullptr);
    ~frmMain() override;

    // The load sequence; runs on the first showing, before the window appears.
    // Later calls do nothing.
    void Load();
    void setVisible(bool visible) override;

    void AddMonitorLine(const QString& text);
    void SetButtonState();
    // Frames the request's text with its CRC and writes it, or tells the user
    // that the port is closed. What the request expects is kept for its reply,
    // and the reply time-out starts. While another request is on the line it
    // waits for that one to end, and then goes before every helper's.
    void SendHexCommand(const Request& request);
    // Command text that no request builder composed: it expects what its bytes
    // ask for (function, register count), of the current ReplyKind, in the
    // resolution the check box shows now.
    void SendHexCommand(const QString& text);

    // IN_Type position <-> input-type code; a value outside the table leaves outData as it was.
    void ListIndex_to_type(uint8_t intype, uint8_t& outData) const;
    void type_to_ListIndex(uint8_t intype, uint8_t& outData) const;

    // Whether sent and received frames are echoed into the monitor.
    bool AllowMonitor = false;
    // What the last request asked for: the kind of the record its reply is
    // decoded by. Written by the request handlers, through RecordReplyKind,
    // before each request.
    int32_t& ReplyKind = LastRequest_.replyKind;

    // The channel while the window is loaded, else null.
    cComm* oComm() const { return oComm_.get(); }
    const QTimer& Timer1() const { return Timer1_; }

    // True from the moment a request is written until a gathered reply was
    // processed (whatever came of it) or the reply time-out passed.
    bool AwaitingReply() const { return AwaitingReply_; }
    // The port was closed because its device went away (not by the user).
    bool PortLost() const { return PortLost_; }
    // Nothing on the line, nothing waiting for it, no late reply listened for.
    bool LineFree() const { return Scheduler_.isFree(); }
    const LineScheduler& Scheduler() const { return Scheduler_; }
    // What the decoder made of the last processed reply (its typed
    // temperatures among it); valid while ReplyFinished is handled.
    const DecodeResult& LastDecoded() const { return LastDecoded_; }

    // What came of every request and gathering since the port was opened.
    LineCounters& Counters() { return Counters_; }
    const LineCounters& Counters() const { return Counters_; }
    // For a helper window (the trend, the line view): the request goes out as
    // a button's does, echoed in the monitor, after the user's requests; it
    // blanks no field and ends as soon as its whole reply is in and the line
    // is quiet for 3.5 characters. Its decoded reply fills the fields only
    // when fillFields is set. Gives the request's number (ReplyDecoded,
    // RequestEnded), 0 when the port is closed. timeoutMs replaces the reply
    // time-out when above 0 (a scan's own).
    quint64 SendForHelper(const Request& request, int32_t timeoutMs = 0, bool fillFields = false);
    quint64 LastRequestNumber() const { return RequestNumber_; }

signals:
    // After each processed gathering (fields set, monitor lines added), and
    // when a request's reply time-out passes with nothing gathered (NoReply).
    void ReplyFinished(int32_t replyKind, ReplyOutcome outcome);
    // Whenever the open state that SetButtonState shows changes.
    void PortOpenChanged(bool open);
    // After each processed gathering, with the number of the request written
    // last, which it answers.
    void ReplyDecoded(quint64 requestNumber, const DecodeResult& result);
    // When the request with this number leaves the line: its reply judged, or
    // its time-out passed (NoReply). Before ReplyFinished, so a helper has
    // taken its reply by then.
    void RequestEnded(quint64 requestNumber, int32_t replyKind, ReplyOutcome outcome);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Unload();
    void OpenPort();
    void ClosePort();
    // The device of the open port went away: closed as by "关闭", and said so.
    void OnPortLost();
    // A read failed with the device still there: said once per request, the port stays open.
    void OnReadFault();
    // An entry of the port list was chosen: the port wanted from now on.
    void OnPortPicked(int index);
    // Scans the ports again, as at load, when the devices present have changed
    // since the last scan; never while a port is open.
    void RefreshPortList();
    void FillPortList(const QVector<int32_t>& ports, int32_t count);
    // The kept network lines changed: the list shows them at once.
    void ShowNetworkLines();
    int32_t PortNumberOf(const QString& entry) const;
    // Whether the entry ("COM5") is a port the last scan found held by
    // another program, and not listed.
    bool IsBusyPort(const QString& entry) const;
    // Lists such a port all the same (the user's choice stays), marked busy.
    void ListBusyPort(const QString& entry);
    static QString BusyPortNotice(const QString& entry);
    void ClearMonitor();
    // Keeps bt off the two speeds the PC side cannot run.
    void GuardDeviceBaud();
    void OnComm();
    void OnReplyTimer();
    void ProcessReply();
    // A helper's whole reply is in and the line has been quiet long enough.
    void OnArrivalTick();
    // One gathering, taken: the reply of the request on the line, a late
    // reply, or bytes no request awaited.
    void TakeGathering(const QByteArray& bytes);
    void JudgeReply(const QByteArray& bytes);
    void TakeLateReply(const QByteArray& bytes);
    void TakeStrayGathering(const QByteArray& bytes);
    // The request on the line is done with: timers, the scheduler, the signals.
    void EndRequest(const DecodeResult& result);
    // The request a gathering is judged against: the one on the line, or
    // nothing asked when a refused press replaced the record.
    RegisterRequest JudgedAs() const;
    // The start of a reply that fits, not yet whole: more of it may come.
    bool ReplyMayGrow(const QByteArray& bytes) const;
    // As long as the reply announced, with a sound CRC: judge it now.
    bool ReplyIsWhole(const QByteArray& bytes) const;
    static uint8_t ExceptionCode(const RegisterRequest& asked, const QByteArray& bytes,
                                 bool echoKnown);
    // The reply time-out passed: with nothing gathered the request had no
    // reply; bytes under way get as long as a reply at its end needs, and a
    // reply still growing to fit as long as the gathering bound.
    void OnReplyTimeout();
    // Bytes kept coming past the reply time-out and its allowance, with no gap
    // to end them: the request ends with what was gathered.
    void OnLineBusy();
    // A request that ends without a decoded reply (time-out or a busy line).
    void EndWithoutReply();
    // How long a gathering still under way at the reply time-out may take to
    // be processed: the longest reply's line time, the quiet gap seen by a
    // poll, and Timer1.
    int32_t GatheringEndMs() const;
    // Whether the gathered bytes are the start of the awaited reply and the
    // gathering bound has not passed: more of it is waited for.
    bool ReplyStillGrowing() const;
    int32_t MsSinceWrite() const;
    // Line time of the request and its longest reply at the open port's
    // settings, plus the grace for the module.
    int32_t ReplyTimeoutFor(const QByteArray& frame, const ReplyExpectation& expects) const;
    // 3.5 characters at the open port's settings, whole milliseconds, at least one.
    int32_t QuietLineMs() const;
    // What a request on the line is, beside what it expects.
    struct LineRequest {
        LineScheduler::Origin origin = LineScheduler::Origin::User;
        bool fillsFields = true;
        int32_t timeoutMs = 0; // 0: the usual one
    };
    // Writes the frame, echoes it and waits for the reply it expects; false
    // when it was not written (the port is closed: the user is told).
    bool WriteRequest(const Request& request, quint64 ticket, const LineRequest& how);
    bool PortIsOpen() const;

    // RequestSink
    void RecordReplyKind(int32_t kind) override;
    void Send(const Request& request) override;
    void CentreOnScreen();

    SerialPortLayer& Layer_;
    // The kept network lines, where the port layer reaches them; else null.
    NetworkLines* NetworkLines_ = nullptr;
    TickSource& Ticks_;
    MessageBoxService& Messages_;
    SettingsStore Settings_;

    frmMainControls c_;
    std::unique_ptr<cComm> oComm_;
    std::unique_ptr<DeviceRequests> requests_;
    // Ctrl+T and the 实时温度 context menus open the trend window.
    std::unique_ptr<TrendLauncher> trend_;
    LineCounters Counters_;
    std::unique_ptr<StatisticsLauncher> statistics_;
    std::unique_ptr<MonitorMenu> monitorMenu_;
    std::unique_ptr<LineViewLauncher> lineView_;
    // The line's one owner at a time.
    LineScheduler Scheduler_;
    // The number of the request written last.
    quint64 RequestNumber_ = 0;
    // The request on the line (or the last one).
    LineRequest OnLine_;
    RegisterRequest OnLineAsked_;
    uint32_t WrittenTick_ = 0;
    // Whether the request written last ended with no reply: a gathering that
    // comes after it is late.
    bool LastEndedWithoutReply_ = false;
    // Whether the reply to the request written last goes into the fields.
    bool RepliesFillFields_ = true;
    // Whether a gathering that no request awaited fills the fields: only
    // after a decoded reply that filled them (the second of two replies).
    bool StraysFillFields_ = false;
    ReplyDecoder decoder_;
    QByteArray ReplyBytes;
    QTimer timerPCComm_;
    QTimer Timer1_;
    // Runs from a written request until its reply is processed.
    QTimer ReplyTimeout_;
    // Runs from the reply time-out while a gathering is under way.
    QTimer LineBusyTimeout_;
    DecodeResult LastDecoded_;
    // The layer's stamp of the devices present at the last port scan.
    uint64_t ScannedDevices_ = 0;
    bool Loaded_ = false;
    bool Shown_ = false;
    bool AwaitingReply_ = false;
    // Whether a gathering ended (OnComm) since the last request was written.
    bool GatheredSinceRequest_ = false;
    bool ShownPortOpen_ = false;
    // Whether a read fault was shown since the last request was written.
    bool ReadFaultShown_ = false;
    bool PortLost_ = false;
    // The port the user chose by name: selected again whenever it is listed.
    QString WantedPort_;
    // While the list is filled and its entry chosen by the window itself.
    bool FillingPortList_ = false;
};
