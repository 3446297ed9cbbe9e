/*
 * Adapts the main window to the trend's feed interface: its signals are passed on, and its last
 * decoded reply supplies the readings. Besides its access to the window it keeps just the module
 * ID, picked from ID replies and handed out with port and station in source().
 */
#include "MainWindowFeed.h"

#include "NumberReading.h"
#include "Registers.h"
#include "cComm.h"
#include "frmMain.h"

#include <QLineEdit>
#include <QPushButton>

MainWindowFeed::MainWindowFeed(frmMain& window, const frmMainControls& controls, QObject* parent)
    : TrendFeed(parent), window_(window), controls_(controls) {
    // Connected before the forwarding below: slots run in connection order, so moduleId_ is up to
    // date when a listener of replyFinished() asks for source().
    connect(&window_, &frmMain::ReplyFinished, this, &MainWindowFeed::onReplyFinished);
    connect(&window_, &frmMain::ReplyFinished, this, &TrendFeed::replyFinished);
    connect(&window_, &frmMain::PortOpenChanged, this, &TrendFeed::portOpenChanged);
}

bool MainWindowFeed::portOpen() const {
    return window_.oComm() && window_.oComm()->PortOpen();
}

bool MainWindowFeed::awaitingReply() const {
    return window_.AwaitingReply();
}

void MainWindowFeed::requestAllChannels() {
    controls_.Command45->click();
}

QVector<TemperatureReading> MainWindowFeed::temperatures() const {
    return window_.LastDecoded().temperatures;
}

void MainWindowFeed::onReplyFinished(int32_t replyKind, ReplyOutcome outcome) {
    // Other or undecoded replies leave the earlier ID in place.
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
    // An address that does not parse leaves the station unset.
    if (station.ok())
        source.station = QString::number(station.value);
    source.moduleId = moduleId_;
    return source;
}
