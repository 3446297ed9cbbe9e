/*
 * Publishes messages to an MQTT broker from two threads that share state under one mutex. Callers
 * put samples in a bounded queue and retained values in a list; the sender thread takes the next
 * one when the connection and the in-flight window allow and hands it to libmosquitto with the
 * mutex released. The network thread connects, polls and retries, and the library's callbacks
 * there settle what was confirmed, lost or received. A condition variable wakes the sender and the
 * waits for a first answer, a drain or a stop. Starting comes first; finishing drains, joins the
 * sender, then ends the network thread and frees the client.
 */
#include "MqttPublisher.h"

#include "BrokerTlsContext.h"

#include <mosquitto.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using namespace std::chrono_literals;

// Messages handed to libmosquitto and not yet confirmed; within its default
// in-flight window, so none waits inside the library.
constexpr int kWindow = 16;
// MQTT lets a broker drop a client that was silent for one and a half times this, here 15 s; the
// last will goes out then.
constexpr int kKeepAliveSeconds = 10;
// The network thread's poll: how soon it sees a stop or a message to write.
constexpr int kLoopTimeoutMs = 100;
// QoS 0: how often a mark asks the broker to confirm what came before it.
constexpr auto kMarkEvery = 1000ms;
// What came on the subscribed topic and was not taken yet, at most.
constexpr std::size_t kReceivedLimit = 64;
// Sent with strlen as its length, so the terminating zero is not part of the payload.
const char kOffline[] = "offline";

// The library's set-up is global to the process: with several publishers the first start runs it,
// and one starting at the same time waits for it.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// For MOSQ_ERR_ERRNO the cause is in errno, which belongs to the thread and is soon overwritten:
// call this on the thread whose library call failed.
std::string reasonOf(int rc) {
    if (rc == MOSQ_ERR_ERRNO)
        return std::strerror(errno);
    return mosquitto_strerror(rc);
}

} // namespace

std::string BrokerName(const MqttPublisher::Settings& s) {
    // A colon can only be part of an IPv6 address here; the brackets keep its colons apart from
    // the one before the port.
    const bool v6 = s.host.find(':') != std::string::npos;
    return (s.tls ? "mqtts://" : "mqtt://") + (v6 ? '[' + s.host + ']' : s.host) + ':' +
           std::to_string(s.port);
}

// settings_ is const from here on, so both threads and the callbacks read it without mutex_.
MqttPublisher::MqttPublisher(Settings settings) : settings_(std::move(settings)) {}

// With a limit of 0 nothing unsent is waited for, but both threads are still joined. After an
// explicit finish this returns at once.
MqttPublisher::~MqttPublisher() {
    finish(std::chrono::milliseconds(0));
}

// Runs before the threads exist and stops at the first setting the library rejects; start turns
// the code into a message.
int MqttPublisher::configure() {
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Tells the library that sender_ publishes while network_ runs mosquitto_loop; its own loop
    // thread is not used.
    mosquitto_threaded_set(mosq_, true);
    mosquitto_connect_callback_set(mosq_, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttPublisher::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttPublisher::onPublish);
    mosquitto_message_callback_set(mosq_, &MqttPublisher::onMessage);
    mosquitto_log_callback_set(mosq_, &MqttPublisher::onLog);
    int rc = MOSQ_ERR_SUCCESS;
    // An empty password is passed as null, which sends the user name without a password.
    if (!settings_.username.empty())
        rc = mosquitto_username_pw_set(mosq_, settings_.username.c_str(),
                                       settings_.password.empty() ? nullptr
                                                                  : settings_.password.c_str());
    // The will travels in the CONNECT packet, so it has to be set before the first attempt.
    // Retained, it also reaches those who subscribe after the connection died.
    if (rc == MOSQ_ERR_SUCCESS && !settings_.willTopic.empty())
        rc = mosquitto_will_set(mosq_, settings_.willTopic.c_str(), int(std::strlen(kOffline)),
                                kOffline, 1, true);
    if (rc != MOSQ_ERR_SUCCESS || !settings_.tls)
        return rc;
    return configureTls();
}

