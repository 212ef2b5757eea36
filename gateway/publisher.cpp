#include "publisher.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include "diagnostics.h"
#include "topics.h"

namespace cynor::gateway {
namespace {

constexpr std::chrono::milliseconds kBrokerBackoffInitial{500};
constexpr std::chrono::milliseconds kBrokerBackoffMax{10000};
constexpr std::chrono::milliseconds kIdleWait{250};
constexpr std::chrono::seconds kFinishWait{3};
constexpr std::chrono::seconds kBacklogNoteEvery{10};
constexpr int kQos = 1;
// Acknowledged records are marked in batches: every 50 ms, or at 1000 waiting.
constexpr std::chrono::milliseconds kMarkEvery{50};
constexpr std::size_t kMarkBatch = 1000;

struct LibraryInit {
    LibraryInit() { mosquitto_lib_init(); }
};

void initLibrary() { static LibraryInit once; }

std::string statusDocument(const TerminalStatus& status, const std::string& clientId) {
    nlohmann::ordered_json doc;
    doc["state"] = stateName(status.state);
    doc["cause"] = status.cause.empty() ? nlohmann::ordered_json(nullptr)
                                        : nlohmann::ordered_json(status.cause);
    doc["lastSeen"] = status.lastSeenMs > 0 ? nlohmann::ordered_json(utcText(status.lastSeenMs))
                                            : nlohmann::ordered_json(nullptr);
    doc["gateway"] = clientId;
    return doc.dump();
}

}  // namespace

// What the network thread hands over; guarded by its own mutex, never held around a library
// call, so a callback never waits for the publishing thread.
struct Publisher::Inbox {
    std::mutex mutex;
    std::condition_variable wake;
    bool poked = false;
    bool finishing = false;
    std::optional<int> connectResult;
    std::optional<int> disconnectResult;
    std::vector<std::pair<int, int>> acks;  // message id, reason code
    std::deque<CommandRequest> requests;
    std::deque<CommandResponse> responses;

    void poke() {
        {
            std::lock_guard lock(mutex);
            poked = true;
        }
        wake.notify_one();
    }
};

struct Publisher::Connection {
    mosquitto* client = nullptr;
    Inbox* inbox = nullptr;
    bool threadRunning = false;
    bool up = false;

    ~Connection() {
        if (client == nullptr) return;
        if (threadRunning) {
            // An orderly disconnect of a live connection (no will), sent by the network thread
            // before it ends; a connection that is down or still trying is cut off.
            mosquitto_disconnect(client);
            mosquitto_loop_stop(client, !up);
        }
        mosquitto_destroy(client);
    }
};

Publisher::Publisher(const Config& config, std::optional<Credentials> credentials,
                     StatusBoard& board, CommandHandler onCommand)
    : config_(config),
      broker_(*config.broker),
      credentials_(std::move(credentials)),
      board_(board),
      onCommand_(std::move(onCommand)),
      // Marks need no flush of their own: a mark lost with the machine only publishes that
      // record again, which the sequence number lets consumers drop.
      store_(config.storePath, false),
      inbox_(std::make_unique<Inbox>()) {
    initLibrary();
}

Publisher::~Publisher() { finish(); }

void Publisher::start() {
    thread_ = std::thread([this] { run(); });
}

void Publisher::wake() { inbox_->poke(); }

void Publisher::respond(CommandResponse response) {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->responses.push_back(std::move(response));
        inbox_->poked = true;
    }
    inbox_->wake.notify_one();
}

void Publisher::finish() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->finishing = true;
        inbox_->poked = true;
    }
    inbox_->wake.notify_one();
    thread_.join();
}

