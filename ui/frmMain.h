#pragma once

#include "DeviceRequests.h"
#include "LineCounters.h"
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
    // and the reply time-out starts.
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
    // What the decoder made of the last processed reply (its typed
    // temperatures among it); valid while ReplyFinished is handled.
    const DecodeResult& LastDecoded() const { return LastDecoded_; }

    // What came of every request and gathering since the port was opened.
    LineCounters& Counters() { return Counters_; }
    const LineCounters& Counters() const { return Counters_; }
    // For a helper window (the line view): the request goes out as a button's
    // does, echoed in the monitor, but its decoded reply fills no field.
    // Gives the request's number (ReplyDecoded), 0 when it was not written.
    // timeoutMs replaces the reply time-out when above 0 (a scan's own).
    quint64 SendForHelper(const Request& request, int32_t timeoutMs = 0);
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
    void ClearMonitor();
    // Keeps bt off the two speeds the PC side cannot run.
    void GuardDeviceBaud();
    void OnComm();
    void OnReplyTimer();
    void ProcessReply();
    // The reply time-out passed: with nothing gathered the request had no
    // reply; bytes under way get as long as a reply at its end needs.
    void OnReplyTimeout();
    // Bytes kept coming past the reply time-out and its allowance, with no gap
    // to end them: the request ends with what was gathered.
    void OnLineBusy();
    // How long a gathering still under way at the reply time-out may take to
    // be processed: the longest reply's line time, the quiet gap seen by a
    // poll, and Timer1.
    // A request that ends without a decoded reply (time-out or a busy line).
    void EndWithoutReply();
    int32_t GatheringEndMs() const;
    // Line time of the request and its longest reply at the open port's
    // settings, plus the grace for the module.
    int32_t ReplyTimeoutFor(const QByteArray& frame, const ReplyExpectation& expects) const;
    // Writes the frame, echoes it and waits for the reply it expects.
    void SendFrame(const QByteArray& frame, const ReplyExpectation& expects);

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
#if TQM_HAVE_TREND
    // Ctrl+T and the 实时温度 context menus open the trend window (left out of a
    // build without Qt Charts).
    std::unique_ptr<TrendLauncher> trend_;
#endif
    LineCounters Counters_;
    std::unique_ptr<StatisticsLauncher> statistics_;
    std::unique_ptr<MonitorMenu> monitorMenu_;
    std::unique_ptr<LineViewLauncher> lineView_;
    // Counts the requests written; the last one's number.
    quint64 RequestNumber_ = 0;
    // Whether the reply to the request written last goes into the fields.
    bool RepliesFillFields_ = true;
    // The helper's reply time-out for the request being written; 0: the usual one.
    int32_t HelperTimeoutMs_ = 0;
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