int MqttPublisher::configureTls() {
    // Three ways to trust a broker: a CA file wins; without one, authorities handed over in the
    // settings go into our own context; otherwise OpenSSL's default locations are used.
    if (settings_.caFile.empty() && settings_.systemAuthorities)
        return useOwnTlsContext();
    int rc = MOSQ_ERR_SUCCESS;
    if (settings_.caFile.empty())
        rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    if (rc == MOSQ_ERR_SUCCESS && (!settings_.caFile.empty() || !settings_.certFile.empty())) {
        // Null means "not given" to the library, while an empty string would be taken as a path.
        auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        // libmosquitto takes a client certificate only with a CA file or folder:
        // without --ca-file that is OpenSSL's default folder, already among the
        // system's authorities.
        const char* folder = settings_.caFile.empty() ? X509_get_default_cert_dir() : nullptr;
        rc = mosquitto_tls_set(mosq_, orNull(settings_.caFile), folder, orNull(settings_.certFile),
                               orNull(settings_.keyFile), nullptr);
    }
    return rc;
}

// A context of ours, used as it is: libmosquitto's own verification of a
// context it did not make rejects every broker (its index into the
// connection's data is made only when it makes the context).
int MqttPublisher::useOwnTlsContext() {
    // configureTls has checked that systemAuthorities holds a value; dereferencing it without one
    // is undefined.
    const BrokerTlsContext tls = MakeBrokerTlsContext(
        {settings_.host, *settings_.systemAuthorities, settings_.certFile, settings_.keyFile});
    if (!tls.context) {
        // MOSQ_ERR_TLS alone says little, so start prefers this text to the library's.
        settingsError_ = tls.error;
        return MOSQ_ERR_TLS;
    }
    if (tls.unreadable > 0)
        notice(std::to_string(tls.unreadable) +
               " of the system's trusted certificates are no X.509 certificates: left out");
    int rc = mosquitto_int_option(mosq_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    // libmosquitto keeps a reference of its own.
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_void_option(mosq_, MOSQ_OPT_SSL_CTX, tls.context.get());
    return rc;
}

// On failure mosq_ is kept, and finish (or the destructor) frees it.
bool MqttPublisher::start(std::string& error) {
    initLibrary();
    // A clean session: the broker keeps no subscription between connections, so onConnect
    // subscribes each time. The callbacks get this pointer back as self.
    mosq_ = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (!mosq_) {
        error = "cannot create the MQTT client: " + std::string(std::strerror(errno));
        return false;
    }
    const int rc = configure();
    if (rc != MOSQ_ERR_SUCCESS) {
        error = "MQTT settings refused: " +
                (settingsError_.empty() ? std::string(mosquitto_strerror(rc)) : settingsError_);
        return false;
    }
    // The threads start last, because they use mosq_ and its callbacks without further checks.
    sender_ = std::thread([this] { senderLoop(); });
    network_ = std::thread([this] { networkLoop(); });
    return true;
}

// Returns nothing about the outcome: a connection, a refusal, a failed attempt and the time limit
// all end it, so ask connected() or refused() afterwards.
void MqttPublisher::waitForFirstAnswer(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return answered_; });
}

bool MqttPublisher::enqueue(const std::string& topic, const QByteArray& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Samples in flight still take up room: with a limit of 10000, 9990 queued and 10 unconfirmed
    // leave none, and the next one is dropped.
    if (queue_.size() + inFlightQueued_ >= settings_.queueLimit) {
        ++counts_.dropped;
        return false;
    }
    queue_.push_back({topic, payload});
    changed_.notify_all();
    return true;
}

// Kept apart from setRetainedLocked because finish sets values while it holds mutex_, which cannot
// be locked twice.
void MqttPublisher::setRetained(const std::string& topic, const QByteArray& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    setRetainedLocked(topic, payload);
}

