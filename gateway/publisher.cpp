#include "publisher.h"

#include "diagnostics.h"
#include "topics.h"

namespace cynor::gateway {
namespace {

constexpr std::chrono::milliseconds kBrokerBackoffInitial{500};
constexpr std::chrono::milliseconds kBrokerBackoffMax{5000};
constexpr std::chrono::milliseconds kIdleWait{250};
constexpr std::chrono::seconds kFinishWait{3};
constexpr std::chrono::seconds kBacklogNoteEvery{10};
// Acknowledged records are marked in batches: every 50 ms, or at 1000 waiting.
constexpr std::chrono::milliseconds kMarkEvery{50};
constexpr std::size_t kMarkBatch = 1000;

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

Publisher::Publisher(const Config& config, std::optional<Credentials> credentials,
                     StatusBoard& board, StoreWriter& writer, CommandHandler onCommand)
    : config_(config),
      broker_(*config.broker),
      credentials_(std::move(credentials)),
      board_(board),
      writer_(writer),
      onCommand_(std::move(onCommand)),
      // Reads only: the marks go through the writer, which holds the store's write lock.
      store_(config.storePath, false),
      inbox_(std::make_unique<BrokerInbox>()) {}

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

void Publisher::connect() {
    std::string failure;
    connection_ = BrokerConnection::open(config_, credentials_, *inbox_, failure);
    if (connection_) return;
    if (!failure.empty()) note("broker: " + failure);
    nextAttempt_ = std::chrono::steady_clock::now() + backoff_;
    backoff_ = std::min(backoff_ * 2, std::chrono::milliseconds(kBrokerBackoffMax));
}

void Publisher::dropConnection(const std::string& why) {
    const bool wasUp = connected_;
    if (connection_) connection_->setUp(false);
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
    int id = 0;
    if (!connection_->publish(topic, payload, retain, id, correlation)) return false;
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
    writer_.markPublished(std::move(acked_), epochMsNow());
    acked_.clear();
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
            connection_->setUp(true);
            lastRefusal_.clear();
            backoff_ = kBrokerBackoffInitial;
            note("broker up: " + broker_.host + ":" + std::to_string(broker_.port));
            for (const auto& terminal : config_.terminals) {
                connection_->subscribe(commandFilter(config_.site, terminal.name));
            }
            publishGatewayStatus(true);
            publishStatuses(true);
            noteBacklog(false, true);
        } else {
            const std::string reason = BrokerConnection::reasonText(*connectResult);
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
                 BrokerConnection::reasonText(reason));
        }
        inflight_.erase(found);
    }
    for (auto& request : requests) onCommand_(std::move(request));
    if (disconnectResult) {
        dropConnection(*disconnectResult == 0 ? "disconnected"
                                              : BrokerConnection::errorText(*disconnectResult));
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
