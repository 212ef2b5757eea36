// Reads and writes on the in-memory channels under the rules of the real platforms, in virtual
// time: a serial read completes when the requested bytes arrived, 50 ms after a byte with no
// further byte, or after 1000 ms plus 50 ms per requested byte; a socket receive completes with
// what arrived first, with 0 bytes once the peer closed, with an error once it reset; writes
// hand their bytes to the peer at once. A wait moves the clock to the moment the operation
// completes, or by its whole time-out. Scripted outcomes take the place of all this.
#include <algorithm>
#include <limits>
#include <new>
#include <optional>

#include "platform/memory/world.h"

namespace cynor::platform {

namespace memory {
namespace {

enum class IoKind : std::uint8_t { None, SerialRead, SerialWrite, SocketReceive, SocketSend };
enum class IoPhase : std::uint8_t { Idle, Pending, Completed, Errored };

struct IoState {
    IoKind kind = IoKind::None;
    IoPhase phase = IoPhase::Idle;
    std::optional<Outcome> outcome;
    NativeHandle handle = kInvalidHandle;
    std::uint8_t* target = nullptr;
    std::size_t length = 0;
    std::size_t count = 0;
    std::uint64_t started = 0;
    std::uint64_t lastByte = 0;  // serial reads: when the latest byte was taken
};

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
// An unknown or closed descriptor, as the operating system would report it.
constexpr int kBadHandleError = 9;

std::uint64_t deadlineAfter(const World& w, std::uint32_t timeoutMs) {
    return timeoutMs == kWaitForever ? kNever : w.clock + timeoutMs;
}

IoStart failStart(IoState& io, int& error, int code) {
    io.phase = IoPhase::Idle;
    error = code;
    return IoStart::Failed;
}

// The common start: the peer, and the outcome scripted for this start.
Peer::State* beginStart(World& w, IoState& io, IoKind kind, NativeHandle handle,
                        std::size_t length) {
    io = IoState{};
    io.kind = kind;
    io.handle = handle;
    io.length = length;
    io.started = w.clock;
    Peer::State* peer = w.peerOf(handle);
    if (peer != nullptr) {
        const bool reads = kind == IoKind::SerialRead || kind == IoKind::SocketReceive;
        io.outcome = peer->takeScript(reads ? Operation::Read : Operation::Write);
    }
    return peer;
}

// A scripted start that does not fail pends; its wait ends as the script says.
IoStart scriptedStart(IoState& io, int& error) {
    if (*io.outcome == Outcome::StartFails) {
        return failStart(io, error, kStartError);
    }
    io.phase = IoPhase::Pending;
    return IoStart::Pending;
}

// A write hands its bytes to the peer, whose responder may answer at once.
IoStart deliverWrite(Peer::State& peer, IoState& io, std::span<const std::uint8_t> bytes) {
    peer.writes.emplace_back(bytes.begin(), bytes.end());
    io.count = bytes.size();
    io.phase = IoPhase::Completed;
    if (peer.responder) {
        // A copy: the responder may replace itself.
        Peer::Responder responder = peer.responder;
        Peer handle(&peer);
        responder(handle, bytes);
    }
    return IoStart::Completed;
}

bool hasPassed(const std::optional<std::uint64_t>& moment, std::uint64_t by) {
    return moment && *moment <= by;
}

// The serial completion rule within the caller's deadline. Bytes that arrived between the
// start and the wait count at the moment they arrived.
bool waitSerialRead(World& w, Peer::State& peer, IoState& io, std::uint64_t deadline) {
    const std::uint64_t total =
        io.started + kSerialReadTotalMs + std::uint64_t{kSerialReadPerByteMs} * io.length;
    std::uint64_t moment = io.started;
    for (;;) {
        if (io.count == io.length) {
            w.clock = std::max(w.clock, moment);
            io.phase = IoPhase::Completed;
            return true;
        }
        std::uint64_t completion = total;
        if (io.count > 0) {
            completion = std::min(completion, io.lastByte + kSerialReadIntervalMs);
        }
        const std::optional<std::uint64_t> next = peer.nextArrival();
        if (next && *next <= std::min(completion, deadline)) {
            moment = std::max(moment, *next);
            io.count += peer.take(io.target + io.count, io.length - io.count, moment);
            io.lastByte = moment;
            continue;
        }
        if (completion <= deadline) {
            w.clock = std::max(w.clock, completion);
            io.phase = IoPhase::Completed;
            return true;
        }
        w.clock = deadline;
        return false;
    }
}

// A receive completes with the first bytes that arrive, or at the peer's close or reset.
bool waitSocketReceive(World& w, Peer::State& peer, IoState& io, std::uint64_t deadline) {
    std::uint64_t moment = kNever;
    if (const auto next = peer.nextArrival()) {
        moment = *next;
    }
    const std::uint64_t ends =
        std::min(peer.closesAt.value_or(kNever), peer.resetsAt.value_or(kNever));
    if (moment > deadline && ends > deadline) {
        w.clock = deadline;
        return false;
    }
    if (moment <= ends) {
        w.clock = std::max(w.clock, moment);
        io.count = peer.take(io.target, io.length, w.clock);
        io.phase = IoPhase::Completed;
        return true;
    }
    w.clock = std::max(w.clock, ends);
    io.phase = hasPassed(peer.resetsAt, w.clock) ? IoPhase::Errored : IoPhase::Completed;
    io.count = 0;
    return true;
}

}  // namespace
}  // namespace memory

using memory::IoKind;
using memory::IoPhase;
using memory::IoState;
using memory::Outcome;
using memory::Peer;

AsyncIo::AsyncIo() { new (storage_.data()) IoState{}; }

AsyncIo::~AsyncIo() {
    cancelIo(*this);
    state<IoState>().~IoState();
}

bool AsyncIo::valid() const { return true; }

IoStart startSerialRead(AsyncIo& record, NativeHandle port, std::span<std::uint8_t> buffer,
                        int& error) {
    memory::World& w = memory::world();
    const memory::Guard guard(w.lock);
    IoState& io = record.state<IoState>();
    Peer::State* peer = memory::beginStart(w, io, IoKind::SerialRead, port, buffer.size());
    io.target = buffer.data();
    error = 0;
    if (peer == nullptr) {
        return memory::failStart(io, error, memory::kBadHandleError);
    }
    if (io.outcome) {
        return memory::scriptedStart(io, error);
    }
    // What already waits is taken at the start, as the port does: the interval runs from here.
    io.count = peer->take(io.target, io.length, w.clock);
    io.lastByte = w.clock;
    io.phase = io.count == io.length ? IoPhase::Completed : IoPhase::Pending;
    return io.phase == IoPhase::Completed ? IoStart::Completed : IoStart::Pending;
}

IoStart startSerialWrite(AsyncIo& record, NativeHandle port, std::span<const std::uint8_t> bytes,
                         int& error) {
    memory::World& w = memory::world();
    const memory::Guard guard(w.lock);
    IoState& io = record.state<IoState>();
    Peer::State* peer = memory::beginStart(w, io, IoKind::SerialWrite, port, bytes.size());
    error = 0;
    if (peer == nullptr) {
        return memory::failStart(io, error, memory::kBadHandleError);
    }
    if (io.outcome) {
        return memory::scriptedStart(io, error);
    }
    return memory::deliverWrite(*peer, io, bytes);
}

IoStart startSocketReceive(AsyncIo& record, NativeHandle socket, std::span<std::uint8_t> buffer,
                           int& error) {
    memory::World& w = memory::world();
    const memory::Guard guard(w.lock);
    IoState& io = record.state<IoState>();
    Peer::State* peer = memory::beginStart(w, io, IoKind::SocketReceive, socket, buffer.size());
    io.target = buffer.data();
    error = 0;
    if (peer == nullptr) {
        return memory::failStart(io, error, memory::kBadHandleError);
    }
    if (io.outcome) {
        return memory::scriptedStart(io, error);
    }
    // Bytes that already arrived come first, before a close or reset behind them.
    if (peer->firstArrived(w.clock) != nullptr) {
        io.count = peer->take(io.target, io.length, w.clock);
        io.phase = IoPhase::Completed;
        return IoStart::Completed;
    }
    if (memory::hasPassed(peer->resetsAt, w.clock)) {
        return memory::failStart(io, error, memory::kResetError);
    }
    if (memory::hasPassed(peer->closesAt, w.clock)) {
        io.phase = IoPhase::Completed;
        return IoStart::Completed;
    }
    io.phase = IoPhase::Pending;
    return IoStart::Pending;
}

IoStart startSocketSend(AsyncIo& record, NativeHandle socket, std::span<const std::uint8_t> bytes,
                        int& error) {
    memory::World& w = memory::world();
    const memory::Guard guard(w.lock);
    IoState& io = record.state<IoState>();
    Peer::State* peer = memory::beginStart(w, io, IoKind::SocketSend, socket, bytes.size());
    error = 0;
    if (peer == nullptr) {
        return memory::failStart(io, error, memory::kBadHandleError);
    }
    if (memory::hasPassed(peer->resetsAt, w.clock)) {
        return memory::failStart(io, error, memory::kResetError);
    }
    if (io.outcome) {
        return memory::scriptedStart(io, error);
    }
    return memory::deliverWrite(*peer, io, bytes);
}

IoWait waitForIo(AsyncIo& record, std::uint32_t timeoutMs) {
    memory::World& w = memory::world();
    const memory::Guard guard(w.lock);
    IoState& io = record.state<IoState>();
    const std::uint64_t deadline = memory::deadlineAfter(w, timeoutMs);
    if (io.phase == IoPhase::Completed || io.phase == IoPhase::Errored) {
        return IoWait::Signalled;
    }
    if (io.phase == IoPhase::Idle) {
        // An operation that never started is never signalled: the wait lasts its time.
        w.clock = deadline == memory::kNever ? w.clock : deadline;
        return IoWait::TimedOut;
    }
    if (io.outcome) {
        switch (*io.outcome) {
            case Outcome::WaitFails:
                return IoWait::Failed;
            case Outcome::WaitTimesOut:
                w.clock = deadline == memory::kNever ? w.clock : deadline;
                return IoWait::TimedOut;
            case Outcome::FetchFails:
                io.phase = IoPhase::Errored;
                return IoWait::Signalled;
            case Outcome::MovesNothing:
                io.count = 0;
                io.phase = IoPhase::Completed;
                return IoWait::Signalled;
            case Outcome::StartFails:
                break;
        }
        return IoWait::Failed;
    }
    Peer::State* peer = w.peerOf(io.handle);
    if (peer == nullptr) {
        io.phase = IoPhase::Errored;
        return IoWait::Signalled;
    }
    const bool signalled = io.kind == IoKind::SerialRead
                               ? memory::waitSerialRead(w, *peer, io, deadline)
                               : memory::waitSocketReceive(w, *peer, io, deadline);
    return signalled ? IoWait::Signalled : IoWait::TimedOut;
}

bool fetchIoResult(AsyncIo& record, std::size_t& count) {
    const memory::Guard guard(memory::world().lock);
    const IoState& io = record.state<IoState>();
    if (io.phase != IoPhase::Completed) {
        return false;
    }
    count = io.count;
    return true;
}

void cancelIo(AsyncIo& record) {
    const memory::Guard guard(memory::world().lock);
    IoState& io = record.state<IoState>();
    if (io.phase == IoPhase::Pending) {
        io.phase = IoPhase::Idle;
    }
}

}  // namespace cynor::platform