// One entry per topic, sent in the order the topics first came. An equal payload is not sent
// again; a new one replaces an older one even if that was never sent.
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

// Never goes back to false: runConnection makes no further attempt, so what is still queued will
// not be sent.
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

bool MqttPublisher::everConnected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return everConnected_;
}

std::vector<std::string> MqttPublisher::takeNotices() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(notices_);
    return taken;
}

// Emptying received_ also makes room again for onMessage, which ignores messages beyond
// kReceivedLimit.
std::vector<MqttPublisher::Received> MqttPublisher::takeReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Received> taken(received_.begin(), received_.end());
    received_.clear();
    return taken;
}

// unsent stays 0 until finish works it out.
MqttPublisher::Counts MqttPublisher::counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

// The caller holds the lock; the wait releases it so that the threads can make progress.
bool MqttPublisher::drain(std::unique_lock<std::mutex>& lock,
                          std::chrono::steady_clock::time_point deadline,
                          std::chrono::steady_clock::time_point awayDeadline) {
    while (!idle()) {
        const auto now = std::chrono::steady_clock::now();
        if (refused_ || now >= deadline || (!connected_ && now >= awayDeadline))
            return false;
        // Short, because the deadlines are checked between waits and handedOver can complete a
        // message without notifying.
        changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

// Both drains share the same deadlines. The order matters: samples, counts, last retained values,
// the sender's end, then the network's.
MqttPublisher::Counts
MqttPublisher::finish(std::chrono::milliseconds drainLimit,
                      const std::vector<std::pair<std::string, QByteArray>>& lastRetained) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (finished_)
            return counts_;
        // From here markDue asks for a last mark as soon as queue_ is empty, without waiting for
        // kMarkEvery.
        finished_ = true;
        // An away broker gets a short chance to come back, not the whole limit.
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + drainLimit;
        // With a limit of 10 s an away broker gets 2 s; with 500 ms both deadlines are the same.
        const auto awayDeadline = start + std::min(drainLimit, std::chrono::milliseconds(2000));
        // The readings first, so "offline" is the last word.
        const bool sent = mosq_ && drain(lock, deadline, awayDeadline);
        const bool marks = settings_.qos == 0 && !settings_.markTopic.empty();
        // With marks, samples already handed over count as mayBeLost, not as unsent: 5 queued, 120
        // handed over and 100 confirmed give 5 unsent and 20 that may be lost.
        counts_.unsent = queue_.size() + (marks ? 0 : inFlightQueued_);
        if (marks) {
            counts_.mayBeLost += qos0Handed_ - qos0Confirmed_;
            // Settled here, so neither onDisconnect nor a late mark counts these samples a second
            // time.
            qos0Confirmed_ = qos0Handed_;
        }
        // After a failed drain the last retained values are not sent at all.
        if (sent) {
            for (const auto& [topic, payload] : lastRetained)
                setRetainedLocked(topic, payload);
            drain(lock, deadline, awayDeadline);
        }
        stopping_ = true;
        changed_.notify_all();
    }
    // The sender must be gone before stopNetwork destroys mosq_, which it publishes through.
    if (sender_.joinable())
        sender_.join();
    stopNetwork();
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

void MqttPublisher::stopNetwork() {
    if (!mosq_)
        return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Set before the DISCONNECT, so that onDisconnect reports no lost connection and
        // runConnection starts no new attempt.
        disconnecting_ = true;
        changed_.notify_all(); // a wait before the next attempt ends now
    }
    // The network thread writes the DISCONNECT and ends; a broker that is
    // away gets a second, not more.
    mosquitto_disconnect(mosq_);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, 1000ms, [this] { return networkEnded_; });
        // runConnection looks at this between two polls, so a thread still running leaves after
        // about kLoopTimeoutMs.
        networkStop_ = true;
        changed_.notify_all();
    }
    if (network_.joinable())
        network_.join();
    // Only after the join, as the network thread works on mosq_ until it ends.
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
}

