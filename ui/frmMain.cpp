#include "frmMain.h"

#include "CombinedPortLayer.h"
#include "DeviceRequests.h"
#include "FrameCodec.h"
#include "Global.h"
#include "LanguageMenu.h"
#include "LineViewLauncher.h"
#include "ListUseWatcher.h"
#include "MonitorBox.h"
#include "MonitorMenu.h"
#include "NetworkLines.h"
#include "PortNotices.h"
#include "Registers.h"
#include "ReplyTargets.h"
#include "Requests.h"
#include "StatisticsLauncher.h"
#if TQM_HAVE_TREND
#include "TrendLauncher.h"
#endif
#include "cComm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QVector>
#include <algorithm>

namespace {

constexpr int kClientWidth = 561;
constexpr int kClientHeight = 646;
constexpr int kReplyDelayMs = 300;

} // namespace

frmMain::frmMain(SerialPortLayer& layer, TickSource& ticks, MessageBoxService& messages,
                 QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Layer_(layer), Ticks_(ticks), Messages_(messages), timerPCComm_(this), Timer1_(this),
      ReplyTimeout_(this), LineBusyTimeout_(this) {
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ApplicationTitle() + QLatin1Char(' ') +
                   QStringLiteral(TQM_MAKER_HOST).toUpper() + QStringLiteral(" V1.0"));
    setFixedSize(kClientWidth, kClientHeight);

    c_ = frmMainControls::build(this);

    timerPCComm_.setObjectName(QStringLiteral("timerPCComm"));
    Timer1_.setObjectName(QStringLiteral("Timer1"));
    // Coarse timers may fire up to 5% late, which adds ~15 ms to every reply.
    timerPCComm_.setTimerType(Qt::PreciseTimer);
    Timer1_.setTimerType(Qt::PreciseTimer);
    Timer1_.setInterval(kReplyDelayMs);
    Timer1_.setSingleShot(true);
    connect(&Timer1_, &QTimer::timeout, this, &frmMain::OnReplyTimer);
    ReplyTimeout_.setObjectName(QStringLiteral("ReplyTimeout"));
    ReplyTimeout_.setTimerType(Qt::PreciseTimer);
    ReplyTimeout_.setSingleShot(true);
    connect(&ReplyTimeout_, &QTimer::timeout, this, &frmMain::OnReplyTimeout);
    LineBusyTimeout_.setObjectName(QStringLiteral("LineBusyTimeout"));
    LineBusyTimeout_.setTimerType(Qt::PreciseTimer);
    LineBusyTimeout_.setSingleShot(true);
    connect(&LineBusyTimeout_, &QTimer::timeout, this, &frmMain::OnLineBusy);

    connect(c_.cmdOpenPort, &QPushButton::clicked, this, &frmMain::OpenPort);
    connect(c_.cmdClosePort, &QPushButton::clicked, this, &frmMain::ClosePort);
    // A port plugged in after start is listed by the time the list opens.
    connect(new ListUseWatcher(c_.ComboPort), &ListUseWatcher::aboutToBeUsed, this,
            &frmMain::RefreshPortList);
    connect(c_.ComboPort, &QComboBox::currentIndexChanged, this, &frmMain::OnPortPicked);
    connect(c_.Command23, &QPushButton::clicked, this, &frmMain::ClearMonitor);
    connect(c_.bt, &QComboBox::currentIndexChanged, this, &frmMain::GuardDeviceBaud);
    c_.bt->installEventFilter(this);

    // The handlers see the window only as their sink (the base is private).
    RequestSink& sink = *this;
    requests_ = std::make_unique<DeviceRequests>(c_, Messages_, sink);
    // A right-click on the window's free area, a frame or a caption offers the language.
    new LanguageMenu(this, Messages_);
#if TQM_HAVE_TREND
    trend_ = std::make_unique<TrendLauncher>(*this, c_, Messages_);
#endif
    statistics_ = std::make_unique<StatisticsLauncher>(*this, Counters_);
    monitorMenu_ = std::make_unique<MonitorMenu>(*c_.txtMonitor, Messages_, Settings_,
                                                 [this] { statistics_->showStatistics(); });
    lineView_ = std::make_unique<LineViewLauncher>(*this, c_);
    if (auto* combined = dynamic_cast<CombinedPortLayer*>(&Layer_)) {
        NetworkLines_ = new NetworkLines(combined->network(), *c_.ComboPort, *this);
        connect(NetworkLines_, &NetworkLines::changed, this, &frmMain::ShowNetworkLines);
        connect(NetworkLines_, &NetworkLines::monitorLine, this, &frmMain::AddMonitorLine);
    }
}

