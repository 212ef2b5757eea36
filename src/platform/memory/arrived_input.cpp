// Input taken as it arrives, in virtual time: the bytes that have arrived, or the clock moved
// to the next piece's arrival, the peer's close or reset, or the end of the wait.
#include <algorithm>
#include <limits>

#include "platform/memory/world.h"

namespace cynor::platform {
namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
constexpr int kBadHandleError = 9;

// When a socket's peer ends the connection; a COM port's line never ends.
std::uint64_t connectionEnds(const memory::Peer::State& peer, InputSource source) {
    if (source != InputSource::Socket) {
        return kNever;
    }
    return std::min(peer.closesAt.value_or(kNever), peer.resetsAt.value_or(kNever));
}

InputTake connectionEnded(const memory::Peer::State& peer, std::uint64_t clock, int& error) {
    if (peer.resetsAt && *peer.resetsAt <= clock) {
        error = memory::kResetError;
        return InputTake::Failed;
    }
    return InputTake::Closed;
}

}  // namespace

std::uint64_t monotonicMicroseconds() { return memory::now() * 1000; }

InputTake takeArrivedInput(NativeHandle handle, InputSource source, std::span<std::uint8_t> buffer,
                           std::size_t& count, std::uint32_t timeoutMs, int& error) {
    memory::World& w = memory::world();
    const memory::Guard guard(w.lock);
    count = 0;
    error = 0;
    memory::Peer::State* peer = w.peerOf(handle);
    if (peer == nullptr) {
        error = kBadHandleError;
        return InputTake::Failed;
    }
    const std::uint64_t deadline = timeoutMs == kWaitForever ? kNever : w.clock + timeoutMs;
    const std::uint64_t ends = connectionEnds(*peer, source);
    // Bytes that arrived come first, before a close or reset behind them.
    const std::optional<std::uint64_t> next = peer->nextArrival();
    if (next && (*next <= w.clock || (*next <= deadline && *next <= ends))) {
        w.clock = std::max(w.clock, *next);
        count = peer->take(buffer.data(), buffer.size(), w.clock);
        return InputTake::Bytes;
    }
    if (ends != kNever && ends <= deadline) {
        w.clock = std::max(w.clock, ends);
        return connectionEnded(*peer, w.clock, error);
    }
    if (deadline != kNever) {
        w.clock = deadline;
    }
    return InputTake::TimedOut;
}

}  // namespace cynor::platform
