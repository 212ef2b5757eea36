// The MQTT side: publishes every stored record with QoS 1 in store order and marks it published
// only when the broker acknowledges it; keeps the retained statuses of the terminals and of the
// gateway (with its last will); takes command requests and sends their answers.
//
// Each connection is a fresh libmosquitto client: when a connection ends, the messages it had in
// flight are simply still unpublished in the store, and the next connection publishes them again
// from the oldest, in order (at least once; consumers drop repeats by terminal and sequence).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "broker_connection.h"
#include "commands.h"
#include "config.h"
#include "credentials.h"
#include "status_board.h"
#include "store.h"
#include "store_writer.h"

namespace cynor::gateway {

class Publisher {
public:
    using CommandHandler = std::function<void(CommandRequest)>;

    // Marks acknowledged records through the writer, which must outlive it.
    Publisher(const Config& config, std::optional<Credentials> credentials, StatusBoard& board,
              StoreWriter& writer, CommandHandler onCommand);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    void start();
    // New records are in the store, a status changed: look again now.
    void wake();
    void respond(CommandResponse response);
    // Publishes the last statuses (the gateway offline), waits a little for acknowledgements,
    // disconnects and stops the thread.
    void finish();

private:
    void run();
    void connect();
    void dropConnection(const std::string& why);
    void handleInbox();
    void fillWindow();
    void publishStatuses(bool all);
    void publishResponses();
    void publishGatewayStatus(bool online);
    void flushMarks(bool now);
    // A line with the backlog: forced, or (unlessEmpty) forced when there is one, or when it
    // changed since the last line 10 s ago.
    void noteBacklog(bool force, bool unlessEmpty = false);
    bool publish(const std::string& topic, const std::string& payload, bool retain,
                 int* mid = nullptr, const std::vector<std::uint8_t>* correlation = nullptr);

    const Config& config_;
    const BrokerConfig& broker_;
    std::optional<Credentials> credentials_;
    StatusBoard& board_;
    StoreWriter& writer_;
    CommandHandler onCommand_;
    Store store_;

    std::unique_ptr<BrokerInbox> inbox_;
    std::unique_ptr<BrokerConnection> connection_;
    bool connected_ = false;
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::chrono::milliseconds backoff_{500};
    std::map<int, long long> inflight_;  // message id -> record id
    std::set<int> otherInflight_;        // statuses and answers not yet acknowledged
    std::map<std::string, std::string> sentStatuses_;
    long long lastQueued_ = 0;
    std::vector<long long> acked_;
    std::chrono::steady_clock::time_point lastMarks_{};
    std::map<std::string, TerminalStatus> statuses_;
    std::string lastRefusal_;
    long long lastBacklogNoted_ = -1;
    std::chrono::steady_clock::time_point lastBacklogNote_{};
    std::thread thread_;
};

}  // namespace cynor::gateway