frmMain::~frmMain() {
    Unload();
}

void frmMain::setVisible(bool visible) {
    if (visible && !Shown_) {
        Shown_ = true;
        Load();
        CentreOnScreen();
    }
    QWidget::setVisible(visible);
}

void frmMain::CentreOnScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect area(QPoint(0, 0), size());
    area.moveCenter(available.center());
    // On a screen smaller than the window keep the title bar within reach.
    area.moveTopLeft(
        QPoint(std::max(area.left(), available.left()), std::max(area.top(), available.top())));
    move(area.topLeft());
}

void frmMain::Load() {
    // Set first: the message box below runs an event loop that may show us again.
    if (Loaded_)
        return;
    Loaded_ = true;

    AllowMonitor = true;
    oComm_ = std::make_unique<cComm>(Layer_, Ticks_);
    connect(oComm_.get(), &cComm::OnComm, this, &frmMain::OnComm);
    connect(oComm_.get(), &cComm::OnPortLost, this, &frmMain::OnPortLost);
    connect(oComm_.get(), &cComm::OnReadFault, this, &frmMain::OnReadFault);
    oComm_->InitObject(&timerPCComm_);

    c_.StopBit->setCurrentIndex(0);
    c_.Parity->setCurrentIndex(0);
    SetButtonState();

    // Taken before the scan, so a device that comes during it is scanned again later.
    ScannedDevices_ = Layer_.presentDevicesStamp();
    QVector<int32_t> ports;
    const int32_t count = oComm_->GetComPortList(ports);
    // One read of the settings file for all three.
    QStringList stored = Settings_.readTexts(
        {SettingsStore::kComPortNameKey, SettingsStore::kComPortKey, SettingsStore::kBaudrateKey});
    if (NetworkLines_ && stored[0].isEmpty())
        stored[0] = NetworkLines_->rememberedEntry();
    if (count == 0) {
        Messages_.showMessage(QCoreApplication::translate("frmMain", "未发现串口!"),
                              MessageBoxService::Icon::Information,
                              QCoreApplication::translate("frmMain", "警告"));
    }
    if (count > 0 || (NetworkLines_ && !NetworkLines_->kept().isEmpty())) {
        const QScopedValueRollback filling(FillingPortList_, true);
        FillPortList(ports, count);
        // The stored name follows the port when others come or go before it in the list.
        const int named = c_.ComboPort->findText(stored[0]);
        c_.ComboPort->setCurrentIndex(
            named >= 0 ? named : SettingsStore::positionFromText(stored[1], c_.ComboPort->count()));
    }
    // The port chosen last time stays wanted while it is away.
    WantedPort_ = stored[0].isEmpty() ? c_.ComboPort->currentText() : stored[0];
    c_.Combt->setCurrentIndex(SettingsStore::positionFromText(stored[2], c_.Combt->count()));
    c_.txtMonitor->setFocus();
}

void frmMain::closeEvent(QCloseEvent* event) {
    Unload();
    event->accept();
}

void frmMain::Unload() {
#if TQM_HAVE_TREND
    // The trend reads through this window: it goes first.
    if (trend_)
        trend_->closeTrend();
#endif
    if (lineView_)
        lineView_->closeLineView();
    Timer1_.stop();
    ReplyTimeout_.stop();
    LineBusyTimeout_.stop();
    if (!oComm_)
        return;
    oComm_->CloseComm();
    // Releasing the channel stops its poll and closes the port once more.
    oComm_.reset();
}

