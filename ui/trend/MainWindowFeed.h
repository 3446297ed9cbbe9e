#pragma once

#include "TrendFeed.h"
#include "frmMainControls.h"

class frmMain;

// The trend's feed from the main window: the request is the one "读取全部"
// (Command45) sends to "地址" in the resolution temp_High shows, and it goes the
// window's own way as a helper's (SendForHelper): its echo in the monitor, the
// fields filled by its reply (never blanked for it), after the user's presses.
// Only the end of its own request is a reply of the trend's. The readings are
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
    void onRequestEnded(quint64 number, int32_t replyKind, ReplyOutcome outcome);

    frmMain& window_;
    const frmMainControls controls_;
    QString moduleId_;    // from the last decoded ID reply
    quint64 pending_ = 0; // the number of our request still out
};
