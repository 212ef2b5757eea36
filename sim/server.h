// The one server behind cynor::sim::Simulator and cynor::sim::HostileTerminal: endpoints (TCP
// listeners, pseudo-terminals), the streams they serve, the terminals, the request log, the
// trace and the reply latency. What the streams send is its behaviour's: honest terminals with
// the faults a test injects, or a hostile behaviour that may change while the streams are
// served (the planners of stream_planner.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "reply_latency.h"
#include "request_log.h"
#include "served_stream.h"
#include "stop_signal.h"
#include "stream_set.h"
#include "tcp_endpoint.h"
#include "terminal_registry.h"

namespace cynor::sim {

// What decides the planner of each new stream, and tells the streams when it changed.
class Behaviour {
public:
    virtual ~Behaviour() = default;
    virtual std::unique_ptr<StreamPlanner> plannerFor(std::uint32_t stream,
                                                      std::unique_ptr<StreamPlanner> previous) = 0;
    virtual std::uint64_t generation() const { return 0; }
    virtual PendingOutput pendingPolicy() const { return PendingOutput::Discard; }
};

struct ServerOptions {
    bool printEndpoints = false;          // "tcp ADDRESS PORT" and "pty PATH" lines on stdout
    bool traceFrames = false;             // every request and the script for it on stderr
    bool makeTerminalsOnRequest = false;  // every address is answered (see TerminalRegistry)
    std::size_t requestLogSize = RequestLog::kDefaultCapacity;
    int sendBufferBytes = 0;  // of each TCP connection; 0 keeps the kernel's
};

class Server final : public StreamHost {
public:
    Server(const ServerOptions& options, Behaviour& behaviour);
    ~Server() override;  // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Port 0 picks a free one; 0 on failure.
    std::uint16_t listenTcp(const std::string& address, std::uint16_t port, Family pollingFamily);
    // The slave path, empty on failure.
    std::string openPty(Family pollingFamily);
    void setDropNewConnections(bool drop) { dropNewConnections_ = drop; }
    // Stops every endpoint and stream and joins their threads; the server may serve again.
    void stop();

    // After the behaviour changed: every stream takes it now.
    void wakeStreams() { streams_.wakeAll(); }
    bool waitUntilIdle(std::chrono::milliseconds timeout);
    std::size_t streamsEnded() const { return ended_.load(); }

    TerminalRegistry& terminals() { return terminals_; }
    RequestLog& requestLog() { return requests_; }
    const RequestLog& requestLog() const { return requests_; }
    std::size_t discardedBytes() const { return discarded_.load(); }
    void measureReplyLatency(bool on) { timingReplies_.store(on); }
    ReplyLatency replyLatency() const { return latencies_.summary(); }
    void resetReplyLatency() { latencies_.reset(); }

    // The honest reply's bytes to a request, from the terminal it is addressed to (nothing
    // when there is none).
    std::vector<std::uint8_t> honestBytes(const Request& request);

    // StreamHost
    StreamScript exchange(const Request& request, StreamPlanner& planner) override;
    std::unique_ptr<StreamPlanner> newPlanner(std::uint32_t stream,
                                              std::unique_ptr<StreamPlanner> previous) override;
    std::uint64_t behaviourGeneration() const override { return behaviour_.generation(); }
    PendingOutput pendingPolicy() const override { return behaviour_.pendingPolicy(); }
    void countDiscarded(std::size_t bytes) override { discarded_ += bytes; }
    bool timesReplies() const override { return timingReplies_.load(std::memory_order_relaxed); }
    void noteReplyLatency(std::chrono::nanoseconds latency) override { latencies_.add(latency); }
    void noteIdleChange() override;
    void noteStreamEnded() override { ended_.fetch_add(1); }
    StopSignal& stopSignal() override { return *stop_; }

private:
    void printEndpoint(const std::string& line) const;
    void trace(const Request& request, const Terminal* terminal, const StreamScript& script,
               const StreamPlanner& planner);

    const ServerOptions options_;
    Behaviour& behaviour_;
    TerminalRegistry terminals_;
    RequestLog requests_;
    std::atomic<std::size_t> discarded_{0};
    std::atomic<bool> timingReplies_{false};
    LatencyHistogram latencies_;
    std::atomic<std::size_t> ended_{0};
    std::atomic<bool> dropNewConnections_{false};

    std::mutex traceMutex_;
    std::mutex idleMutex_;
    std::condition_variable idleChanged_;

    std::mutex endpointsMutex_;
    std::unique_ptr<StopSignal> stop_;
    StreamSet streams_;
    std::vector<std::unique_ptr<TcpEndpoint>> tcpEndpoints_;
};

}  // namespace cynor::sim
