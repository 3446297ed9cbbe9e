#pragma once

#include "TrendFeed.h"
#include "frmMainControls.h"

class frmMain;

// The trend's feed from the main window: the request is a click on
// "读取全部" (Command45), so it goes the window's own way — the frame, its echo
// in the monitor, the fields, the resolution temp_High shows.
class MainWindowFeed : public TrendFeed {
    Q_OBJECT
public:
    MainWindowFeed(frmMain& window, const frmMainControls& controls, QObject* parent = nullptr);

    bool portOpen() const override;
    bool awaitingReply() const override;
    void requestAllChannels() override;
    std::array<QString, kTrendChannels> channelTexts() const override;

private:
    frmMain& window_;
    const frmMainControls controls_;
};
