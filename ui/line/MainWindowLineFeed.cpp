/*
 * Adapts the main window to the feed interface: calls are passed on to the window and its signals
 * are relayed as the feed's own. It keeps no state of its own, so the window must outlive it.
 */
#include "MainWindowLineFeed.h"

#include "Global.h"
#include "cComm.h"
#include "frmMain.h"

#include <QLineEdit>

MainWindowLineFeed::MainWindowLineFeed(frmMain& window, const frmMainControls& controls,
                                       QObject* parent)
    : LineFeed(parent), window_(window), controls_(controls) {
    connect(&window_, &frmMain::ReplyDecoded, this, &LineFeed::replyDecoded);
    connect(&window_, &frmMain::ReplyFinished, this, &LineFeed::replyFinished);
    connect(&window_, &frmMain::PortOpenChanged, this, &LineFeed::portOpenChanged);
}

bool MainWindowLineFeed::portOpen() const {
    // The channel may be null, so it is tested before it is asked.
    return window_.oComm() && window_.oComm()->PortOpen();
}

bool MainWindowLineFeed::awaitingReply() const {
    // The sweep asks only while the line is free, so its request goes out at
    // once and a press waits for it alone.
    return !window_.LineFree();
}

quint64 MainWindowLineFeed::send(const Request& request, int32_t timeoutMs) {
    return window_.SendForHelper(request, timeoutMs);
}

quint64 MainWindowLineFeed::lastRequestNumber() const {
    return window_.LastRequestNumber();
}

const LineCounters& MainWindowLineFeed::counters() const {
    return window_.Counters();
}

void MainWindowLineFeed::chooseAddress(uint8_t address) {
    controls_.Slaveaddr->setText(QString::number(address));
}

int32_t MainWindowLineFeed::lineBytesPerSecond() const {
    // Also guards the dereference below, since an open port implies a channel.
    if (!portOpen())
        return 0;
    const cComm& channel = *window_.oComm();
    // Whole-number division: 57600 baud at 11 bits a character gives 5236 bytes per second.
    return Global::CodeToBaud(channel.Port().BaudCode) / channel.BitsPerCharacter();
}
