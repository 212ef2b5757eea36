// One connection to the MQTT broker: a libmosquitto client (MQTT 5, QoS 1) with its network
// thread, its last will, login and TLS, and the inbox its callbacks fill. Each connection is a
// fresh client, so nothing of an earlier connection is sent again by the library itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "config.h"
#include "credentials.h"

struct mosquitto;

namespace cynor::gateway {

// What the network thread hands over; guarded by its own mutex, never held around a library
// call, so a callback never waits for the publishing thread.
struct BrokerInbox {
    std::mutex mutex;
    std::condition_variable wake;
    bool poked = false;
    bool finishing = false;
    std::optional<int> connectResult;
    std::optional<int> disconnectResult;
    std::vector<std::pair<int, int>> acks;  // message id, reason code
    std::deque<CommandRequest> requests;
    std::deque<CommandResponse> responses;

    void poke();
};

class BrokerConnection {
public:
    // Starts connecting to the broker; none when that failed at once, with the reason in
    // `failure` (empty for a refused connection, which needs no line of its own).
    static std::unique_ptr<BrokerConnection> open(const Config& config,
                                                  const std::optional<Credentials>& credentials,
                                                  BrokerInbox& inbox, std::string& failure);
    // An orderly disconnect of a live connection (no last will); one that is down or still
    // trying is cut off.
    ~BrokerConnection();
    BrokerConnection(const BrokerConnection&) = delete;
    BrokerConnection& operator=(const BrokerConnection&) = delete;

    void setUp(bool up) { up_ = up; }
    // Publishes with QoS 1; the message id in `mid`. False when the library refused it.
    bool publish(const std::string& topic, const std::string& payload, bool retain, int& mid,
                 const std::vector<std::uint8_t>* correlation = nullptr);
    void subscribe(const std::string& filter);

    // Reason texts of libmosquitto's codes.
    static std::string reasonText(int reason);
    static std::string errorText(int error);

private:
    BrokerConnection() = default;

    mosquitto* client_ = nullptr;
    bool threadRunning_ = false;
    bool up_ = false;
};

}  // namespace cynor::gateway
