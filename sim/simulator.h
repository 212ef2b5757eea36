// The terminal simulator: serves simulated terminals of both families over loopback TCP and
// pseudo-terminals, records every request frame, and injects faults on request.
//
// Addressing is strict, as on a shared line: the simulator holds an explicit set of terminals
// (node terminals by number, GCU terminals by unit address), made by node() and gcu() before
// any traffic, and a request reaches only the terminal of its own family and address. A
// request for an address that has no terminal is recorded like any other and gets no reply at
// all; no fault applies to it, since there is no reply to spoil.
//
// Polling frames (type 0x10) look the same in both families. Each endpoint says which family
// its polling frames belong to, and a polling frame is answered only by a terminal of that
// family with that address: on an endpoint whose polling frames are node-addressed, a polling
// frame is answered when its address byte names a node terminal, and gets no reply when there
// is none, even when a GCU terminal has that unit address. A polling frame for a GCU unit
// above 255 can only be GCU-addressed and is taken as such on every endpoint.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fault_planner.h"
#include "frames.h"
#include "gcu_terminal.h"
#include "node_terminal.h"
#include "reply_latency.h"
#include "request_log.h"
#include "terminal.h"

namespace cynor::sim {

// The card number of cynor-sim's first synthetic card swipe (--events-every).
inline constexpr std::uint64_t kFirstSyntheticCard = 10000001;

struct Options {
    bool printEndpoints = false;  // print "tcp ADDRESS PORT" and "pty PATH" lines to stdout
    bool traceFrames = false;     // print every request and the bytes sent back to stderr
    // How many of the newest request frames receivedFrames() keeps (0: none).
    std::size_t requestLogSize = RequestLog::kDefaultCapacity;
};

class Simulator {
public:
    explicit Simulator(Options options = {});
    ~Simulator();  // stops every transport
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Starts serving TCP; port 0 picks a free port. Returns the port, or 0 on failure.
    // Frame types 0x00, 0x01 and 0x11 are node-addressed, 0x02 and 0x14 GCU-addressed; a
    // polling frame (0x10) belongs to pollingFamily (see the polling rule above).
    std::uint16_t listenTcp(const std::string& address = "127.0.0.1", std::uint16_t port = 0,
                            Family pollingFamily = Family::Node);
    // In TCP mode 2 tests: close every new connection at once.
    void setDropNewConnections(bool drop);
    // Opens a pseudo-terminal and serves it; returns the slave path, empty on failure.
    std::string openPty(Family pollingFamily = Family::Node);
    // Stops every transport and joins its threads.
    void stop();

    // The terminal of this node number or unit address, made when it does not exist yet.
    // Traffic never makes a terminal: call these for every terminal a host is to reach before
    // it sends its first request. References stay valid as long as the simulator.
    NodeTerminal& node(std::uint8_t number);
    GcuTerminal& gcu(std::uint16_t id);
    // The terminal, if there is one.
    NodeTerminal* findNode(std::uint8_t number);
    GcuTerminal* findGcu(std::uint16_t id);
    // The terminals there are, in ascending order of number or address.
    std::vector<std::uint8_t> nodeNumbers() const;
    std::vector<std::uint16_t> gcuIds() const;
    // Any family's terminal (terminal_family.h), made when it does not exist yet, and every
    // terminal, by family and address.
    Terminal& terminal(Family family, std::uint16_t address);
    std::vector<Terminal*> terminals() const;

    // The card number the next synthetic card swipe carries (cynor-sim --events-every); kept
    // in the state file, so the numbers go on across restarts.
    std::uint64_t nextSyntheticCard() const;
    void setNextSyntheticCard(std::uint64_t card);
    // Takes the next card number.
    std::uint64_t takeSyntheticCard();

    void addFault(const FaultMatch& match, const Fault& fault);
    void clearFaults();

    // The request frames received, in order of arrival, as raw bytes, and parsed: the newest
    // Options::requestLogSize of them.
    std::vector<std::vector<std::uint8_t>> receivedFrames() const;
    std::vector<Request> receivedRequests() const;
    // Every request frame received since the last clear, kept or not.
    std::size_t receivedCount() const;
    void clearReceived();
    // Waits until at least count frames have been received; false on time-out.
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    // Bytes received that did not form a valid frame (dropped by the frame reader).
    std::size_t discardedBytes() const;

    // The simulator's own reply latency over every endpoint: from the read that completed a
    // request to the write of its reply's first byte (a planned first-byte delay included).
    // Off until turned on; while off, serving a request reads no clock.
    void measureReplyLatency(bool on);
    ReplyLatency replyLatency() const;
    void resetReplyLatency();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cynor::sim
