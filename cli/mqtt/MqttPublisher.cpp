#include "MqttPublisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cstring>

namespace {

// Messages handed to libmosquitto and not yet confirmed; within its default
// in-flight window, so none waits inside the library.
constexpr int kWindow = 16;
constexpr int kKeepAliveSeconds = 10;
// Reconnect after 1 s, doubling up to 10 s while the broker stays away.
constexpr unsigned kReconnectMin = 1, kReconnectMax = 10;
const char kOffline[] = "offline";

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string brokerName(const MqttPublisher::Settings& s) {
    return (s.tls ? "mqtts://" : "mqtt://") + s.host + ':' + std::to_string(s.port);
}

} // namespace

MqttPublisher::MqttPublisher(Settings settings) : settings_(std::move(settings)) {}

MqttPublisher::~MqttPublisher() {
    finish(std::chrono::milliseconds(0));
}

bool MqttPublisher::start(std::string& error) {
    initLibrary();
    mosq_ = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (!mosq_) {
        error = "cannot create the MQTT client: " + std::string(std::strerror(errno));
        return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttPublisher::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttPublisher::onPublish);
    mosquitto_log_callback_set(mosq_, &MqttPublisher::onLog);
    mosquitto_reconnect_delay_set(mosq_, kReconnectMin, kReconnectMax, true);
    int rc = MOSQ_ERR_SUCCESS;
    if (!settings_.username.empty())
        rc = mosquitto_username_pw_set(mosq_, settings_.username.c_str(),
                                       settings_.password.empty() ? nullptr
                                                                  : settings_.password.c_str());
    if (rc == MOSQ_ERR_SUCCESS && !settings_.willTopic.empty())
        rc = mosquitto_will_set(mosq_, settings_.willTopic.c_str(), int(std::strlen(kOffline)),
                                kOffline, 1, true);
    if (rc == MOSQ_ERR_SUCCESS && settings_.tls) {
        if (settings_.caFile.empty())
            rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            rc = mosquitto_tls_set(mosq_, settings_.caFile.c_str(), nullptr, nullptr, nullptr,
                                   nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        error = std::string("MQTT settings refused: ") + mosquitto_strerror(rc);
        return false;
    }
    sender_ = std::thread([this] { senderLoop(); });
    rc = mosquitto_connect_async(mosq_, settings_.host.c_str(), settings_.port, kKeepAliveSeconds);
    if (rc == MOSQ_ERR_INVAL) {
        error = "MQTT broker " + brokerName(settings_) + ": " + mosquitto_strerror(rc);
        return false;
    }
    // Any other failure of the first attempt is retried by the loop thread;
    // there is no answer to wait for meanwhile.
    if (rc != MOSQ_ERR_SUCCESS) {
        std::lock_guard<std::mutex> lock(mutex_);
        notice(brokerName(settings_) + " not reached (" + mosquitto_strerror(rc) +
               "); trying again");
        answered_ = true;
    }
    rc = mosquitto_loop_start(mosq_);
    if (rc != MOSQ_ERR_SUCCESS) {
        error = std::string("cannot start the MQTT thread: ") + mosquitto_strerror(rc);
        return false;
    }
    loopRunning_ = true;
    return true;
}

void MqttPublisher::waitForFirstAnswer(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return answered_; });
}

bool MqttPublisher::enqueue(const std::string& topic, const QByteArray& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.size() + inFlightQueued_ >= settings_.queueLimit) {
        ++counts_.dropped;
        return false;
    }
    queue_.push_back({topic, payload});
    changed_.notify_all();
    return true;
}

void MqttPublisher::setRetained(const std::string& topic, const QByteArray& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    setRetainedLocked(topic, payload);
}

void MqttPublisher::setRetainedLocked(const std::string& topic, const QByteArray& payload) {
    auto it = std::find_if(retained_.begin(), retained_.end(),
                           [&](const Retained& r) { return r.topic == topic; });
    if (it == retained_.end()) {
        retained_.push_back({topic, payload, true});
    } else if (it->payload != payload) {
        it->payload = payload;
        it->dirty = true;
    }
    changed_.notify_all();
}

bool MqttPublisher::refused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
}

std::string MqttPublisher::refusal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusal_;
}

bool MqttPublisher::connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

std::vector<std::string> MqttPublisher::takeNotices() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(notices_);
    return taken;
}

MqttPublisher::Counts MqttPublisher::counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

