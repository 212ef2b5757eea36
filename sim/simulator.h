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

#include "frames.h"
#include "gcu_terminal.h"
#include "node_terminal.h"
#include "reply_latency.h"

namespace cynor::sim {

// How to spoil the reply to a request. Several fields may be combined; they apply in the
// order: status override, raw replacement, CRC, end byte, truncation, stray bytes, then the
// delivery (silence, close, first-byte delay, pieces).
struct Fault {
    std::optional<std::uint8_t> status;                 // replace the status byte
    std::optional<std::uint16_t> errorDetail;           // with status 1 (GCU): the detail bytes
    std::optional<std::vector<std::uint8_t>> rawReply;  // send exactly these bytes instead
    bool wrongCrc = false;                              // flip the CRC's low byte
    bool dropEndByte = false;                           // leave out the final 0x03
    std::optional<std::size_t> truncateTo;              // send only the first n bytes
    std::vector<std::uint8_t> strayBefore;              // bytes sent before the reply
    bool silent = false;                                // answer nothing
    // Close a TCP connection instead of answering. A pseudo-terminal stays up: the request
    // simply gets no answer.
    bool closeConnection = false;
    std::chrono::milliseconds firstByteDelay{0};  // pause before the first byte
    int pieces = 1;                               // split the reply into this many pieces
    std::chrono::milliseconds pieceDelay{0};      // pause between pieces
    int times = -1;                               // how many replies it spoils (-1: all)
};

// Which requests a fault applies to.
struct FaultMatch {
    Family family = Family::Node;
    std::optional<std::uint8_t> command;    // any command when empty
    std::optional<std::uint8_t> frameType;  // any frame type when empty
};

struct Options {
    bool printEndpoints = false;  // print "tcp ADDRESS PORT" and "pty PATH" lines to stdout
    bool traceFrames = false;     // print every request and the bytes sent back to stderr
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

    void addFault(const FaultMatch& match, const Fault& fault);
    void clearFaults();

    // Every request frame received, in order of arrival, as raw bytes, and parsed.
    std::vector<std::vector<std::uint8_t>> receivedFrames() const;
    std::vector<Request> receivedRequests() const;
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
