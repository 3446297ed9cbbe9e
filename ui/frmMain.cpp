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
#include "ReplyJudge.h"
#include "ReplyTargets.h"
#include "Requests.h"
#include "StatisticsLauncher.h"
#include "TrendLauncher.h"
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
// How long a reply that is still the start of a fitting one may take to come
// whole, from the end of its request's write: bursts are joined up to this.
constexpr int kGatheringBoundMs = 3000;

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
    trend_ = std::make_unique<TrendLauncher>(*this, c_, Messages_);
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
    connect(oComm_.get(), &cComm::OnArrivalTick, this, &frmMain::OnArrivalTick);
    Scheduler_.setLineBusy([this] {
        return oComm_ && oComm_->PortOpen() &&
               (oComm_->DataLen() > 0 || Timer1_.isActive() || !oComm_->Arrived().isEmpty());
    });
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
    // The port chosen last time, held by another program now, stays the one chosen.
    const bool wantedBusy = IsBusyPort(stored[0]);
    if (count == 0 && !wantedBusy) {
        Messages_.showMessage(QCoreApplication::translate("frmMain", "未发现串口!"),
                              MessageBoxService::Icon::Information,
                              QCoreApplication::translate("frmMain", "警告"));
    }
    if (count > 0 || wantedBusy || (NetworkLines_ && !NetworkLines_->kept().isEmpty())) {
        const QScopedValueRollback filling(FillingPortList_, true);
        FillPortList(ports, count);
        if (wantedBusy) {
            ListBusyPort(stored[0]);
            AddMonitorLine(BusyPortNotice(stored[0]));
        }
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
    // The trend reads through this window: it goes first.
    if (trend_)
        trend_->closeTrend();
    if (lineView_)
        lineView_->closeLineView();
    Scheduler_.clear();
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
    // The helpers ask again when the port opens; the user's presses go out in
    // turn and meet the closed port.
    Scheduler_.dropHelpers();
    if (Scheduler_.state() == LineScheduler::State::Listening)
        Scheduler_.lateReplyTaken();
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

bool frmMain::IsBusyPort(const QString& entry) const {
    if (!entry.startsWith(QLatin1String("COM")) || c_.ComboPort->findText(entry) >= 0)
        return false;
    bool ok = false;
    const int32_t number = entry.mid(3).toInt(&ok);
    return ok && oComm_->BusyPorts().contains(number);
}

QString frmMain::BusyPortNotice(const QString& entry) {
    return QCoreApplication::translate("frmMain", "%1 被其他程序占用").arg(entry);
}

void frmMain::ListBusyPort(const QString& entry) {
    // In the order of the numbers, as the scan lists them; marked busy.
    const int32_t number = entry.mid(3).toInt();
    int at = 0;
    while (at < c_.ComboPort->count() &&
           c_.ComboPort->itemText(at).startsWith(QLatin1String("COM")) &&
           c_.ComboPort->itemText(at).mid(3).toInt() < number)
        ++at;
    c_.ComboPort->insertItem(at, entry);
    c_.ComboPort->setItemData(at, BusyPortNotice(entry), Qt::ToolTipRole);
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
    if (IsBusyPort(WantedPort_))
        ListBusyPort(WantedPort_);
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
    // The start of the awaited reply: its next burst restarts Timer1.
    if (ReplyStillGrowing())
        return;
    // With nothing gathered GetData still gives one byte; that is no reply.
    const bool gathered = oComm_->DataLen() > 0;
    ReplyBytes = oComm_->GetData();
    if (gathered)
        TakeGathering(ReplyBytes);
}

bool frmMain::ReplyStillGrowing() const {
    if (!AwaitingReply_ || !GatheredSinceRequest_ || MsSinceWrite() >= kGatheringBoundMs)
        return false;
    return ReplyMayGrow(oComm_->Arrived());
}

RegisterRequest frmMain::JudgedAs() const {
    // A press refused on a closed port replaced the record: nothing it asked
    // went out, so no reply is its.
    return LastRequest_.function == 0 ? LastRequest_.judgedAs(OnLineAsked_.station) : OnLineAsked_;
}

bool frmMain::ReplyMayGrow(const QByteArray& bytes) const {
    const RegisterRequest asked = JudgedAs();
    return !bytes.isEmpty() && asked.isPossiblePrefix(bytes) && !asked.isCompleteReply(bytes);
}

bool frmMain::ReplyIsWhole(const QByteArray& bytes) const {
    const RegisterRequest asked = JudgedAs();
    return asked.isPossiblePrefix(bytes) && asked.isCompleteReply(bytes);
}

int32_t frmMain::MsSinceWrite() const {
    return static_cast<int32_t>(
        std::min<uint32_t>(Ticks_.GetTickCount() - WrittenTick_, INT32_MAX));
}

void frmMain::OnArrivalTick() {
    // Only a helper's request ends early; the user's keeps Timer1, tick for tick.
    if (!AwaitingReply_ || OnLine_.origin != LineScheduler::Origin::Helper || !oComm_)
        return;
    const uint32_t quietMs = oComm_->Now() - oComm_->LastArrivalTick();
    if (quietMs < static_cast<uint32_t>(QuietLineMs()) || !ReplyIsWhole(oComm_->Arrived()))
        return;
    Timer1_.stop();
    GatheredSinceRequest_ = true;
    ReplyBytes = oComm_->TakeArrived();
    TakeGathering(ReplyBytes);
}

void frmMain::TakeGathering(const QByteArray& bytes) {
    if (AwaitingReply_ && GatheredSinceRequest_)
        JudgeReply(bytes);
    else if (!AwaitingReply_ && LastEndedWithoutReply_)
        TakeLateReply(bytes);
    else
        TakeStrayGathering(bytes);
}

void frmMain::JudgeReply(const QByteArray& bytes) {
    // By the request on the line: its station answers it (0: any single one).
    const RegisterRequest asked = JudgedAs();
    const DecodeResult result = decoder_.process(bytes, LastRequest_, asked);
    LastDecoded_ = result;
    if (RepliesFillFields_)
        for (const DecodeAction& action : result.actions)
            ApplyDecodeAction(c_, action);
    StraysFillFields_ = RepliesFillFields_ && result.outcome == ReplyOutcome::Decoded &&
                        OnLine_.origin == LineScheduler::Origin::User;
    Counters_.replyProcessed(result.outcome, ExceptionCode(asked, bytes, true),
                             oComm_->LastArrivalTick());
    if (AllowMonitor) {
        AddMonitorLine(result.echo);
        if (!result.notice.isEmpty())
            AddMonitorLine(result.notice);
    }
    EndRequest(result);
}

void frmMain::EndRequest(const DecodeResult& result) {
    AwaitingReply_ = false;
    LastEndedWithoutReply_ = false;
    ReplyTimeout_.stop();
    LineBusyTimeout_.stop();
    oComm_->WatchArrivals(false);
    const quint64 number = RequestNumber_;
    emit ReplyDecoded(number, result);
    emit RequestEnded(number, LastRequest_.replyKind, result.outcome);
    emit ReplyFinished(LastRequest_.replyKind, result.outcome);
    Scheduler_.answered();
}

void frmMain::TakeLateReply(const QByteArray& bytes) {
    // Its request was given up as unanswered: shown and counted, never a reading.
    Counters_.lateReply();
    if (AllowMonitor)
        AddMonitorLine(PrefixedHEXString(QCoreApplication::translate("frmMain", "接收(超时后): ") +
                                             QStringLiteral("\r\n"),
                                         bytes));
    LastEndedWithoutReply_ = false;
    Scheduler_.lateReplyTaken();
}

uint8_t frmMain::ExceptionCode(const RegisterRequest& asked, const QByteArray& bytes,
                               bool echoKnown) {
    return ::JudgeReply(asked, bytes, ReplyRules{ReplyFraming::Whole, echoKnown}).exceptionCode;
}

void frmMain::TakeStrayGathering(const QByteArray& bytes) {
    // Bytes that no request on the line awaited (a second reply, traffic of
    // another master): decoded by the last request as ever, but they end no
    // request, answer no helper's and fill fields only after a decoded reply
    // of the user's, as the second of two replies does.
    const DecodeResult result = decoder_.process(bytes, LastRequest_);
    LastDecoded_ = result;
    if (StraysFillFields_ && !AwaitingReply_)
        for (const DecodeAction& action : result.actions)
            ApplyDecodeAction(c_, action);
    Counters_.replyProcessed(result.outcome, ExceptionCode(LastRequest_.judgedAs(0), bytes, false),
                             oComm_->LastArrivalTick(), false);
    if (AllowMonitor) {
        AddMonitorLine(result.echo);
        if (!result.notice.isEmpty())
            AddMonitorLine(result.notice);
    }
    emit ReplyDecoded(0, result);
    emit ReplyFinished(LastRequest_.replyKind, result.outcome);
}

void frmMain::OnReplyTimeout() {
    if (!AwaitingReply_)
        return;
    // Bytes on their way, or gathered and waiting for Timer1: the reply may
    // still end as usual, within the allowance, or, while it is the start of
    // the awaited one, within the gathering bound.
    if (oComm_ && (oComm_->DataLen() > 0 || Timer1_.isActive() || !oComm_->Arrived().isEmpty())) {
        LineBusyTimeout_.start(ReplyMayGrow(oComm_->Arrived())
                                   ? std::max(GatheringEndMs(), kGatheringBoundMs - MsSinceWrite())
                                   : GatheringEndMs());
        return;
    }
    EndWithoutReply();
    if (AllowMonitor)
        AddMonitorLine(
            QCoreApplication::translate("frmMain", "无应答 (%1 ms)").arg(ReplyTimeout_.interval()));
    const quint64 number = RequestNumber_;
    emit RequestEnded(number, LastRequest_.replyKind, ReplyOutcome::NoReply);
    emit ReplyFinished(LastRequest_.replyKind, ReplyOutcome::NoReply);
    // A reply that still comes is late: the line is listened to for it as
    // long again before the next request goes.
    Scheduler_.timedOut(ReplyTimeout_.interval());
}

void frmMain::OnLineBusy() {
    if (!AwaitingReply_ || !oComm_)
        return;
    if (ReplyMayGrow(oComm_->Arrived())) {
        // The start of the reply, past the bound: with its last burst in,
        // Timer1 takes it; with the line quiet since, it is judged now.
        const bool quiet = !Timer1_.isActive() && oComm_->Arrived().size() == oComm_->DataLen() &&
                           Ticks_.GetTickCount() - oComm_->LastReceiveTick() >
                               static_cast<uint32_t>(cComm::kReplyGapMs);
        if (quiet) {
            ReplyBytes = oComm_->GetData();
            JudgeReply(ReplyBytes);
        }
        return;
    }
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
    // What the line keeps bringing is nobody's reply: the next request goes.
    LastEndedWithoutReply_ = false;
    const quint64 number = RequestNumber_;
    emit RequestEnded(number, LastRequest_.replyKind, ReplyOutcome::NoReply);
    emit ReplyFinished(LastRequest_.replyKind, ReplyOutcome::NoReply);
    Scheduler_.answered();
}

void frmMain::EndWithoutReply() {
    AwaitingReply_ = false;
    LastEndedWithoutReply_ = true;
    StraysFillFields_ = false;
    ReplyTimeout_.stop();
    LineBusyTimeout_.stop();
    if (oComm_)
        oComm_->WatchArrivals(false);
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

int32_t frmMain::QuietLineMs() const {
    const int32_t baud = std::max(Global::CodeToBaud(oComm_->Port().BaudCode), 1);
    // 3.5 characters, rounded up.
    const int64_t bits = 7LL * oComm_->BitsPerCharacter();
    return static_cast<int32_t>(
        std::max<int64_t>((bits * 1000 + 2LL * baud - 1) / (2LL * baud), 1));
}

bool frmMain::PortIsOpen() const {
    return oComm_ && oComm_->PortOpen();
}

void frmMain::SendHexCommand(const QString& text) {
    const std::optional<QByteArray> frame = FrameWithCrc(text);
    if (!frame)
        return; // not command text of ours; nothing can be sent from it
    Send(Request{text, ExpectationOfFrame(*frame, ReplyKind, c_.tempHighTicked())});
}

void frmMain::SendHexCommand(const Request& request) {
    Send(request);
}

bool frmMain::WriteRequest(const Request& request, quint64 ticket, const LineRequest& how) {
    const std::optional<QByteArray> frame = FrameWithCrc(request.text);
    if (!frame)
        return false; // not command text of ours; nothing can be sent from it
    if (!PortIsOpen()) {
        if (how.origin == LineScheduler::Origin::User)
            Messages_.showMessage(QCoreApplication::translate("frmMain", "串口未打开!"),
                                  MessageBoxService::Icon::Information, ApplicationTitle());
        return false;
    }
    oComm_->SendData(*frame);
    RequestNumber_ = ticket;
    OnLine_ = how;
    // The request as it went out: a frame typed by hand is judged as what it asks.
    OnLineAsked_ = RegisterRequest::ofFrame(*frame).value_or(request.asked);
    RepliesFillFields_ = how.fillsFields;
    WrittenTick_ = Ticks_.GetTickCount();
    Counters_.requestWritten(OnLineAsked_.station, WrittenTick_);
    LastRequest_ = request.expects;
    AwaitingReply_ = true;
    LastEndedWithoutReply_ = false;
    StraysFillFields_ = false;
    GatheredSinceRequest_ = false;
    ReadFaultShown_ = false;
    LineBusyTimeout_.stop();
    // Times the reply's last byte to the arrival read, and lets a helper's
    // request end as soon as its reply is whole.
    oComm_->WatchArrivals(true);
    ReplyTimeout_.start(how.timeoutMs > 0 ? how.timeoutMs
                                          : ReplyTimeoutFor(*frame, request.expects));
    if (AllowMonitor)
        AddMonitorLine(SentEcho(*frame));
    return true;
}

void frmMain::RecordReplyKind(int32_t kind) {
    // A new request replaces the record: until it is written it expects
    // nothing, so no reply to the one before can be taken for its answer.
    // While another request is on the line its record stays: the new one
    // brings its own when it is written.
    if (Scheduler_.state() == LineScheduler::State::Free || !PortIsOpen())
        LastRequest_ = ReplyExpectation{kind};
}

void frmMain::Send(const Request& request) {
    if (!PortIsOpen()) {
        WriteRequest(request, 0, LineRequest{}); // says the port is closed
        return;
    }
    Scheduler_.submit(LineScheduler::Origin::User, [this, request](quint64 ticket) {
        return WriteRequest(request, ticket, LineRequest{});
    });
}

quint64 frmMain::SendForHelper(const Request& request, int32_t timeoutMs, bool fillFields) {
    if (!PortIsOpen() || !FrameWithCrc(request.text))
        return 0; // the helper says so itself; no message box for a timer's request
    const LineRequest how{LineScheduler::Origin::Helper, fillFields, timeoutMs};
    return Scheduler_.submit(LineScheduler::Origin::Helper, [this, request, how](quint64 ticket) {
        return WriteRequest(request, ticket, how);
    });
}

void frmMain::ListIndex_to_type(uint8_t intype, uint8_t& outData) const {
    ::ListIndex_to_type(intype, outData);
}

void frmMain::type_to_ListIndex(uint8_t intype, uint8_t& outData) const {
    ::type_to_ListIndex(intype, outData);
}
