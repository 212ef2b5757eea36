#include "simulator.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "fault_table.h"
#include "pty_endpoint.h"
#include "stream_session.h"
#include "tcp_endpoint.h"
#include "util/hex_text.h"

namespace cynor::sim {

struct Simulator::Impl final : ExchangeHandler {
    explicit Impl(Options chosen) : options(chosen), stop(std::make_unique<StopSignal>()) {}

    Delivery exchange(const Request& request) override {
        record(request);
        const std::optional<Reply> reply = answer(request);
        Delivery delivery;
        if (reply) {
            delivery = planDelivery(request, *reply, faults.take(request));
        } else {
            delivery.silent = true;
        }
        if (options.traceFrames) trace(request, delivery, reply.has_value());
        return delivery;
    }

    // The answer of the terminal the request names, in the family its frame was read as;
    // nothing when no such terminal exists.
    std::optional<Reply> answer(const Request& request) {
        if (request.family == Family::Node) {
            NodeTerminal* terminal = findNode(static_cast<std::uint8_t>(request.address));
            if (terminal == nullptr) return std::nullopt;
            return terminal->handle(request);
        }
        GcuTerminal* terminal = findGcu(request.address);
        if (terminal == nullptr) return std::nullopt;
        return terminal->handle(request);
    }

    // Two lines per exchange: "node 1 <- request bytes" and "node 1 -> reply bytes".
    void trace(const Request& request, const Delivery& delivery, bool hasTerminal) {
        const std::string who =
            (request.family == Family::Node ? "node " : "gcu ") + std::to_string(request.address);
        const bool answered = !delivery.silent && !delivery.closeConnection;
        const std::string outcome = !hasTerminal ? "(no such terminal: no reply)"
                                    : answered   ? util::toHex(delivery.bytes)
                                                 : "(no reply)";
        const std::string text =
            who + " <- " + util::toHex(request.raw) + "\n" + who + " -> " + outcome + "\n";
        std::lock_guard lock(traceMutex);
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }

    void countDiscarded(std::size_t bytes) override { discarded += bytes; }

    bool timesReplies() const override { return timingReplies.load(std::memory_order_relaxed); }
    void noteReplyLatency(std::chrono::nanoseconds latency) override { latencies.add(latency); }

    void record(const Request& request) {
        {
            std::lock_guard lock(recordMutex);
            requests.push_back(request);
        }
        recorded.notify_all();
    }

    NodeTerminal& makeNode(std::uint8_t number) {
        std::lock_guard lock(terminalsMutex);
        auto& slot = nodes[number];
        if (!slot) slot = std::make_unique<NodeTerminal>(number);
        return *slot;
    }

    GcuTerminal& makeGcu(std::uint16_t id) {
        std::lock_guard lock(terminalsMutex);
        auto& slot = gcus[id];
        if (!slot) slot = std::make_unique<GcuTerminal>(id);
        return *slot;
    }

    NodeTerminal* findNode(std::uint8_t number) {
        std::lock_guard lock(terminalsMutex);
        const auto found = nodes.find(number);
        return found == nodes.end() ? nullptr : found->second.get();
    }

    GcuTerminal* findGcu(std::uint16_t id) {
        std::lock_guard lock(terminalsMutex);
        const auto found = gcus.find(id);
        return found == gcus.end() ? nullptr : found->second.get();
    }

