#pragma once

#include "LineFeed.h"
#include "frmMainControls.h"

class frmMain;

// The line view's feed from the main window: its requests go the window's own
// way (SendForHelper), so they share its channel, its reply rules and its
// monitor, and leave its fields alone.
class MainWindowLineFeed : public LineFeed {
    Q_OBJECT
public:
    MainWindowLineFeed(frmMain& window, const frmMainControls& controls, QObject* parent = nullptr);

    bool portOpen() const override;
    bool awaitingReply() const override;
    quint64 send(const Request& request, int32_t timeoutMs) override;
    quint64 lastRequestNumber() const override;
    const LineCounters& counters() const override;
    void chooseAddress(uint8_t address) override;
    int32_t lineBytesPerSecond() const override;

private:
    frmMain& window_;
    const frmMainControls controls_;
};
