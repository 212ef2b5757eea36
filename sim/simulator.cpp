#include "simulator.h"

#include <atomic>

#include "server.h"

namespace cynor::sim {

// The honest terminals with the faults a test or cynor-sim's --fault injects.
struct Simulator::Impl final : Behaviour {
    explicit Impl(const Options& options)
        : server({.printEndpoints = options.printEndpoints,
                  .traceFrames = options.traceFrames,
                  .requestLogSize = options.requestLogSize},
                 *this) {}

    std::unique_ptr<StreamPlanner> plannerFor(std::uint32_t,
                                              std::unique_ptr<StreamPlanner>) override {
        return std::make_unique<FaultPlanner>(faults);
    }

    FaultTable faults;
    std::atomic<std::uint64_t> nextCard{kFirstSyntheticCard};
    Server server;  // last: its streams use the members above until it stops
};

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(options)) {}

// The streams call back into Impl, so they are stopped while impl_ is still whole.
Simulator::~Simulator() { stop(); }

std::uint16_t Simulator::listenTcp(const std::string& address, std::uint16_t port,
                                   Family pollingFamily) {
    return impl_->server.listenTcp(address, port, pollingFamily);
}

void Simulator::setDropNewConnections(bool drop) { impl_->server.setDropNewConnections(drop); }

std::string Simulator::openPty(Family pollingFamily) {
    return impl_->server.openPty(pollingFamily);
}

void Simulator::stop() { impl_->server.stop(); }

NodeTerminal& Simulator::node(std::uint8_t number) {
    return static_cast<NodeTerminal&>(terminal(Family::Node, number));
}

GcuTerminal& Simulator::gcu(std::uint16_t id) {
    return static_cast<GcuTerminal&>(terminal(Family::Gcu, id));
}

NodeTerminal* Simulator::findNode(std::uint8_t number) {
    return static_cast<NodeTerminal*>(impl_->server.terminals().find(Family::Node, number));
}

GcuTerminal* Simulator::findGcu(std::uint16_t id) {
    return static_cast<GcuTerminal*>(impl_->server.terminals().find(Family::Gcu, id));
}

std::vector<std::uint8_t> Simulator::nodeNumbers() const {
    const auto addresses = impl_->server.terminals().addresses(Family::Node);
    return {addresses.begin(), addresses.end()};
}

std::vector<std::uint16_t> Simulator::gcuIds() const {
    return impl_->server.terminals().addresses(Family::Gcu);
}

Terminal& Simulator::terminal(Family family, std::uint16_t address) {
    return impl_->server.terminals().make(family, address);
}

std::vector<Terminal*> Simulator::terminals() const { return impl_->server.terminals().all(); }

std::uint64_t Simulator::nextSyntheticCard() const { return impl_->nextCard.load(); }

void Simulator::setNextSyntheticCard(std::uint64_t card) { impl_->nextCard.store(card); }

std::uint64_t Simulator::takeSyntheticCard() { return impl_->nextCard.fetch_add(1); }

void Simulator::addFault(const FaultMatch& match, const Fault& fault) {
    impl_->faults.add(match, fault);
}

void Simulator::clearFaults() { impl_->faults.clear(); }

std::vector<std::vector<std::uint8_t>> Simulator::receivedFrames() const {
    return impl_->server.requestLog().frames();
}

std::vector<Request> Simulator::receivedRequests() const {
    return impl_->server.requestLog().requests();
}

std::size_t Simulator::receivedCount() const { return impl_->server.requestLog().count(); }

void Simulator::clearReceived() { impl_->server.requestLog().clear(); }

bool Simulator::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    return impl_->server.requestLog().waitFor(count, timeout);
}

std::size_t Simulator::discardedBytes() const { return impl_->server.discardedBytes(); }

void Simulator::measureReplyLatency(bool on) { impl_->server.measureReplyLatency(on); }

ReplyLatency Simulator::replyLatency() const { return impl_->server.replyLatency(); }

void Simulator::resetReplyLatency() { impl_->server.resetReplyLatency(); }

}  // namespace cynor::sim
