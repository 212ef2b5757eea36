// Serving one byte stream (an accepted TCP connection, or a pseudo-terminal's master side):
// the one loop behind every endpoint of every simulator. It reads request frames, has the
// server answer and plan each one (a stream script), sends the scripts' chunks in their time
// while it goes on reading, drips and sends endless streams, and ends the stream when a script
// says so, the peer goes, a read or write fails or the server stops.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "frames.h"
#include "stop_signal.h"
#include "stream_planner.h"
#include "stream_script.h"

namespace cynor::sim {

// What happens to output a stream has planned but not yet sent when the behaviour changes.
enum class PendingOutput { Discard, Keep };

// What a served stream needs from its server.
class StreamHost {
public:
    virtual ~StreamHost() = default;
    // Records the request, has its terminal answer and the planner plan the reply.
    virtual StreamScript exchange(const Request& request, StreamPlanner& planner) = 0;
    // The planner of the server's behaviour now; `stream` counts the streams served so far.
    // `previous` is the stream's planner before the behaviour changed (none at its start), so
    // that what the stream remembers between requests may carry over.
    virtual std::unique_ptr<StreamPlanner> newPlanner(std::uint32_t stream,
                                                      std::unique_ptr<StreamPlanner> previous) = 0;
    // Changes whenever the behaviour changes; the stream then takes a new planner and keeps or
    // drops what it has not sent yet.
    virtual std::uint64_t behaviourGeneration() const { return 0; }
    virtual PendingOutput pendingPolicy() const { return PendingOutput::Discard; }
    virtual void countDiscarded(std::size_t bytes) = 0;
    // While replies are timed, each reply's latency (from the read that completed its request
    // to the write of its first byte) goes to noteReplyLatency.
    virtual bool timesReplies() const { return false; }
    virtual void noteReplyLatency(std::chrono::nanoseconds) {}
    // A stream became idle or busy, or finished.
    virtual void noteIdleChange() {}
    // The stream was closed, reset or hung up because a script said so.
    virtual void noteStreamEnded() {}
    virtual StopSignal& stopSignal() = 0;
};

enum class StreamKind {
    Socket,
    Pty,  // a hang-up closes the slave side too
};

struct StreamSettings {
    StreamKind kind = StreamKind::Socket;
    Family pollingFamily = Family::Node;
    std::uint32_t index = 0;  // which stream of the server this is
    int slave = -1;           // a pseudo-terminal's slave side, owned by the stream
};

// How the server reaches a stream it serves: a descriptor that wakes it when the behaviour
// changes, and what it tells about itself.
struct StreamControl {
    int wakeFd = -1;
    std::atomic<bool> idle{true};  // nothing planned is left to send
    std::atomic<bool> finished{false};
    std::thread thread;
};

// Serves the stream until it ends; closes fd and the settings' slave before it returns.
void serveStream(int fd, const StreamSettings& settings, StreamHost& host, StreamControl& control);

}  // namespace cynor::sim