bool MqttPublisher::drain(std::unique_lock<std::mutex>& lock,
                          std::chrono::steady_clock::time_point deadline,
                          std::chrono::steady_clock::time_point awayDeadline) {
    while (!idle()) {
        const auto now = std::chrono::steady_clock::now();
        if (refused_ || now >= deadline || (!connected_ && now >= awayDeadline))
            return false;
        changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

MqttPublisher::Counts
MqttPublisher::finish(std::chrono::milliseconds drainLimit,
                      const std::vector<std::pair<std::string, QByteArray>>& lastRetained) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (finished_)
            return counts_;
        finished_ = true;
        // An away broker gets a short chance to come back, not the whole limit.
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + drainLimit;
        const auto awayDeadline = start + std::min(drainLimit, std::chrono::milliseconds(2000));
        // The readings first, so "offline" is the last word.
        const bool sent = mosq_ && drain(lock, deadline, awayDeadline);
        counts_.unsent = queue_.size() + inFlightQueued_;
        if (sent) {
            for (const auto& [topic, payload] : lastRetained)
                setRetainedLocked(topic, payload);
            changed_.notify_all();
            drain(lock, deadline, awayDeadline);
        }
        stopping_ = true;
        changed_.notify_all();
    }
    if (sender_.joinable())
        sender_.join();
    if (mosq_) {
        mosquitto_disconnect(mosq_);
        if (loopRunning_)
            mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

bool MqttPublisher::idle() const {
    const bool retainedSent =
        std::none_of(retained_.begin(), retained_.end(), [](const Retained& r) { return r.dirty; });
    return queue_.empty() && inFlight_ == 0 && retainedSent;
}

bool MqttPublisher::canSend() const {
    if (!connected_ || resending_ || inFlight_ >= kWindow)
        return false;
    return !queue_.empty() || std::any_of(retained_.begin(), retained_.end(),
                                          [](const Retained& r) { return r.dirty; });
}

void MqttPublisher::senderLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || canSend(); });
        if (stopping_)
            return;
        // Retained values first: availability and configs before the readings.
        Message message;
        bool queued = false;
        auto dirty = std::find_if(retained_.begin(), retained_.end(),
                                  [](const Retained& r) { return r.dirty; });
        if (dirty != retained_.end()) {
            message = {dirty->topic, dirty->payload};
            dirty->dirty = false;
        } else {
            message = std::move(queue_.front());
            queue_.pop_front();
            queued = true;
            ++inFlightQueued_;
        }
        ++inFlight_;
        const unsigned generation = generation_;
        lock.unlock();
        int mid = 0;
        const int rc =
            mosquitto_publish(mosq_, &mid, message.topic.c_str(), int(message.payload.size()),
                              message.payload.constData(), settings_.qos, !queued);
        lock.lock();
        if (generation != generation_)
            continue; // a QoS 0 connection went meanwhile and took it into its count
        if (rc == MOSQ_ERR_SUCCESS) {
            if (earlyAcks_.erase(mid))
                completed(queued);
            else
                awaiting_[mid] = queued;
            continue;
        }
        --inFlight_;
        if (queued)
            --inFlightQueued_;
        if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) {
            // The connection went between the check and the call: keep the
            // message for the next one.
            if (queued)
                queue_.push_front(std::move(message));
            else
                for (Retained& r : retained_)
                    r.dirty = r.dirty || r.topic == message.topic;
            connected_ = false;
        } else {
            notice("message to " + message.topic + " refused: " + mosquitto_strerror(rc));
            if (queued)
                ++counts_.dropped;
        }
    }
}

void MqttPublisher::completed(bool queued) {
    --inFlight_;
    if (queued) {
        --inFlightQueued_;
        ++counts_.published;
    }
    if (inFlight_ == 0)
        resending_ = false;
}

void MqttPublisher::notice(std::string text) {
    notices_.push_back(std::move(text));
}

void MqttPublisher::onConnect(mosquitto* mosq, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    bool refuse = false;
    {
        std::lock_guard<std::mutex> lock(p->mutex_);
        p->answered_ = true;
        if (rc == 0) {
            p->notice(std::string(p->everConnected_ ? "reconnected to " : "connected to ") +
                      brokerName(p->settings_));
            p->connected_ = true;
            p->everConnected_ = true;
            // The broker may have lost them, or sent the last will meanwhile.
            for (Retained& r : p->retained_)
                r.dirty = true;
        } else if (rc == 3) {
            // Server unavailable: worth another try.
            p->notice(brokerName(p->settings_) + ": " + mosquitto_connack_string(rc) +
                      "; trying again");
        } else {
            p->refused_ = true;
            p->refusal_ = mosquitto_connack_string(rc);
            refuse = true;
        }
        p->changed_.notify_all();
    }
    if (refuse)
        mosquitto_disconnect(mosq); // no more attempts
}

void MqttPublisher::onDisconnect(mosquitto*, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    std::lock_guard<std::mutex> lock(p->mutex_);
    const bool wasConnected = p->connected_;
    p->connected_ = false;
    if (p->settings_.qos == 0) {
        // Nothing comes back for QoS 0 messages still in the socket.
        p->counts_.unconfirmed += p->inFlightQueued_;
        p->awaiting_.clear();
        p->earlyAcks_.clear();
        p->inFlight_ = 0;
        p->inFlightQueued_ = 0;
        ++p->generation_;
    } else if (p->inFlight_ > 0) {
        p->resending_ = true;
    }
    if (rc != 0 && wasConnected && !p->stopping_)
        p->notice("connection to " + brokerName(p->settings_) + " lost (" +
                  (p->lastError_.empty() ? std::string(mosquitto_strerror(rc)) : p->lastError_) +
                  "); reconnecting");
    p->lastError_.clear();
    p->changed_.notify_all();
}

void MqttPublisher::onPublish(mosquitto*, void* self, int mid) {
    auto* p = static_cast<MqttPublisher*>(self);
    std::lock_guard<std::mutex> lock(p->mutex_);
    const auto it = p->awaiting_.find(mid);
    if (it == p->awaiting_.end()) {
        p->earlyAcks_.insert(mid);
        return;
    }
    const bool queued = it->second;
    p->awaiting_.erase(it);
    p->completed(queued);
    p->changed_.notify_all();
}

void MqttPublisher::onLog(mosquitto*, void* self, int level, const char* text) {
    if (!(level & MOSQ_LOG_ERR) || !text)
        return;
    auto* p = static_cast<MqttPublisher*>(self);
    std::lock_guard<std::mutex> lock(p->mutex_);
    p->lastError_ = text;
    // A certificate that the CA does not sign stays so: give up at once.
    if (std::strstr(text, "certificate verify failed")) {
        p->refused_ = true;
        p->answered_ = true;
        p->refusal_ = "the broker's certificate is not trusted (" + std::string(text) + ")";
        p->changed_.notify_all();
    }
}
