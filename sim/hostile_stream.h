// One stream that a hostile terminal serves (a TCP connection or a pseudo-terminal's master
// side), and the state its streams share with the terminal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "frames.h"
#include "gcu_terminal.h"
#include "hostile_terminal.h"
#include "node_terminal.h"
#include "stop_signal.h"

namespace cynor::sim {

// What the streams of one hostile terminal share with it: the behaviour and its changes, the
// honest terminals behind the replies, the requests received and the stop signal.
struct HostileShared {
    HostileShared(Hostility chosen, HostileOptions chosenOptions);

    void record(const Request& request);
    NodeTerminal& nodeTerminal(std::uint8_t number);
    GcuTerminal& gcuTerminal(std::uint16_t id);
    // The honest reply to a request, and the frame it makes.
    Reply honestReply(const Request& request);
    std::vector<std::uint8_t> honestBytes(const Request& request, const Reply& reply);
    // Wakes whoever waits for the streams to become idle.
    void noteIdleChange();

    HostileOptions options;
    StopSignal stop;

    // The behaviour; a stream takes it again whenever the generation has changed.
    std::mutex controlMutex;
    Hostility current;
    PendingOutput pendingPolicy = PendingOutput::Discard;
    std::atomic<std::uint64_t> generation{0};

    std::atomic<std::uint32_t> streamCount{0};
    std::atomic<std::size_t> ended{0};  // streams closed, reset or hung up by the terminal
    std::mutex idleMutex;
    std::condition_variable idleChanged;
    std::mutex traceMutex;

    std::mutex terminalsMutex;
    std::map<std::uint8_t, std::unique_ptr<NodeTerminal>> nodes;
    std::map<std::uint16_t, std::unique_ptr<GcuTerminal>> gcus;

    mutable std::mutex recordMutex;
    std::vector<Request> requests;
};

// How the terminal reaches a stream it serves: a descriptor that wakes it when the behaviour
// changes, and what it tells about itself.
struct StreamControl {
    int wakeFd = -1;
    std::atomic<bool> idle{true};  // nothing planned is left to send
    std::atomic<bool> finished{false};
    std::thread thread;
};

// Serves one stream: reads requests, plans each reply under the terminal's behaviour and sends
// the plans in their time, until the peer goes, the behaviour ends the stream or the terminal
// stops. Closes fd, and slave (the terminal's own descriptor of a pseudo-terminal's slave side,
// -1 for a socket), before it returns.
void serveHostileStream(HostileShared& shared, StreamControl& control, int fd, int slave,
                        bool socket);

}  // namespace cynor::sim