void frmMain::SetButtonState() {
    const bool open = oComm_ && oComm_->PortOpen();
    c_.ComboPort->setEnabled(!open);
    c_.cmdOpenPort->setEnabled(!open);
    c_.cmdClosePort->setEnabled(open);
    if (open != ShownPortOpen_) {
        ShownPortOpen_ = open;
        emit PortOpenChanged(open);
        PortLost_ = false; // told; the next close is the user's unless the device goes again
    }
}

void frmMain::OpenPort() {
    const QString entry = c_.ComboPort->currentText();
    if (entry.isEmpty() || !oComm_)
        return;
    const int32_t port = PortNumberOf(entry);
    const int32_t baud = c_.Combt->currentText().toInt();
    const bool wasOpen = oComm_->PortOpen();
    oComm_->OpenComm(port, baud, c_.StopBit->currentIndex(), c_.Parity->currentIndex());
    if (!wasOpen && oComm_->PortOpen())
        Counters_.reset(); // the record runs from the opening
    SetButtonState();
    WantedPort_ = entry;
    // A refused open is said once, with the reason the port layer knows.
    if (!oComm_->PortOpen())
        AddMonitorLine(OpenFailedNotice(entry, c_.Combt->currentText(), oComm_->LastOpenFailure()));
    else
        ReadFaultShown_ = false;
    // Saved whether or not the port opened, so the same choice comes back next time.
    // One rewrite of the file for all three.
    Settings_.writeTexts(
        {{SettingsStore::kComPortKey, QString::number(c_.ComboPort->currentIndex())},
         {SettingsStore::kComPortNameKey, entry},
         {SettingsStore::kBaudrateKey, QString::number(c_.Combt->currentIndex())}});
}

void frmMain::ClosePort() {
    if (oComm_)
        oComm_->CloseComm();
    SetButtonState();
}

void frmMain::OnPortLost() {
    const int32_t port = oComm_->Port().PortNo;
    Counters_.portLost();
    PortLost_ = true;
    ClosePort();
    const QString notice = PortLostNotice(port, c_.ComboPort->currentText());
    AddMonitorLine(notice);
    // Last: the box waits for the user, and the window is in its closed state by then.
    Messages_.showMessage(notice, MessageBoxService::Icon::Warning, ApplicationTitle());
}

void frmMain::OnReadFault() {
    // A second program reading the same device fails every read it wins: once a request is enough.
    if (ReadFaultShown_ || !oComm_)
        return;
    ReadFaultShown_ = true;
    AddMonitorLine(ReadFaultNotice(oComm_->Port().PortNo));
}

void frmMain::OnPortPicked(int index) {
    // The list's own refills and the load's choice are no pick.
    if (!FillingPortList_)
        WantedPort_ = c_.ComboPort->itemText(index);
}

void frmMain::FillPortList(const QVector<int32_t>& ports, int32_t count) {
    c_.ComboPort->clear();
    for (int32_t i = 0; i < count; ++i)
        c_.ComboPort->addItem(QStringLiteral("COM") + QString::number(ports[i]));
    if (NetworkLines_)
        c_.ComboPort->addItems(NetworkLines_->entries());
}

int32_t frmMain::PortNumberOf(const QString& entry) const {
    const int32_t network = NetworkLines_ ? NetworkLines_->portOf(entry) : 0;
    return network > 0 ? network : entry.mid(3).toInt();
}

void frmMain::ShowNetworkLines() {
    // As a change of the devices present: the list is scanned and filled anew.
    ScannedDevices_ = ~Layer_.presentDevicesStamp();
    RefreshPortList();
}

void frmMain::RefreshPortList() {
    // The scan opens and closes every number, so it never runs beside an open port.
    if (!oComm_ || oComm_->PortOpen())
        return;
    const uint64_t present = Layer_.presentDevicesStamp();
    if (present == ScannedDevices_)
        return;
    ScannedDevices_ = present;
    const QString selected = c_.ComboPort->currentText();
    const QScopedValueRollback filling(FillingPortList_, true);
    QVector<int32_t> ports;
    const int32_t count = oComm_->GetComPortList(ports);
    FillPortList(ports, count);
    int shown = c_.ComboPort->findText(WantedPort_);
    if (shown < 0)
        shown = c_.ComboPort->findText(selected);
    c_.ComboPort->setCurrentIndex(shown >= 0 ? shown : (c_.ComboPort->count() > 0 ? 0 : -1));
}