// Needs mutex_ held. An empty queue is not enough: messages in flight, dirty retained values and
// QoS 0 samples that no confirmed mark covers all keep it false.
bool MqttPublisher::idle() const {
    const bool retainedSent =
        std::none_of(retained_.begin(), retained_.end(), [](const Retained& r) { return r.dirty; });
    return queue_.empty() && inFlight_ == 0 && retainedSent && qos0Confirmed_ == qos0Handed_;
}

// False when nothing was handed over since the last mark: 40 handed and 40 marked needs none, a
// 41st sample needs one once kMarkEvery has passed.
bool MqttPublisher::markDue() const {
    if (settings_.qos != 0 || settings_.markTopic.empty() || qos0Handed_ == qos0Marked_)
        return false;
    return std::chrono::steady_clock::now() - lastMark_ >= kMarkEvery ||
           (finished_ && queue_.empty());
}

// While resending_ is set, new messages wait until the unconfirmed ones from before the outage are
// through, which keeps the order.
bool MqttPublisher::canSend() const {
    if (!connected_ || resending_ || inFlight_ >= kWindow)
        return false;
    return !queue_.empty() || markDue() ||
           std::any_of(retained_.begin(), retained_.end(),
                       [](const Retained& r) { return r.dirty; });
}

// Call only when canSend() is true and under the same lock: the last branch takes the front of
// queue_ without checking that there is one. The in-flight counts go up before the publish;
// handedOver takes them back if it fails.
MqttPublisher::Outgoing MqttPublisher::nextOutgoing() {
    Outgoing out;
    out.qos = settings_.qos;
    // Retained values first: availability and configs before the readings.
    auto dirty =
        std::find_if(retained_.begin(), retained_.end(), [](const Retained& r) { return r.dirty; });
    if (dirty != retained_.end()) {
        out.message = {dirty->topic, dirty->payload};
        out.pending.kind = Sent::Retained;
        out.retain = true;
        // Cleared before the send, so that a setRetained during it marks the entry dirty again and
        // the newer payload follows.
        dirty->dirty = false;
    } else if (markDue()) {
        // The mark repeats the topic's current retained value, or "0" if none was set.
        auto mark = std::find_if(retained_.begin(), retained_.end(), [this](const Retained& r) {
            return r.topic == settings_.markTopic;
        });
        out.message = {settings_.markTopic,
                       mark == retained_.end() ? QByteArrayLiteral("0") : mark->payload};
        // Remembers how many samples came before this mark; its confirmation proves those and no
        // later ones.
        out.pending = {Sent::Mark, qos0Handed_};
        out.qos = 1;
        out.retain = true;
        qos0Marked_ = qos0Handed_;
        lastMark_ = std::chrono::steady_clock::now();
    } else {
        out.message = std::move(queue_.front());
        queue_.pop_front();
        ++inFlightQueued_;
    }
    ++inFlight_;
    return out;
}

void MqttPublisher::senderLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Timed: a mark falls due by the clock alone.
        changed_.wait_for(lock, 250ms, [this] { return stopping_ || canSend(); });
        if (stopping_)
            return;
        // The wait also ends on its timeout, with nothing to send.
        if (!canSend())
            continue;
        const Outgoing out = nextOutgoing();
        // Read under the same lock as the message, so handedOver can tell whether the connection
        // went during the call.
        const unsigned generation = generation_;
        // Released so that enqueue and the callbacks need not wait for the library. A confirmation
        // can therefore arrive before handedOver has noted the id.
        lock.unlock();
        int mid = 0;
        const int rc = mosquitto_publish(mosq_, &mid, out.message.topic.c_str(),
                                         int(out.message.payload.size()),
                                         out.message.payload.constData(), out.qos, out.retain);
        lock.lock();
        handedOver(out, rc, mid, generation);
    }
}

