#pragma once

#include "MqttOptions.h"
#include "WatchSample.h"

#include <QList>
#include <QMap>
#include <memory>

class Console;
class MqttPublisher;

// What `watch` publishes beside its rows: a state message per station and
// sample, each station's availability and the program's own (its last
// will), Home Assistant's configs when asked, and the count of samples the
// full queue dropped. Adding a sample never waits for the broker.
class MqttWatchOutput {
public:
    // Connects, waiting a few seconds at most for the broker's answer. Null
    // with exitCode set (and the message shown) when it cannot start or the
    // broker refuses.
    static std::unique_ptr<MqttWatchOutput> start(const MqttOptions& options, const QString& port,
                                                  const QList<int>& stations, bool hundredths,
                                                  const Console& console, int& exitCode);
    ~MqttWatchOutput();

    void add(const WatchSample& sample);
    // The broker refused the connection: the run should end.
    bool refused() const;
    // Shows the connection changes since the last call.
    void showNotices();
    // Says "offline", publishes the drop count, sends what is held (a few
    // seconds at most) and prints the counts. Its exit status: Ok, or Broker
    // when the broker refused the connection.
    int finish();

private:
    MqttWatchOutput(const MqttOptions& options, const Console& console, QString prefix);

    const MqttOptions options_;
    const Console& console_;
    const QString prefix_;
    std::unique_ptr<MqttPublisher> publisher_;
    QMap<int, bool> stationOnline_;
    bool finished_ = false;
};