void frmMain::AddMonitorLine(const QString& text) {
    c_.txtMonitor->AddLine(text);
}

void frmMain::ClearMonitor() {
    c_.txtMonitor->Clear();
}

void frmMain::GuardDeviceBaud() {
    const int position = c_.bt->currentIndex();
    if (position == kBaudCode43000 || position == kBaudCode56000)
        c_.bt->setCurrentIndex(kBaudCode9600);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == c_.bt && event->type() == QEvent::FocusOut)
        GuardDeviceBaud();
    return QWidget::eventFilter(watched, event);
}

void frmMain::OnComm() {
    // A reply was gathered: it is processed after Timer1. The reply time-out
    // runs on: on a line that never falls quiet for long it ends the request.
    GatheredSinceRequest_ = true;
    // Every end of a burst starts the wait anew, so bursts close together form one reply.
    Timer1_.stop();
    Timer1_.start();
}

void frmMain::OnReplyTimer() {
    Timer1_.stop();
    ProcessReply();
}

void frmMain::ProcessReply() {
    if (!oComm_)
        return;
    // With nothing gathered GetData still gives one byte; that is no reply.
    const bool gathered = oComm_->DataLen() > 0;
    ReplyBytes = oComm_->GetData();
    if (!gathered)
        return;
    const DecodeResult result = decoder_.process(ReplyBytes, LastRequest_);
    LastDecoded_ = result;
    if (RepliesFillFields_)
        for (const DecodeAction& action : result.actions)
            ApplyDecodeAction(c_, action);
    Counters_.replyProcessed(result.outcome, ReplyBytes, oComm_->LastReceiveTick());
    if (AllowMonitor) {
        AddMonitorLine(result.echo);
        if (!result.notice.isEmpty())
            AddMonitorLine(result.notice);
    }
    // A gathering that ended before the last request was written does not
    // answer it: that request still waits for its own reply.
    if (GatheredSinceRequest_) {
        AwaitingReply_ = false;
        ReplyTimeout_.stop();
        LineBusyTimeout_.stop();
    }
    // Request number 0: no request of a helper's to match it with.
    emit ReplyDecoded(GatheredSinceRequest_ ? RequestNumber_ : 0, result);
    emit ReplyFinished(LastRequest_.replyKind, result.outcome);
}

void frmMain::OnReplyTimeout() {
    if (!AwaitingReply_)
        return;
    // Bytes on their way, or gathered and waiting for Timer1: the reply may
    // still end as usual, within the allowance.
    if (oComm_ && (oComm_->DataLen() > 0 || Timer1_.isActive())) {
        LineBusyTimeout_.start(GatheringEndMs());
        return;
    }
    EndWithoutReply();
    if (AllowMonitor)
        AddMonitorLine(
            QCoreApplication::translate("frmMain", "无应答 (%1 ms)").arg(ReplyTimeout_.interval()));
    emit ReplyFinished(LastRequest_.replyKind, ReplyOutcome::NoReply);
}

void frmMain::OnLineBusy() {
    if (!AwaitingReply_ || !oComm_)
        return;
    Timer1_.stop();
    EndWithoutReply();
    // What came is shown as any gathering is (it may have been cut off
    // anywhere, so it fills nothing), then why the request ended.
    const int32_t gathered = oComm_->DataLen();
    ReplyBytes = oComm_->GetData();
    if (AllowMonitor) {
        if (gathered > 0)
            AddMonitorLine(decoder_.process(ReplyBytes, LastRequest_).echo);
        AddMonitorLine(
            QCoreApplication::translate("frmMain", "无应答 (%1 ms): 线路持续有数据, 已收 %2 字节")
                .arg(ReplyTimeout_.interval())
                .arg(gathered));
    }
    emit ReplyFinished(LastRequest_.replyKind, ReplyOutcome::NoReply);
}