    void printEndpoint(const std::string& line) const {
        if (!options.printEndpoints) return;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    void stopAll() {
        std::lock_guard lock(endpointsMutex);
        stop->stop();
        tcpEndpoints.clear();
        ptyEndpoints.clear();
        // A fresh signal lets the simulator serve again after a stop.
        stop = std::make_unique<StopSignal>();
    }

    Options options;
    std::mutex traceMutex;
    std::mutex endpointsMutex;
    std::unique_ptr<StopSignal> stop;
    std::vector<std::unique_ptr<TcpEndpoint>> tcpEndpoints;
    std::vector<std::unique_ptr<PtyEndpoint>> ptyEndpoints;
    std::atomic<bool> dropNewConnections{false};

    mutable std::mutex terminalsMutex;
    std::map<std::uint8_t, std::unique_ptr<NodeTerminal>> nodes;
    std::map<std::uint16_t, std::unique_ptr<GcuTerminal>> gcus;

    FaultTable faults;

    mutable std::mutex recordMutex;
    mutable std::condition_variable recorded;
    std::vector<Request> requests;
    std::atomic<std::size_t> discarded{0};

    std::atomic<bool> timingReplies{false};
    LatencyHistogram latencies;
};

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(options)) {}

Simulator::~Simulator() { stop(); }

std::uint16_t Simulator::listenTcp(const std::string& address, std::uint16_t port,
                                   Family pollingFamily) {
    std::lock_guard lock(impl_->endpointsMutex);
    if (!impl_->stop->valid()) return 0;
    auto endpoint = std::make_unique<TcpEndpoint>(*impl_, *impl_->stop, impl_->dropNewConnections);
    const std::uint16_t chosen = endpoint->start(address, port, pollingFamily);
    if (chosen == 0) return 0;
    impl_->tcpEndpoints.push_back(std::move(endpoint));
    impl_->printEndpoint("tcp " + address + " " + std::to_string(chosen));
    return chosen;
}

void Simulator::setDropNewConnections(bool drop) { impl_->dropNewConnections = drop; }

std::string Simulator::openPty(Family pollingFamily) {
    std::lock_guard lock(impl_->endpointsMutex);
    if (!impl_->stop->valid()) return {};
    auto endpoint = std::make_unique<PtyEndpoint>(*impl_, *impl_->stop);
    std::string path = endpoint->start(pollingFamily);
    if (path.empty()) return {};
    impl_->ptyEndpoints.push_back(std::move(endpoint));
    impl_->printEndpoint("pty " + path);
    return path;
}

void Simulator::stop() { impl_->stopAll(); }

NodeTerminal& Simulator::node(std::uint8_t number) { return impl_->makeNode(number); }

GcuTerminal& Simulator::gcu(std::uint16_t id) { return impl_->makeGcu(id); }

NodeTerminal* Simulator::findNode(std::uint8_t number) { return impl_->findNode(number); }

GcuTerminal* Simulator::findGcu(std::uint16_t id) { return impl_->findGcu(id); }

std::vector<std::uint8_t> Simulator::nodeNumbers() const {
    std::lock_guard lock(impl_->terminalsMutex);
    std::vector<std::uint8_t> numbers;
    for (const auto& entry : impl_->nodes) numbers.push_back(entry.first);
    return numbers;
}

std::vector<std::uint16_t> Simulator::gcuIds() const {
    std::lock_guard lock(impl_->terminalsMutex);
    std::vector<std::uint16_t> ids;
    for (const auto& entry : impl_->gcus) ids.push_back(entry.first);
    return ids;
}

void Simulator::addFault(const FaultMatch& match, const Fault& fault) {
    impl_->faults.add(match, fault);
}

void Simulator::clearFaults() { impl_->faults.clear(); }

std::vector<std::vector<std::uint8_t>> Simulator::receivedFrames() const {
    std::lock_guard lock(impl_->recordMutex);
    std::vector<std::vector<std::uint8_t>> frames;
    frames.reserve(impl_->requests.size());
    for (const Request& request : impl_->requests) frames.push_back(request.raw);
    return frames;
}

std::vector<Request> Simulator::receivedRequests() const {
    std::lock_guard lock(impl_->recordMutex);
    return impl_->requests;
}

void Simulator::clearReceived() {
    std::lock_guard lock(impl_->recordMutex);
    impl_->requests.clear();
}

bool Simulator::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->recordMutex);
    return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

std::size_t Simulator::discardedBytes() const { return impl_->discarded.load(); }

void Simulator::measureReplyLatency(bool on) { impl_->timingReplies.store(on); }

ReplyLatency Simulator::replyLatency() const { return impl_->latencies.summary(); }

void Simulator::resetReplyLatency() { impl_->latencies.reset(); }

}  // namespace cynor::sim
