#include "MainWindowFeed.h"

#include "NumberReading.h"
#include "Registers.h"
#include "Requests.h"
#include "cComm.h"
#include "frmMain.h"

#include <QLineEdit>
#include <QPushButton>

MainWindowFeed::MainWindowFeed(frmMain& window, const frmMainControls& controls, QObject* parent)
    : TrendFeed(parent), window_(window), controls_(controls) {
    connect(&window_, &frmMain::ReplyFinished, this, &MainWindowFeed::onReplyFinished);
    connect(&window_, &frmMain::RequestEnded, this, &MainWindowFeed::onRequestEnded);
    connect(&window_, &frmMain::PortOpenChanged, this, [this](bool open) {
        if (!open)
            pending_ = 0; // its request is dropped or dies with the port
        emit portOpenChanged(open);
    });
}

bool MainWindowFeed::portOpen() const {
    return window_.oComm() && window_.oComm()->PortOpen();
}

bool MainWindowFeed::awaitingReply() const {
    return pending_ != 0;
}

void MainWindowFeed::requestAllChannels() {
    // The request "读取全部" sends, at the wire's pace and after the user's
    // presses; the fields are filled by its reply but never blanked for it.
    const NumberReading<uint8_t> station = StationAddressByte(controls_.Slaveaddr->text());
    if (!station.ok())
        return; // no request: the tick is refused, as on a closed port
    pending_ = window_.SendForHelper(
        Requests::readAllChannels(station.value, controls_.tempHighTicked()), 0, true);
}

void MainWindowFeed::onRequestEnded(quint64 number, int32_t replyKind, ReplyOutcome outcome) {
    if (pending_ == 0 || number != pending_)
        return; // the user's or the line view's
    pending_ = 0;
    emit replyFinished(replyKind, outcome);
}

QVector<TemperatureReading> MainWindowFeed::temperatures() const {
    return window_.LastDecoded().temperatures;
}

void MainWindowFeed::onReplyFinished(int32_t replyKind, ReplyOutcome outcome) {
    if (replyKind != rkDeviceId || outcome != ReplyOutcome::Decoded)
        return;
    for (const DecodeAction& action : window_.LastDecoded().actions)
        if (const auto* set = std::get_if<SetText>(&action); set && set->target == Target::RandomId)
            moduleId_ = set->text;
}

bool MainWindowFeed::portLost() const {
    return window_.PortLost();
}

TrendSource MainWindowFeed::source() const {
    TrendSource source;
    if (portOpen())
        source.port = QStringLiteral("COM%1").arg(window_.oComm()->Port().PortNo);
    // The address the requests go to, as the request builders read it.
    const NumberReading<uint8_t> station = StationAddressByte(controls_.Slaveaddr->text());
    if (station.ok())
        source.station = QString::number(station.value);
    source.moduleId = moduleId_;
    return source;
}