void MqttPublisher::handedOver(const Outgoing& out, int rc, int mid, unsigned generation) {
    const bool sample = out.pending.kind == Sent::Sample;
    const bool qos0Sample = sample && out.qos == 0;
    // The in-flight counts are left alone, as onDisconnect has set them to 0. A retained value
    // needs nothing: onConnect marks them all dirty.
    if (generation != generation_) {
        // A QoS 0 connection went meanwhile and reset the counts: a sample
        // written then may be lost, one refused is kept for the next.
        if (rc == MOSQ_ERR_SUCCESS && qos0Sample)
            ++counts_.mayBeLost;
        else if (rc == MOSQ_ERR_SUCCESS && out.pending.kind == Sent::Mark)
            staleMids_.insert(mid);
        else if (rc != MOSQ_ERR_SUCCESS && sample)
            queue_.push_front(out.message);
        return;
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        if (qos0Sample)
            ++qos0Handed_;
        // If onPublish was faster, the id is already in earlyAcks_ and the message is complete;
        // otherwise it waits in awaiting_ for its confirmation.
        if (earlyAcks_.erase(mid))
            completed(out.pending);
        else
            awaiting_[mid] = out.pending;
        return;
    }
    // Takes back what nextOutgoing counted.
    --inFlight_;
    if (sample)
        --inFlightQueued_;
    // The failed mark covers nothing: with 40 handed over and 25 confirmed this returns to 25, so
    // markDue asks for another.
    if (out.pending.kind == Sent::Mark)
        qos0Marked_ = qos0Confirmed_;
    if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) {
        // The connection went between the check and the call: keep the
        // message for the next one.
        if (sample)
            queue_.push_front(out.message);
        else if (out.pending.kind == Sent::Retained)
            for (Retained& r : retained_)
                r.dirty = r.dirty || r.topic == out.message.topic;
        // Stops canSend at once; otherwise senderLoop would try the same message over and over
        // until onDisconnect runs.
        connected_ = false;
    } else {
        // The library rejects the message itself, so it is not tried again. A retained value stays
        // unsent until its payload changes or the next connection.
        notice("message to " + out.message.topic + " refused: " + mosquitto_strerror(rc));
        if (sample)
            ++counts_.dropped;
    }
}

void MqttPublisher::completed(const Pending& pending) {
    --inFlight_;
    if (pending.kind == Sent::Sample) {
        --inFlightQueued_;
        // A QoS 0 sample is only written; a mark's confirmation counts it.
        if (settings_.qos != 0 || settings_.markTopic.empty())
            ++counts_.published;
    } else if (pending.kind == Sent::Mark && pending.covers > qos0Confirmed_) {
        // A mark covering 40 after 25 confirmed adds 15. The check above also skips a mark older
        // than the last one confirmed, whose difference would wrap around.
        counts_.published += pending.covers - qos0Confirmed_;
        qos0Confirmed_ = pending.covers;
    }
    // The last message from before the outage is settled: new ones may go again.
    if (inFlight_ == 0)
        resending_ = false;
}

// The caller holds mutex_, except in useOwnTlsContext, which runs before the threads start.
void MqttPublisher::notice(std::string text) {
    notices_.push_back(std::move(text));
}

void MqttPublisher::networkLoop() {
    bool first = true;
    while (runConnection(first))
        first = false;
    // Lets stopNetwork go on without using up its full second.
    std::lock_guard<std::mutex> lock(mutex_);
    networkEnded_ = true;
    changed_.notify_all();
}

