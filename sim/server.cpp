#include "server.h"

#include <cstdio>

#include "pty_endpoint.h"
#include "reply_builder.h"
#include "terminal_family.h"
#include "util/hex_text.h"

namespace cynor::sim {
namespace {

// How many bytes of a request and a reply a trace line shows.
constexpr std::size_t kTracedBytes = 48;

}  // namespace

Server::Server(const ServerOptions& options, Behaviour& behaviour)
    : options_(options),
      behaviour_(behaviour),
      terminals_(options.makeTerminalsOnRequest),
      requests_(options.requestLogSize),
      stop_(std::make_unique<StopSignal>()),
      streams_(*this) {}

Server::~Server() { stop(); }

std::uint16_t Server::listenTcp(const std::string& address, std::uint16_t port,
                                Family pollingFamily) {
    std::lock_guard lock(endpointsMutex_);
    if (!stop_->valid()) return 0;
    auto endpoint = std::make_unique<TcpEndpoint>(streams_, *stop_, dropNewConnections_);
    const std::uint16_t chosen =
        endpoint->start(address, port, {pollingFamily, options_.sendBufferBytes});
    if (chosen == 0) return 0;
    tcpEndpoints_.push_back(std::move(endpoint));
    printEndpoint("tcp " + address + " " + std::to_string(chosen));
    return chosen;
}

std::string Server::openPty(Family pollingFamily) {
    std::lock_guard lock(endpointsMutex_);
    if (!stop_->valid()) return {};
    std::string path = openServedPty(streams_, pollingFamily);
    if (!path.empty()) printEndpoint("pty " + path);
    return path;
}

void Server::stop() {
    std::lock_guard lock(endpointsMutex_);
    stop_->stop();
    tcpEndpoints_.clear();  // joins the accepting threads
    streams_.joinAll();
    // A fresh signal lets the server serve again after a stop.
    stop_ = std::make_unique<StopSignal>();
}

bool Server::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(idleMutex_);
    return idleChanged_.wait_for(lock, timeout, [this] { return streams_.allIdle(); });
}

void Server::noteIdleChange() {
    { std::lock_guard lock(idleMutex_); }
    idleChanged_.notify_all();
}

std::vector<std::uint8_t> Server::honestBytes(const Request& request) {
    Terminal* terminal = terminals_.forRequest(request);
    if (terminal == nullptr) return {};
    const Reply reply = terminal->handle(request);
    return reply.silent ? std::vector<std::uint8_t>{} : buildReply(request, reply);
}

StreamScript Server::exchange(const Request& request, StreamPlanner& planner) {
    requests_.record(request);
    Terminal* terminal = terminals_.forRequest(request);
    StreamScript script;
    // A request for an address with no terminal gets no reply, and no planner spoils one.
    if (terminal != nullptr) {
        const Reply reply = terminal->handle(request);
        StreamScript honest =
            reply.silent ? StreamScript{} : StreamScript::of(buildReply(request, reply));
        script = planner.plan(request, reply, terminal->pacedReply(std::move(honest)));
    }
    if (options_.traceFrames) trace(request, terminal, script, planner);
    return script;
}

std::unique_ptr<StreamPlanner> Server::newPlanner(std::uint32_t stream,
                                                  std::unique_ptr<StreamPlanner> previous) {
    return behaviour_.plannerFor(stream, std::move(previous));
}

void Server::printEndpoint(const std::string& line) const {
    if (!options_.printEndpoints) return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Two lines per exchange: "node 1 <- request bytes" and "node 1 -> what was planned", the
// behaviour's name in brackets where it is not the honest one.
void Server::trace(const Request& request, const Terminal* terminal, const StreamScript& script,
                   const StreamPlanner& planner) {
    std::string who =
        std::string(terminalFamily(request.family).name) + " " + std::to_string(request.address);
    if (!planner.name().empty()) who += " [" + std::string(planner.name()) + "]";
    const std::string outcome =
        terminal == nullptr ? "(no such terminal: no reply)" : script.describe(kTracedBytes);
    const std::string text = who + " <- " + util::toHexAbbreviated(request.raw, kTracedBytes) +
                             "\n" + who + " -> " + outcome + "\n";
    std::lock_guard lock(traceMutex_);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace cynor::sim
