// Serves one byte stream (an accepted TCP connection or a pseudo-terminal's master side):
// reads request frames, hands each to the simulator, and delivers the planned reply.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fault_table.h"
#include "frames.h"
#include "stop_signal.h"

namespace cynor::sim {

// What a served stream needs from the simulator.
class ExchangeHandler {
public:
    virtual ~ExchangeHandler() = default;
    // Records the request, lets its terminal answer, and plans the reply with any fault.
    virtual Delivery exchange(const Request& request) = 0;
    virtual void countDiscarded(std::size_t bytes) = 0;
    // Whether replies are being timed; while they are, every reply's latency (from the read
    // that completed its request to the write of its first byte) goes to noteReplyLatency.
    virtual bool timesReplies() const { return false; }
    virtual void noteReplyLatency(std::chrono::nanoseconds) {}
};

enum class StreamKind {
    Socket,  // a fault may close it
    Pty,     // the line stays up: a closing fault answers nothing instead
};

struct StreamSettings {
    StreamKind kind = StreamKind::Socket;
    Family pollingFamily = Family::Node;
};

// Returns when the peer closes the stream, a fault closes it, a read or write fails, or stop
// is signalled. The caller owns and closes the descriptor.
void serveStream(int fd, const StreamSettings& settings, ExchangeHandler& handler,
                 StopSignal& stop);

// Writes every byte, waiting for room as long as needed; false on failure or stop.
bool writeAll(int fd, std::span<const std::uint8_t> bytes, StopSignal& stop);

}  // namespace cynor::sim