bool MqttPublisher::runConnection(bool first) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (networkStop_ || disconnecting_ || refused_)
            return false;
        // Otherwise the cause of an earlier attempt could be reported for this one.
        attemptError_.clear();
    }
    // The first call gives the library host, port and keep-alive; a reconnect uses them again.
    int rc = first ? mosquitto_connect_async(mosq_, settings_.host.c_str(), settings_.port,
                                             kKeepAliveSeconds)
                   : mosquitto_reconnect_async(mosq_);
    while (rc == MOSQ_ERR_SUCCESS) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (networkStop_)
                return false;
        }
        // The callbacks run inside this call and lock mutex_, so it must not be held here.
        rc = mosquitto_loop(mosq_, kLoopTimeoutMs, 1);
    }
    std::chrono::seconds delay;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The loop also ends with an error after our own DISCONNECT; that is no failed attempt.
        if (disconnecting_ || networkStop_)
            return false;
        // The text from the log or the CONNACK says more than the loop's return code, so it comes
        // first.
        attemptFailed(attemptError_.empty() ? reasonOf(rc) : attemptError_);
        if (refused_)
            return false;
        // Taken under the lock, as onConnect resets backoff_; the wait itself comes after it is
        // released.
        delay = backoff_.next();
    }
    return waitBeforeRetry(delay);
}

// Needs mutex_ held. Also reached when an established connection ends, not just when none came up.
void MqttPublisher::attemptFailed(const std::string& reason) {
    // Not reached is an answer too: reading need not wait for more.
    answered_ = true;
    changed_.notify_all();
    if (refused_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!outage_.shouldTell(now, reason))
        return;
    const long long seconds = outage_.since(now).count();
    const std::string name = BrokerName(settings_);
    if (everConnected_)
        notice("reconnecting to " + name + " failed for " + std::to_string(seconds) + " s (" +
               reason + "); trying again");
    else if (seconds == 0)
        notice(name + " not reached (" + reason + "); trying again");
    else
        notice(name + " still not reached after " + std::to_string(seconds) + " s (" + reason +
               "); trying again");
}

// True when another attempt should follow; stopNetwork cuts the wait short and makes it false.
bool MqttPublisher::waitBeforeRetry(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, delay, [this] { return networkStop_ || disconnecting_; });
    return !networkStop_ && !disconnecting_;
}

void MqttPublisher::onConnect(mosquitto* mosq, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    std::string subscribe;
    {
        std::lock_guard<std::mutex> lock(p->mutex_);
        p->answered_ = true;
        // rc is the CONNACK code. 3, server unavailable, can pass by itself and is retried even
        // before a first connection; other refusals then are final.
        if (rc == 0) {
            p->notice(std::string(p->everConnected_ ? "reconnected to " : "connected to ") +
                      BrokerName(p->settings_));
            p->connected_ = true;
            p->everConnected_ = true;
            p->outage_.ended();
            p->backoff_.reset();
            // The broker may have lost them, or sent the last will meanwhile.
            for (Retained& r : p->retained_)
                r.dirty = true;
            // Copied out, so that the subscribe below runs without mutex_: a library call may log,
            // and onLog locks it.
            subscribe = p->settings_.subscribeTopic;
        } else if (!p->everConnected_ && rc != 3) {
            // At the very first connection a refusal is a setting to fix;
            // later (a password rotated on the broker) it is an outage.
            p->refused_ = true;
            p->refusal_ = mosquitto_connack_string(rc);
        } else {
            p->attemptError_ = mosquitto_connack_string(rc);
        }
        p->changed_.notify_all();
    }
    if (!subscribe.empty())
        mosquitto_subscribe(mosq, nullptr, subscribe.c_str(), 1);
}

