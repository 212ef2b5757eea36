#include "hostile_terminal.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>

#include "hostile_planner.h"
#include "packed_time.h"
#include "server.h"

namespace cynor::sim {
namespace {

// A small send buffer keeps an endless stream from piling up megabytes in the kernel.
constexpr int kSendBufferBytes = 32 * 1024;

constexpr std::uint16_t kPreparedAddress = 1;
constexpr std::uint8_t kPreparedNameLength = 8;
constexpr std::size_t kPreparedFieldWidth = 16;
constexpr std::uint8_t kUploadUsersCommand = 5;
constexpr std::uint8_t kUploadFingerprintsCommand = 31;
constexpr std::size_t kFirstFormTemplates = 2 * 122;
constexpr std::size_t kSecondFormTemplates = 2 * 386;

// An upload of one user with the prepared field widths, and its templates.
Request preparedUpload(std::uint8_t command, std::string_view id, std::size_t templateBytes) {
    Request request;
    request.family = Family::Gcu;
    request.address = kPreparedAddress;
    request.frameType = kGcuSet;
    request.command = command;
    // Count, identifier field, user value, name field, templates.
    std::vector<std::uint8_t> payload(1 + 2 * kPreparedFieldWidth + 2 + templateBytes, 0x6D);
    payload[0] = 1;
    std::fill_n(payload.begin() + 1, kPreparedFieldWidth, std::uint8_t{0});
    std::copy(id.begin(), id.end(), payload.begin() + 1);
    const auto value = payload.begin() + 1 + kPreparedFieldWidth;
    value[0] = 0x01;
    value[1] = 0x02;
    std::fill_n(value + 2, kPreparedFieldWidth, std::uint8_t{' '});
    std::copy_n("ANN", 3, value + 2);
    request.payload = std::move(payload);
    return request;
}

// Node 1 has log entries waiting for polling; GCU unit 1 has events waiting, an 8-byte name
// field in its parameter block, stores of one block each and users with templates, so that the
// honest replies the behaviours spoil carry data.
void prepareTerminals(NodeTerminal& node, GcuTerminal& gcu) {
    const std::uint32_t stamp = packTimestamp(2024, 3, 15, 13, 45, 9);
    node.recordTransaction(0x01, stamp, {0x12, 0x34, 0x5F});
    node.recordTransaction(0x05, stamp, {0x98, 0x76, 0x54, 0x32});
    node.recordTransaction(0x08, stamp, {0x01});
    GcuTerminal::ParameterBlock parameters{};
    parameters[GcuTerminal::kParameterNameLengthOffset] = kPreparedNameLength;
    gcu.setParameterBlock(parameters);
    for (const char* text : {"12345678", "CARD-0002", "X"}) {
        gcu.injectEvent({.timestamp = stamp, .status = 0x01, .codeA = 2, .codeB = 3, .text = text});
    }
    // Users with 16-byte identifier and name fields: USER0001 in the user list and with two
    // 120-byte templates, USER0002 with two 384-byte ones.
    gcu.setUserFieldWidths(kPreparedFieldWidth, kPreparedFieldWidth);
    gcu.handle(preparedUpload(kUploadUsersCommand, "USER0001", 0));
    gcu.handle(preparedUpload(kUploadFingerprintsCommand, "USER0001", kFirstFormTemplates));
    gcu.handle(preparedUpload(kUploadFingerprintsCommand, "USER0002", kSecondFormTemplates));
    gcu.setStore(GcuStore::LegalCards, std::vector<std::uint8_t>(40, 0x11));
    gcu.setStore(GcuStore::File, std::vector<std::uint8_t>(60, 0x22));
    gcu.appendEvent({.timestamp = stamp, .firstValue = 7, .secondValue = 123, .name = "ANN"});
}

}  // namespace

// The behaviour every stream plans under, which may change while they are served.
struct HostileTerminal::Impl final : Behaviour {
    Impl(Hostility chosen, const HostileOptions& chosenOptions)
        : options(chosenOptions),
          current(chosen),
          server({.traceFrames = chosenOptions.traceFrames,
                  .makeTerminalsOnRequest = true,
                  .sendBufferBytes = kSendBufferBytes},
                 *this) {
        prepareTerminals(node(kPreparedAddress), gcu(kPreparedAddress));
    }

    NodeTerminal& node(std::uint8_t number) {
        return static_cast<NodeTerminal&>(server.terminals().make(Family::Node, number));
    }
    GcuTerminal& gcu(std::uint16_t id) {
        return static_cast<GcuTerminal&>(server.terminals().make(Family::Gcu, id));
    }

    // A stream keeps what it remembers between requests (its draw, the previous reply, the
    // dump frames spoiled) when the behaviour changes.
    std::unique_ptr<StreamPlanner> plannerFor(std::uint32_t stream,
                                              std::unique_ptr<StreamPlanner> previous) override {
        Hostility hostility;
        {
            std::lock_guard lock(controlMutex);
            hostility = current;
        }
        if (auto* planner = dynamic_cast<HostilePlanner*>(previous.get())) {
            planner->setHostility(hostility);
            return previous;
        }
        return std::make_unique<HostilePlanner>(
            hostility, options, options.seed + stream,
            [this](const Request& request) { return server.honestBytes(request); });
    }
    std::uint64_t generation() const override { return changes.load(); }
    PendingOutput pendingPolicy() const override {
        std::lock_guard lock(controlMutex);
        return pending;
    }

    const HostileOptions options;
    mutable std::mutex controlMutex;
    Hostility current;
    PendingOutput pending = PendingOutput::Discard;
    std::atomic<std::uint64_t> changes{0};
    Server server;  // last: its streams use the members above until it stops
};

HostileTerminal::HostileTerminal(Hostility hostility, HostileOptions options)
    : impl_(std::make_unique<Impl>(hostility, options)) {}

HostileTerminal::~HostileTerminal() { stop(); }

std::uint16_t HostileTerminal::listenTcp(const std::string& address, std::uint16_t port) {
    return impl_->server.listenTcp(address, port, impl_->options.pollingFamily);
}

std::string HostileTerminal::openPty() {
    return impl_->server.openPty(impl_->options.pollingFamily);
}

void HostileTerminal::setHostility(Hostility hostility, PendingOutput pending) {
    {
        std::lock_guard lock(impl_->controlMutex);
        impl_->current = hostility;
        impl_->pending = pending;
        impl_->changes.fetch_add(1);
    }
    impl_->server.wakeStreams();
}

Hostility HostileTerminal::hostility() const {
    std::lock_guard lock(impl_->controlMutex);
    return impl_->current;
}

bool HostileTerminal::waitUntilIdle(std::chrono::milliseconds timeout) const {
    return impl_->server.waitUntilIdle(timeout);
}

std::size_t HostileTerminal::streamsEnded() const { return impl_->server.streamsEnded(); }

std::vector<Request> HostileTerminal::receivedRequests() const {
    return impl_->server.requestLog().requests();
}

std::size_t HostileTerminal::requestCount() const { return impl_->server.requestLog().count(); }

NodeTerminal& HostileTerminal::node(std::uint8_t number) { return impl_->node(number); }

GcuTerminal& HostileTerminal::gcu(std::uint16_t id) { return impl_->gcu(id); }

void HostileTerminal::stop() { impl_->server.stop(); }

}  // namespace cynor::sim
