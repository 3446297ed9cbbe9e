#pragma once

#include "Registers.h"
#include "TrendFeed.h"

// The main window as the trend sees it, played by hand: the test opens and
// closes the port, and answers or fails each request.
class FakeTrendFeed : public TrendFeed {
    Q_OBJECT
public:
    bool open = true;
    bool awaiting = false;
    int requests = 0;
    std::array<QString, kTrendChannels> texts;

    bool portOpen() const override { return open; }
    bool awaitingReply() const override { return awaiting; }
    void requestAllChannels() override {
        if (!open)
            return; // the window refuses it with its message
        ++requests;
        awaiting = true;
    }
    std::array<QString, kTrendChannels> channelTexts() const override { return texts; }

    // The reply to the request that is out, as the window reports it.
    void finish(ReplyOutcome outcome, int32_t kind = rkAllChannels) {
        awaiting = false;
        emit replyFinished(kind, outcome);
    }
    void answer(const std::array<QString, kTrendChannels>& shown) {
        texts = shown;
        finish(ReplyOutcome::Decoded);
    }
    // A request sent from another button of the window.
    void userRequest() { awaiting = true; }
    void setOpen(bool value) {
        open = value;
        if (!value)
            awaiting = false;
        emit portOpenChanged(value);
    }
};