extern "C" {
static void onConnect(mosquitto*, void* data, int rc, int, const mosquitto_property*) {
    auto* inbox = static_cast<Publisher::Inbox*>(data);
    {
        std::lock_guard lock(inbox->mutex);
        inbox->connectResult = rc;
        inbox->poked = true;
    }
    inbox->wake.notify_one();
}
static void onDisconnect(mosquitto*, void* data, int rc, const mosquitto_property*) {
    auto* inbox = static_cast<Publisher::Inbox*>(data);
    {
        std::lock_guard lock(inbox->mutex);
        inbox->disconnectResult = rc;
        inbox->poked = true;
    }
    inbox->wake.notify_one();
}
static void onPublish(mosquitto*, void* data, int mid, int reason, const mosquitto_property*) {
    auto* inbox = static_cast<Publisher::Inbox*>(data);
    {
        std::lock_guard lock(inbox->mutex);
        inbox->acks.emplace_back(mid, reason);
        inbox->poked = true;
    }
    inbox->wake.notify_one();
}
// libmosquitto's own errors (a TLS handshake that fails, say) as one line each, without repeats.
static void onLog(mosquitto*, void*, int level, const char* text) {
    if ((level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)) == 0 || text == nullptr) return;
    static std::mutex mutex;
    static std::string last;
    std::lock_guard lock(mutex);
    if (last == text) return;
    last = text;
    note(std::string("broker: ") + text);
}
static void onMessage(mosquitto*, void* data, const mosquitto_message* message,
                      const mosquitto_property* properties) {
    auto* inbox = static_cast<Publisher::Inbox*>(data);
    CommandRequest request;
    request.name = message->topic != nullptr ? message->topic : "";
    if (message->payloadlen > 0) {
        request.payload.assign(static_cast<const char*>(message->payload),
                               static_cast<std::size_t>(message->payloadlen));
    }
    char* responseTopic = nullptr;
    if (mosquitto_property_read_string(properties, MQTT_PROP_RESPONSE_TOPIC, &responseTopic,
                                       false) != nullptr &&
        responseTopic != nullptr) {
        request.responseTopic = responseTopic;
        free(responseTopic);
    }
    void* correlation = nullptr;
    std::uint16_t length = 0;
    if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &correlation,
                                       &length, false) != nullptr &&
        correlation != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(correlation);
        request.correlation.assign(bytes, bytes + length);
        free(correlation);
    }
    {
        std::lock_guard lock(inbox->mutex);
        inbox->requests.push_back(std::move(request));
        inbox->poked = true;
    }
    inbox->wake.notify_one();
}
}

void Publisher::connect() {
    auto connection = std::make_unique<Connection>();
    connection->inbox = inbox_.get();
    // A clean session: what was in flight on an earlier connection is republished from the store.
    connection->client = mosquitto_new(broker_.clientId.c_str(), true, inbox_.get());
    if (connection->client == nullptr) {
        note("broker: cannot create a client");
        return;
    }
    mosquitto* client = connection->client;
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(client, onConnect);
    mosquitto_disconnect_v5_callback_set(client, onDisconnect);
    mosquitto_publish_v5_callback_set(client, onPublish);
    mosquitto_message_v5_callback_set(client, onMessage);
    mosquitto_log_callback_set(client, onLog);
    mosquitto_max_inflight_messages_set(client, static_cast<unsigned>(broker_.maxInflight));
    // Until the first connection is up, the network thread keeps trying by itself.
    mosquitto_reconnect_delay_set(client, 1, 5, true);
    nlohmann::ordered_json willDoc;
    willDoc["state"] = "offline";
    willDoc["cause"] = "connection lost";
    willDoc["since"] = nullptr;
    willDoc["gateway"] = broker_.clientId;
    const std::string will = willDoc.dump();
    const std::string willTopic = gatewayStatusTopic(config_.site, broker_.clientId);
    mosquitto_will_set_v5(client, willTopic.c_str(), static_cast<int>(will.size()), will.data(),
                          kQos, true, nullptr);
    if (credentials_) {
        mosquitto_username_pw_set(client, credentials_->username.c_str(),
                                  credentials_->password.c_str());
    }
    if (!broker_.caFile.empty()) {
        const int rc =
            mosquitto_tls_set(client, broker_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            note("broker: TLS with CA file " + broker_.caFile + ": " + mosquitto_strerror(rc));
            return;
        }
    }
    int rc = mosquitto_connect_async(client, broker_.host.c_str(), broker_.port,
                                     broker_.keepAliveSeconds);
    if (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_loop_start(client);
        connection->threadRunning = rc == MOSQ_ERR_SUCCESS;
    }
    connectStarted_ = std::chrono::steady_clock::now();
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO) {
        note(std::string("broker: ") + mosquitto_strerror(rc));
        return;
    }
    if (rc == MOSQ_ERR_ERRNO) {
        // The connection failed at once (refused); the network thread is not running.
        nextAttempt_ = connectStarted_ + backoff_;
        backoff_ = std::min(backoff_ * 2, std::chrono::milliseconds(kBrokerBackoffMax));
        return;
    }
    connection_ = std::move(connection);
}

