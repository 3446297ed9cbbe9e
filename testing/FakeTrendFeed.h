#pragma once

#include "Registers.h"
#include "TrendFeed.h"

#include <QString>
#include <QVector>
#include <array>
#include <cmath>

// The main window as the trend sees it, played by hand: the test opens and
// closes the port, and answers or fails each request.
class FakeTrendFeed : public TrendFeed {
    Q_OBJECT
public:
    bool open = true;
    bool awaiting = false;
    int requests = 0;
    QVector<TemperatureReading> readings;
    TrendSource shownSource;

    bool portOpen() const override { return open; }
    bool awaitingReply() const override { return awaiting; }
    void requestAllChannels() override {
        if (!open)
            return; // the window refuses it with its message
        ++requests;
        awaiting = true;
    }
    QVector<TemperatureReading> temperatures() const override { return readings; }
    TrendSource source() const override { return shownSource; }
    bool portLost() const override { return lost; }
    bool lost = false;

    // The reply to the request that is out, as the window reports it.
    void finish(ReplyOutcome outcome, int32_t kind = rkAllChannels) {
        awaiting = false;
        emit replyFinished(kind, outcome);
    }
    // A decoded reply of the six channels, written as the test's numbers:
    // "25.34" is 2534 hundredths, "25.3" 253 tenths, "错误" the error value,
    // "" a channel the reply did not carry.
    void answer(const std::array<QString, kTrendChannels>& shown) {
        setReadings(shown);
        finish(ReplyOutcome::Decoded);
    }
    // What the decoder gave for the last decoded reply, kept by the window.
    void setReadings(const std::array<QString, kTrendChannels>& shown) {
        readings.clear();
        for (int ch = 0; ch < kTrendChannels; ++ch) {
            const QString& text = shown[size_t(ch)];
            if (text.isEmpty())
                continue;
            TemperatureReading r;
            r.target = static_cast<Target>(static_cast<int>(Target::PT_T1) + ch);
            if (text == QStringLiteral("错误")) {
                r.broken = true;
            } else {
                const int point = static_cast<int>(text.indexOf(QLatin1Char('.')));
                r.decimals = point >= 0 && text.size() - point - 1 == 2 ? 2 : 1;
                r.raw = static_cast<int32_t>(
                    std::lround(text.toDouble() * (r.decimals == 2 ? 100 : 10)));
            }
            readings.append(r);
        }
    }
    // A request sent from another button of the window.
    void userRequest() { awaiting = true; }
    void setOpen(bool value) {
        open = value;
        if (!value)
            awaiting = false;
        emit portOpenChanged(value);
    }
    // The device went away under the open port: the window closes it.
    void losePort() {
        lost = true;
        setOpen(false);
        lost = false;
    }
};
