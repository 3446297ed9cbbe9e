#pragma once

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct mosquitto;

// Publishes to one MQTT broker over libmosquitto without ever making its
// caller wait: messages go into a bounded queue that a thread of its own
// hands to the broker, in order, while the connection is up; libmosquitto's
// own thread keeps the connection and reconnects with back-off. A full queue
// drops the newest message and counts it. Retained values (availability,
// discovery configs, counts) keep only their latest payload and are sent
// again after every reconnect.
class MqttPublisher {
public:
    struct Settings {
        std::string host;
        int port = 1883;
        bool tls = false;
        std::string caFile; // empty with tls: the system's certificate authorities
        std::string clientId;
        std::string username; // empty: none
        std::string password;
        int qos = 1;
        std::size_t queueLimit = 10000;
        std::string willTopic; // retained "offline" when the connection dies
    };
    struct Counts {
        std::uint64_t published = 0;   // confirmed by the broker (QoS 1) or written (QoS 0)
        std::uint64_t dropped = 0;     // refused by the full queue
        std::uint64_t unsent = 0;      // still held when finish gave up
        std::uint64_t unconfirmed = 0; // QoS 0 messages written when the connection went
    };

    explicit MqttPublisher(Settings settings);
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Starts connecting; false with the reason when libmosquitto refuses the settings.
    bool start(std::string& error);
    // Waits until the first connection is up or refused, at most limit.
    void waitForFirstAnswer(std::chrono::milliseconds limit);

    // Queues a message; false when the queue was full and it was dropped.
    bool enqueue(const std::string& topic, const QByteArray& payload);
    void setRetained(const std::string& topic, const QByteArray& payload);

    // The broker refused the connection (credentials, client id) or its
    // certificate was not trusted: nothing will ever be published.
    bool refused() const;
    std::string refusal() const;
    bool connected() const;
    // Connection changes since the last call, as lines for the user.
    std::vector<std::string> takeNotices();
    Counts counts() const;

    // Sends what is held, then the last retained values (waiting at most
    // drainLimit in all, or a little while when the broker is away), then
    // disconnects cleanly. Idempotent.
    Counts finish(std::chrono::milliseconds drainLimit,
                  const std::vector<std::pair<std::string, QByteArray>>& lastRetained = {});

private:
    struct Message {
        std::string topic;
        QByteArray payload;
    };
    struct Retained {
        std::string topic;
        QByteArray payload;
        bool dirty = true;
    };

    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    void senderLoop();
    bool canSend() const;
    bool idle() const;
    void setRetainedLocked(const std::string& topic, const QByteArray& payload);
    // Waits until everything is sent or a deadline passes; false then.
    bool drain(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
               std::chrono::steady_clock::time_point awayDeadline);
    void completed(bool sample);
    void notice(std::string text);

    const Settings settings_;
    mosquitto* mosq_ = nullptr;
    std::thread sender_;
    bool loopRunning_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Message> queue_;
    std::vector<Retained> retained_;
    std::unordered_map<int, bool> awaiting_; // message id -> is a queued message
    std::set<int> earlyAcks_;                // confirmed before publish() gave its id back
    int inFlight_ = 0;
    unsigned generation_ = 0; // QoS 0: one more for each lost connection
    std::size_t inFlightQueued_ = 0;
    bool connected_ = false;
    bool everConnected_ = false;
    bool answered_ = false;
    bool resending_ = false; // libmosquitto resends the unconfirmed ones first
    bool refused_ = false;
    bool stopping_ = false;
    bool finished_ = false;
    std::string refusal_;
    std::string lastError_;
    std::vector<std::string> notices_;
    Counts counts_;
};
