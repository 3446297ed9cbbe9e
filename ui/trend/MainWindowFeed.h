#pragma once

#include "TrendFeed.h"
#include "frmMainControls.h"

class frmMain;

// The trend's feed from the main window: the request is a click on
// "读取全部" (Command45), so it goes the window's own way — the frame, its echo
// in the monitor, the fields, the resolution temp_High shows. The readings are
// the decoder's values of that reply, not the fields' texts read back.
class MainWindowFeed : public TrendFeed {
    Q_OBJECT
public:
    MainWindowFeed(frmMain& window, const frmMainControls& controls, QObject* parent = nullptr);

    bool portOpen() const override;
    bool awaitingReply() const override;
    void requestAllChannels() override;
    QVector<TemperatureReading> temperatures() const override;
    TrendSource source() const override;
    bool portLost() const override;

private:
    void onReplyFinished(int32_t replyKind, ReplyOutcome outcome);

    frmMain& window_;
    const frmMainControls controls_;
    QString moduleId_; // from the last decoded ID reply
};
