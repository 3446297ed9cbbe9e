#pragma once

#include "ReplyDecoder.h"
#include "Requests.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <array>
#include <cstdint>
#include <optional>

class LineFeed;

// What the line view last read of one station. A reading whose request
// failed is emptied, never left standing as if it were current.
struct StationReading {
    uint8_t address = 0;
    QString id;
    QString deviceTemp;
    std::array<QString, 6> channels;
    // What came of the station's last request.
    std::optional<ReplyOutcome> lastOutcome;
};

// The line view's reading of the bus through the main window: "扫描" asks each
// address of a range once for its ID and keeps the stations that answer with
// anything (a reply that fails its CRC too, its health showing it); then it reads each station in
// turn (ID, device temperature, the six temperatures) and, after the last one, waits the interval
// before the next round. It sends only while the line is free, so a button the user presses
// meanwhile waits for our one request and then goes first; a request of ours that another
// overtook (a feed that shares its line less strictly) is sent again.
class LineSweep : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Scanning, Polling };

    static constexpr int kMinTimeoutMs = 50;
    static constexpr int kMaxTimeoutMs = 5000;
    static constexpr int kDefaultTimeoutMs = 200;
    static constexpr int kMinIntervalMs = 0;
    static constexpr int kMaxIntervalMs = 60000;
    static constexpr int kDefaultIntervalMs = 1000;
    // While a reply is awaited the next request waits this long before it looks again.
    static constexpr int kWaitMs = 20;

    explicit LineSweep(LineFeed& feed, QObject* parent = nullptr);

    // Forgets the stations and probes first..last (1..247), each with the time-out.
    void scan(int first, int last, int timeoutMs);
    // Reads the stations found so far in rounds (after a scan it starts by itself).
    void poll();
    void stop();
    void setIntervalMs(int ms);
    int intervalMs() const { return intervalMs_; }
    void setHundredths(bool hundredths) { hundredths_ = hundredths; }

    Phase phase() const { return phase_; }
    const QVector<StationReading>& stations() const { return stations_; }
    // The address being probed while scanning.
    int probedAddress() const { return probe_; }
    int scanFirst() const { return first_; }
    int scanLast() const { return last_; }
    quint64 roundsDone() const { return rounds_; }
    // Requests of ours the user's requests overtook (sent again).
    quint64 overtaken() const { return overtaken_; }

signals:
    void phaseChanged();
    void stationsChanged();
    void stationUpdated(int index);
    void roundFinished();

private:
    enum Step { ReadId, ReadDeviceTemp, ReadChannels, kStepCount };

    void setPhase(Phase phase);
    void sendNext();
    void later(int ms);
    Request currentRequest() const;
    void onReplyDecoded(quint64 number, const DecodeResult& result);
    void onReplyFinished(int32_t kind, ReplyOutcome outcome);
    void onPortOpenChanged(bool open);
    void finish(ReplyOutcome outcome, const QVector<DecodeAction>& actions);
    void advance();

    LineFeed& feed_;
    QTimer next_;
    Phase phase_ = Phase::Idle;
    QVector<StationReading> stations_;
    int first_ = 1;
    int last_ = 1;
    int probe_ = 1;
    int timeoutMs_ = kDefaultTimeoutMs;
    int intervalMs_ = kDefaultIntervalMs;
    bool hundredths_ = false;
    int station_ = 0; // index into stations_ while polling
    Step step_ = ReadId;
    quint64 pending_ = 0; // our request that is out, by its number
    quint64 rounds_ = 0;
    quint64 overtaken_ = 0;
};
