#include "MainWindowFeed.h"

#include "cComm.h"
#include "frmMain.h"

#include <QLineEdit>
#include <QPushButton>

MainWindowFeed::MainWindowFeed(frmMain& window, const frmMainControls& controls, QObject* parent)
    : TrendFeed(parent), window_(window), controls_(controls) {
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

std::array<QString, kTrendChannels> MainWindowFeed::channelTexts() const {
    std::array<QString, kTrendChannels> texts;
    const auto fields = controls_.channelFields();
    for (size_t ch = 0; ch < texts.size(); ++ch)
        texts[ch] = fields[ch]->text();
    return texts;
}