void MqttPublisher::onDisconnect(mosquitto*, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    std::lock_guard<std::mutex> lock(p->mutex_);
    // The connection may already be marked down by handedOver, or never have been up; the notice
    // below is for one that was.
    const bool wasConnected = p->connected_;
    p->connected_ = false;
    if (p->settings_.qos == 0) {
        // Nothing comes back for QoS 0 messages still in the socket: what no
        // mark confirmed may be lost.
        if (p->settings_.markTopic.empty())
            p->counts_.mayBeLost += p->inFlightQueued_;
        else
            p->counts_.mayBeLost += p->qos0Handed_ - p->qos0Confirmed_;
        // These counts belong to one connection, so a mark on the next one starts from 0.
        p->qos0Handed_ = p->qos0Confirmed_ = p->qos0Marked_ = 0;
        // A mark (QoS 1) may still be confirmed after the reconnect: that
        // confirmation covers nothing of the new connection.
        for (const auto& [mid, pending] : p->awaiting_)
            if (pending.kind == Sent::Mark)
                p->staleMids_.insert(mid);
        p->awaiting_.clear();
        p->earlyAcks_.clear();
        // No confirmation will lower these any more; left as they are, they could fill the window
        // for good.
        p->inFlight_ = 0;
        p->inFlightQueued_ = 0;
        ++p->generation_;
    } else if (p->inFlight_ > 0) {
        // awaiting_ is kept at QoS 1 and 2, because the library sends those messages again under
        // the same ids.
        p->resending_ = true;
    }
    if (rc != 0 && wasConnected && !p->disconnecting_) {
        const std::string reason =
            p->lastError_.empty() ? std::string(mosquitto_strerror(rc)) : p->lastError_;
        // The answer is not used: a lost connection is told in any case.
        p->outage_.shouldTell(std::chrono::steady_clock::now(), reason);
        p->notice("connection to " + BrokerName(p->settings_) + " lost (" + reason +
                  "); reconnecting");
    }
    // Otherwise the next loss could quote this one's error.
    p->lastError_.clear();
    p->changed_.notify_all();
}

// At QoS 0 this means written to the socket, at QoS 1 confirmed by the broker.
void MqttPublisher::onPublish(mosquitto*, void* self, int mid) {
    auto* p = static_cast<MqttPublisher*>(self);
    std::lock_guard<std::mutex> lock(p->mutex_);
    if (p->staleMids_.erase(mid))
        return;
    const auto it = p->awaiting_.find(mid);
    // An unknown id belongs to a publish whose handedOver has not run yet; it will find the id
    // here.
    if (it == p->awaiting_.end()) {
        p->earlyAcks_.insert(mid);
        return;
    }
    const Pending pending = it->second;
    p->awaiting_.erase(it);
    p->completed(pending);
    p->changed_.notify_all();
}

void MqttPublisher::onMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* p = static_cast<MqttPublisher*>(self);
    std::lock_guard<std::mutex> lock(p->mutex_);
    // The newest message is the one ignored; those already waiting stay.
    if (p->received_.size() >= kReceivedLimit) {
        p->notice(std::string("message on ") + m->topic + " ignored: too many waiting");
        return;
    }
    // The library frees the message after the callback, so topic and payload are copied. An empty
    // message can have a null payload and gets length 0.
    p->received_.push_back(
        {m->topic, QByteArray(static_cast<const char*>(m->payload), m->payload ? m->payloadlen : 0),
         m->retain});
}

void MqttPublisher::onLog(mosquitto*, void* self, int level, const char* text) {
    if (!(level & MOSQ_LOG_ERR) || !text)
        return;
    auto* p = static_cast<MqttPublisher*>(self);
    std::lock_guard<std::mutex> lock(p->mutex_);
    // Two copies with different lives: this one is for the notice of a lost connection, the other
    // for a failed attempt, and each is cleared at its own time.
    p->lastError_ = text;
    p->attemptError_ = text;
    // Before the first connection a certificate that the CA does not sign,
    // or a broker's alert against ours, is a setting to fix.
    if (p->everConnected_)
        return;
    // Matched on OpenSSL's wording. Other errors, such as a refused TCP connection, leave refused_
    // false and are retried.
    if (std::strstr(text, "certificate verify failed"))
        p->refusal_ = "the broker's certificate is not trusted (" + std::string(text) + ")";
    else if (std::strstr(text, " alert "))
        p->refusal_ = "the broker refused the TLS handshake (" + std::string(text) + ")";
    else
        return;
    p->refused_ = true;
    p->answered_ = true;
    p->changed_.notify_all();
}