void Publisher::dropConnection(const std::string& why) {
    const bool wasUp = connected_;
    if (connection_) connection_->up = false;
    connection_.reset();
    connected_ = false;
    inflight_.clear();
    otherInflight_.clear();
    lastQueued_ = 0;
    {
        // Acknowledgements of the connection just dropped no longer name our messages.
        std::lock_guard lock(inbox_->mutex);
        inbox_->acks.clear();
        inbox_->connectResult.reset();
        inbox_->disconnectResult.reset();
    }
    if (wasUp) {
        note("broker down: " + why);
        noteBacklog(true);
    }
    nextAttempt_ = std::chrono::steady_clock::now() + backoff_;
    backoff_ = std::min(backoff_ * 2, std::chrono::milliseconds(kBrokerBackoffMax));
}

bool Publisher::publish(const std::string& topic, const std::string& payload, bool retain, int* mid,
                        const std::vector<std::uint8_t>* correlation) {
    if (!connection_ || !connected_) return false;
    mosquitto_property* properties = nullptr;
    if (correlation != nullptr && !correlation->empty()) {
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA, correlation->data(),
                                      static_cast<std::uint16_t>(correlation->size()));
    }
    int id = 0;
    const int rc = mosquitto_publish_v5(connection_->client, &id, topic.c_str(),
                                        static_cast<int>(payload.size()), payload.data(), kQos,
                                        retain, properties);
    mosquitto_property_free_all(&properties);
    if (rc != MOSQ_ERR_SUCCESS) return false;
    if (mid != nullptr) {
        *mid = id;
    } else {
        otherInflight_.insert(id);
    }
    return true;
}

void Publisher::publishGatewayStatus(bool online) {
    nlohmann::ordered_json doc;
    doc["state"] = online ? "online" : "offline";
    doc["cause"] =
        online ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json("gateway stopped");
    doc["since"] = utcNow();
    doc["gateway"] = broker_.clientId;
    publish(gatewayStatusTopic(config_.site, broker_.clientId), doc.dump(), true);
}

// Sends each terminal status that differs from what this connection last sent (all of them
// after a new connection).
void Publisher::publishStatuses(bool all) {
    for (auto& [name, status] : board_.takeChanges()) statuses_[name] = status;
    if (all) sentStatuses_.clear();
    for (const auto& [name, status] : statuses_) {
        const std::string doc = statusDocument(status, broker_.clientId);
        const auto found = sentStatuses_.find(name);
        if (found != sentStatuses_.end() && found->second == doc) continue;
        if (publish(terminalTopic(config_.site, name, "status"), doc, true)) {
            sentStatuses_[name] = doc;
        }
    }
}

void Publisher::publishResponses() {
    std::deque<CommandResponse> responses;
    {
        std::lock_guard lock(inbox_->mutex);
        responses.swap(inbox_->responses);
    }
    for (const auto& response : responses) {
        if (!publish(response.topic, response.payload, false, nullptr, &response.correlation)) {
            note("command answer to " + response.topic + " dropped: broker not connected");
        }
    }
}

void Publisher::fillWindow() {
    if (!connected_) return;
    const int room = broker_.maxInflight - static_cast<int>(inflight_.size());
    if (room <= 0) return;
    for (const StoredRecord& record : store_.unpublished(lastQueued_, room)) {
        int mid = 0;
        if (!publish(recordTopic(config_.site, record.terminal, record.kind), record.document,
                     false, &mid)) {
            return;
        }
        inflight_[mid] = record.id;
        lastQueued_ = record.id;
    }
}

void Publisher::flushMarks(bool now) {
    if (acked_.empty()) return;
    const auto at = std::chrono::steady_clock::now();
    if (!now && at - lastMarks_ < kMarkEvery && acked_.size() < kMarkBatch) return;
    lastMarks_ = at;
    try {
        store_.markPublished(acked_, epochMsNow());
        acked_.clear();
    } catch (const StoreError& error) {
        // Kept for the next try; unmarked records would only be published again.
        note(std::string("marking records published: ") + error.what());
    }
}

