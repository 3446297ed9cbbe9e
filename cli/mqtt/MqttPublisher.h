#pragma once

#include "ReconnectBackoff.h"

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct mosquitto;
struct mosquitto_message;

// Publishes to one MQTT broker over libmosquitto without ever making its
// caller wait: messages go into a bounded queue that a thread of its own
// hands to the broker, in order, while the connection is up; a second thread
// keeps the connection and reconnects with a doubling back-off, after a lost
// connection, a refused login or a failed TLS handshake alike, once the first
// connection was good. A full queue drops the newest message and counts it.
// Retained values (availability, discovery configs, counts) keep only their
// latest payload and are sent again after every reconnect.
class MqttPublisher {
public:
    struct Settings {
        std::string host;
        int port = 1883;
        bool tls = false;
        std::string caFile; // empty with tls: the system's certificate authorities
        // Without caFile: the system's authorities as DER certificates, where
        // OpenSSL's default paths do not hold them (Windows); trusted beside those.
        std::optional<std::vector<QByteArray>> systemAuthorities;
        std::string certFile; // a client certificate and its key, both or none
        std::string keyFile;
        std::string clientId;
        std::string username; // empty: none
        std::string password;
        int qos = 1;
        std::size_t queueLimit = 10000;
        std::string willTopic; // retained "offline" when the connection dies
        // At QoS 0 this retained topic is sent again at QoS 1 now and then:
        // its confirmation proves that the samples before it arrived.
        std::string markTopic;
        std::string subscribeTopic; // empty: nothing is subscribed
    };
    struct Counts {
        std::uint64_t published = 0; // confirmed by the broker
        std::uint64_t dropped = 0;   // refused by the full queue
        std::uint64_t unsent = 0;    // still held when finish gave up
        std::uint64_t mayBeLost = 0; // QoS 0: written, then the connection went unconfirmed
    };
    struct Received {
        std::string topic;
        QByteArray payload;
        bool retained = false;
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

    // The broker refused the very first connection (credentials, client id)
    // or its certificate was not trusted: a setting to fix.
    bool refused() const;
    std::string refusal() const;
    bool connected() const;
    bool everConnected() const;
    // Connection changes since the last call, as lines for the user.
    std::vector<std::string> takeNotices();
    // Messages that came on the subscribed topic since the last call.
    std::vector<Received> takeReceived();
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
    enum class Sent { Retained, Sample, Mark };
    struct Pending {
        Sent kind = Sent::Sample;
        std::uint64_t covers = 0; // a mark: the QoS 0 samples handed over before it
    };
    struct Outgoing {
        Message message;
        Pending pending;
        int qos = 1;
        bool retain = false;
    };

    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    int configure();
    int configureTls();
    int useOwnTlsContext();
    void senderLoop();
    void networkLoop();
    // One connection attempt and its traffic until it ends; false when the
    // loop should end.
    bool runConnection(bool first);
    void attemptFailed(const std::string& reason);
    bool waitBeforeRetry(std::chrono::milliseconds delay);
    bool canSend() const;
    bool markDue() const;
    bool idle() const;
    Outgoing nextOutgoing();
    void handedOver(const Outgoing& out, int rc, int mid, unsigned generation);
    void setRetainedLocked(const std::string& topic, const QByteArray& payload);
    // Waits until everything is sent or a deadline passes; false then.
    bool drain(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
               std::chrono::steady_clock::time_point awayDeadline);
    void stopNetwork();
    void completed(const Pending& pending);
    void notice(std::string text);

    const Settings settings_;
    mosquitto* mosq_ = nullptr;
    std::thread sender_;
    std::thread network_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Message> queue_;
    std::vector<Retained> retained_;
    std::unordered_map<int, Pending> awaiting_; // message id -> what it was
    std::set<int> earlyAcks_;                   // confirmed before publish() gave its id back
    std::set<int> staleMids_;                   // marks of a connection that went
    std::deque<Received> received_;
    int inFlight_ = 0;
    unsigned generation_ = 0; // QoS 0: one more for each lost connection
    std::size_t inFlightQueued_ = 0;
    // QoS 0: samples handed to the library, and how many of them a mark's
    // confirmation covers, in this connection.
    std::uint64_t qos0Handed_ = 0;
    std::uint64_t qos0Confirmed_ = 0;
    std::uint64_t qos0Marked_ = 0;
    std::chrono::steady_clock::time_point lastMark_{};
    bool connected_ = false;
    bool everConnected_ = false;
    bool answered_ = false;
    bool resending_ = false; // libmosquitto resends the unconfirmed ones first
    bool refused_ = false;
    bool stopping_ = false;
    bool disconnecting_ = false;
    bool networkStop_ = false;
    bool networkEnded_ = false;
    bool finished_ = false;
    std::string refusal_;
    std::string settingsError_; // why configure failed, where libmosquitto does not say
    std::string lastError_;
    std::string attemptError_; // why the attempt under way failed, as the library said
    ReconnectBackoff backoff_;
    OutageLog outage_;
    std::vector<std::string> notices_;
    Counts counts_;
};

// "mqtt://127.0.0.1:1883", "mqtts://[::1]:8883"
std::string BrokerName(const MqttPublisher::Settings& settings);