void frmMain::EndWithoutReply() {
    AwaitingReply_ = false;
    Counters_.noReply();
    // Nothing decoded answers this request: no earlier reply's values stand for it.
    LastDecoded_ = DecodeResult{};
    LastDecoded_.outcome = ReplyOutcome::NoReply;
}

int32_t frmMain::GatheringEndMs() const {
    const int32_t baud = Global::CodeToBaud(oComm_->Port().BaudCode);
    const int32_t longestReplyMs =
        ReplyTimeoutMs(0, LastRequest_, baud, oComm_->BitsPerCharacter()) - kReplyGraceMs;
    return std::max(longestReplyMs, 0) + cComm::kReplyGapMs + 2 * cComm::kPollIntervalMs +
           Timer1_.interval();
}

int32_t frmMain::ReplyTimeoutFor(const QByteArray& frame, const ReplyExpectation& expects) const {
    return ReplyTimeoutMs(static_cast<int32_t>(frame.size()), expects,
                          Global::CodeToBaud(oComm_->Port().BaudCode), oComm_->BitsPerCharacter());
}

void frmMain::SendHexCommand(const QString& text) {
    const std::optional<QByteArray> frame = FrameWithCrc(text);
    if (!frame)
        return; // not command text of ours; nothing can be sent from it
    SendFrame(*frame, ExpectationOfFrame(*frame, ReplyKind, c_.tempHighTicked()));
}

void frmMain::SendHexCommand(const Request& request) {
    const std::optional<QByteArray> frame = FrameWithCrc(request.text);
    if (!frame)
        return; // not command text of ours; nothing can be sent from it
    SendFrame(*frame, request.expects);
}

void frmMain::SendFrame(const QByteArray& frame, const ReplyExpectation& expects) {
    if (oComm_ && oComm_->PortOpen()) {
        oComm_->SendData(frame);
        ++RequestNumber_;
        RepliesFillFields_ = true;
        Counters_.requestWritten(static_cast<uint8_t>(frame.at(0)), Ticks_.GetTickCount());
        LastRequest_ = expects;
        AwaitingReply_ = true;
        GatheredSinceRequest_ = false;
        ReadFaultShown_ = false;
        LineBusyTimeout_.stop();
        // A new request restarts the wait; a reply to the old one that still
        // comes is decoded by what the new one expects.
        ReplyTimeout_.start(HelperTimeoutMs_ > 0 ? HelperTimeoutMs_
                                                 : ReplyTimeoutFor(frame, expects));
        if (AllowMonitor)
            AddMonitorLine(SentEcho(frame));
    } else {
        Messages_.showMessage(QCoreApplication::translate("frmMain", "串口未打开!"),
                              MessageBoxService::Icon::Information, ApplicationTitle());
    }
}

void frmMain::RecordReplyKind(int32_t kind) {
    // A new request replaces the record: until it is written it expects
    // nothing, so no reply to the one before can be taken for its answer.
    LastRequest_ = ReplyExpectation{kind};
}

void frmMain::Send(const Request& request) {
    SendHexCommand(request);
}

quint64 frmMain::SendForHelper(const Request& request, int32_t timeoutMs) {
    if (!oComm_ || !oComm_->PortOpen())
        return 0; // the helper says so itself; no message box for a timer's request
    const quint64 before = RequestNumber_;
    HelperTimeoutMs_ = timeoutMs;
    SendHexCommand(request);
    HelperTimeoutMs_ = 0;
    if (RequestNumber_ == before)
        return 0;
    RepliesFillFields_ = false;
    return RequestNumber_;
}

void frmMain::ListIndex_to_type(uint8_t intype, uint8_t& outData) const {
    ::ListIndex_to_type(intype, outData);
}

void frmMain::type_to_ListIndex(uint8_t intype, uint8_t& outData) const {
    ::type_to_ListIndex(intype, outData);
}