void Publisher::noteBacklog(bool force, bool unlessEmpty) {
    force = force || unlessEmpty;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastBacklogNote_ < kBacklogNoteEvery) return;
    long long backlog = 0;
    try {
        backlog = store_.backlog();
    } catch (const StoreError&) {
        return;
    }
    if (unlessEmpty && backlog == 0) return;
    // Quiet while nothing changes, and while a connected gateway keeps up.
    if (!force && backlog == lastBacklogNoted_) return;
    if (!force && connected_ && backlog < broker_.maxInflight && lastBacklogNoted_ <= 0) return;
    note("backlog " + std::to_string(backlog) + " record(s) not yet acknowledged by the broker");
    lastBacklogNoted_ = backlog;
    lastBacklogNote_ = now;
}

void Publisher::handleInbox() {
    std::optional<int> connectResult;
    std::optional<int> disconnectResult;
    std::vector<std::pair<int, int>> acks;
    std::deque<CommandRequest> requests;
    {
        std::lock_guard lock(inbox_->mutex);
        connectResult.swap(inbox_->connectResult);
        disconnectResult.swap(inbox_->disconnectResult);
        acks.swap(inbox_->acks);
        requests.swap(inbox_->requests);
    }
    if (connectResult) {
        if (*connectResult == 0) {
            connected_ = true;
            connection_->up = true;
            lastRefusal_.clear();
            backoff_ = kBrokerBackoffInitial;
            note("broker up: " + broker_.host + ":" + std::to_string(broker_.port));
            for (const auto& terminal : config_.terminals) {
                mosquitto_subscribe(connection_->client, nullptr,
                                    commandFilter(config_.site, terminal.name).c_str(), kQos);
            }
            publishGatewayStatus(true);
            publishStatuses(true);
            noteBacklog(false, true);
        } else {
            const std::string reason = mosquitto_reason_string(*connectResult);
            if (reason != lastRefusal_) note("broker refused the connection: " + reason);
            lastRefusal_ = reason;
            dropConnection(reason);
            return;
        }
    }
    for (const auto& [mid, reason] : acks) {
        const auto found = inflight_.find(mid);
        if (found == inflight_.end()) {
            otherInflight_.erase(mid);  // a status or an answer
            continue;
        }
        if (reason < 0x80) {
            acked_.push_back(found->second);
        } else {
            note("broker refused record " + std::to_string(found->second) + ": " +
                 mosquitto_reason_string(reason));
        }
        inflight_.erase(found);
    }
    for (auto& request : requests) onCommand_(std::move(request));
    if (disconnectResult) {
        dropConnection(*disconnectResult == 0 ? "disconnected"
                                              : std::string(mosquitto_strerror(*disconnectResult)));
    }
}

void Publisher::run() {
    backoff_ = kBrokerBackoffInitial;
    lastBacklogNote_ = std::chrono::steady_clock::now();
    bool finishing = false;
    std::chrono::steady_clock::time_point finishBy{};
    for (;;) {
        {
            std::unique_lock lock(inbox_->mutex);
            // Woken by new records, acknowledgements, statuses and answers; marks that wait
            // are flushed within their interval.
            inbox_->wake.wait_for(lock, acked_.empty() ? kIdleWait : kMarkEvery,
                                  [this] { return inbox_->poked; });
            inbox_->poked = false;
            if (inbox_->finishing && !finishing) {
                finishing = true;
                finishBy = std::chrono::steady_clock::now() + kFinishWait;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (!connection_ && now >= nextAttempt_ && !finishing) connect();
        handleInbox();
        if (connected_) {
            publishStatuses(false);
            fillWindow();
            publishResponses();
        }
        flushMarks(false);
        noteBacklog(false);
        if (finishing) {
            if (!connected_ || inflight_.empty() || now >= finishBy) break;
        }
    }
    if (connected_) {
        publishStatuses(false);
        publishGatewayStatus(false);
        // The last statuses are acknowledged before the orderly disconnect, which sends no will.
        const auto until = std::chrono::steady_clock::now() + kFinishWait;
        while (connected_ && !otherInflight_.empty() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            handleInbox();
        }
    }
    flushMarks(true);
    connection_.reset();
    connected_ = false;
}

}  // namespace cynor::gateway
