#include "broker_connection.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "diagnostics.h"
#include "topics.h"

namespace cynor::gateway {
namespace {

constexpr int kQos = 1;

struct LibraryInit {
    LibraryInit() { mosquitto_lib_init(); }
};

}  // namespace

void BrokerInbox::poke() {
    {
        std::lock_guard lock(mutex);
        poked = true;
    }
    wake.notify_one();
}

extern "C" {
static void onConnect(mosquitto*, void* data, int rc, int, const mosquitto_property*) {
    auto* inbox = static_cast<BrokerInbox*>(data);
    {
        std::lock_guard lock(inbox->mutex);
        inbox->connectResult = rc;
        inbox->poked = true;
    }
    inbox->wake.notify_one();
}
static void onDisconnect(mosquitto*, void* data, int rc, const mosquitto_property*) {
    auto* inbox = static_cast<BrokerInbox*>(data);
    {
        std::lock_guard lock(inbox->mutex);
        inbox->disconnectResult = rc;
        inbox->poked = true;
    }
    inbox->wake.notify_one();
}
static void onPublish(mosquitto*, void* data, int mid, int reason, const mosquitto_property*) {
    auto* inbox = static_cast<BrokerInbox*>(data);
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
    auto* inbox = static_cast<BrokerInbox*>(data);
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

std::unique_ptr<BrokerConnection> BrokerConnection::open(
    const Config& config, const std::optional<Credentials>& credentials, BrokerInbox& inbox,
    std::string& failure) {
    static LibraryInit once;
    const BrokerConfig& broker = *config.broker;
    std::unique_ptr<BrokerConnection> connection(new BrokerConnection);
    // A clean session: what was in flight on an earlier connection is republished from the store.
    connection->client_ = mosquitto_new(broker.clientId.c_str(), true, &inbox);
    if (connection->client_ == nullptr) {
        failure = "cannot create a client";
        return nullptr;
    }
    mosquitto* client = connection->client_;
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(client, onConnect);
    mosquitto_disconnect_v5_callback_set(client, onDisconnect);
    mosquitto_publish_v5_callback_set(client, onPublish);
    mosquitto_message_v5_callback_set(client, onMessage);
    mosquitto_log_callback_set(client, onLog);
    mosquitto_max_inflight_messages_set(client, static_cast<unsigned>(broker.maxInflight));
    // Until the first connection is up, the network thread keeps trying by itself.
    mosquitto_reconnect_delay_set(client, 1, 5, true);
    nlohmann::ordered_json will;
    will["state"] = "offline";
    will["cause"] = "connection lost";
    will["since"] = nullptr;
    will["gateway"] = broker.clientId;
    const std::string willText = will.dump();
    const std::string willTopic = gatewayStatusTopic(config.site, broker.clientId);
    mosquitto_will_set_v5(client, willTopic.c_str(), static_cast<int>(willText.size()),
                          willText.data(), kQos, true, nullptr);
    if (credentials) {
        mosquitto_username_pw_set(client, credentials->username.c_str(),
                                  credentials->password.c_str());
    }
    if (!broker.caFile.empty()) {
        const int rc =
            mosquitto_tls_set(client, broker.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            failure = "TLS with CA file " + broker.caFile + ": " + mosquitto_strerror(rc);
            return nullptr;
        }
    }
    int rc =
        mosquitto_connect_async(client, broker.host.c_str(), broker.port, broker.keepAliveSeconds);
    if (rc == MOSQ_ERR_ERRNO) return nullptr;  // refused at once; the network thread never ran
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_start(client);
    if (rc != MOSQ_ERR_SUCCESS) {
        failure = mosquitto_strerror(rc);
        return nullptr;
    }
    connection->threadRunning_ = true;
    return connection;
}

BrokerConnection::~BrokerConnection() {
    if (client_ == nullptr) return;
    if (threadRunning_) {
        // The network thread sends the disconnect before it ends.
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, !up_);
    }
    mosquitto_destroy(client_);
}

bool BrokerConnection::publish(const std::string& topic, const std::string& payload, bool retain,
                               int& mid, const std::vector<std::uint8_t>* correlation) {
    mosquitto_property* properties = nullptr;
    if (correlation != nullptr && !correlation->empty()) {
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA, correlation->data(),
                                      static_cast<std::uint16_t>(correlation->size()));
    }
    const int rc =
        mosquitto_publish_v5(client_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), kQos, retain, properties);
    mosquitto_property_free_all(&properties);
    return rc == MOSQ_ERR_SUCCESS;
}

void BrokerConnection::subscribe(const std::string& filter) {
    mosquitto_subscribe(client_, nullptr, filter.c_str(), kQos);
}

std::string BrokerConnection::reasonText(int reason) { return mosquitto_reason_string(reason); }

std::string BrokerConnection::errorText(int error) { return mosquitto_strerror(error); }

}  // namespace cynor::gateway
