#pragma once

#include "ChangeFilter.h"
#include "MqttOptions.h"
#include "StationAvailability.h"
#include "WatchSample.h"

#include <QList>
#include <QMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Console;
class ModuleClient;
class MqttPublisher;

// What `watch` publishes beside its rows: a state message per station and
// sample (or, with --on-change, per change), each station's availability and
// the program's own (its last will), Home Assistant's configs when asked,
// the count of samples dropped or maybe lost, and with --accept-writes the
// results of settings asked for over MQTT. Adding a sample never waits for
// the broker.
class MqttWatchOutput {
public:
    // The module's ID at a station, read on the line; nullopt without an answer.
    using StationIdReader = std::function<std::optional<uint16_t>(int station)>;

    // Checks the files the options name (a settings error: exit status 2),
    // reads the stations' IDs when discovery needs them, and connects,
    // waiting a few seconds at most for the broker's answer. Null with
    // exitCode set (and the message shown) when it cannot start, the broker
    // refuses, or --ha-remove has done its work.
    static std::unique_ptr<MqttWatchOutput> start(const MqttOptions& options, const QString& port,
                                                  const QList<int>& stations, bool hundredths,
                                                  const Console& console, int& exitCode,
                                                  const StationIdReader& readId = {});
    ~MqttWatchOutput();

    void add(const WatchSample& sample);
    // With --accept-writes: the settings asked for on the station's set topic
    // since its last read, written and read back now, between two reads.
    void serveWrites(int station, ModuleClient& module);
    // The broker refused the first connection: the run should end.
    bool refused() const;
    // Shows the connection changes since the last call.
    void showNotices();
    // Says "offline", publishes the loss count, sends what is held (a few
    // seconds at most) and prints the counts. Its exit status: Ok, or Broker
    // when the broker refused or was never reached, or samples were dropped,
    // not sent or may be lost.
    int finish();

private:
    MqttWatchOutput(const MqttOptions& options, const Console& console, QString prefix);
    void publishLosses();
    void takeRequests();

    const MqttOptions options_;
    const Console& console_;
    const QString prefix_;
    std::unique_ptr<MqttPublisher> publisher_;
    QMap<int, StationAvailability> availability_;
    std::optional<ChangeFilter> changes_;
    QMap<int, QList<QPair<QByteArray, bool>>> requests_; // per station: payload, retained
    QList<int> stations_;
    std::uint64_t heldBack_ = 0;
    std::uint64_t lossesShown_ = 0;
    bool finished_ = false;
};
