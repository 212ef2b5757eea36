// Serial ports, sockets, the registry mutex, time and the library's load of the in-memory
// platform: opens find the peer of their name or address, the mutex answers as scripted, every
// pause moves the virtual clock.
#include <charconv>
#include <cstdio>
#include <mutex>

#include "common/last_error.h"
#include "cynor.h"
#include "platform/memory/world.h"

namespace cynor::platform {
namespace memory {
namespace {

constexpr MutexHandle kRegistryMutex = 1;

std::string ipv4Text(std::uint32_t ipv4, std::uint16_t port) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&ipv4);
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", unsigned{b[0]}, unsigned{b[1]},
                  unsigned{b[2]}, unsigned{b[3]}, unsigned{port});
    return text;
}

Peer::State* findPeer(World& w, const std::string& name) {
    const auto found = w.peers.find(name);
    return found == w.peers.end() ? nullptr : found->second.get();
}

std::once_flag attachOnce;
std::once_flag detachOnce;

// Runs when the program or shared library holding this code is loaded, so the attach hook needs no
// explicit call; the once flag keeps a second run from repeating it.
__attribute__((constructor)) void libraryLoaded() {
    std::call_once(attachOnce, [] { onProcessAttach(); });
}

__attribute__((destructor)) void libraryUnloaded() {
    std::call_once(detachOnce, [] { onProcessDetach(); });
}

}  // namespace
}  // namespace memory

using memory::Guard;
using memory::Peer;
using memory::World;

// A text too long for the span is cut and still ends in a NUL; an empty span has no room even for
// that and is left alone.
void describeSystemError(int error, std::span<char> text) noexcept {
    if (!text.empty()) {
        std::snprintf(text.data(), text.size(), "memory channel error %d", error);
    }
}

void sleepMs(std::uint32_t milliseconds) {
    World& w = memory::world();
    const Guard guard(w.lock);
    // No real time passes: the caller returns at once and sees a later clock, which is what makes
    // scripted arrivals and closes fall due.
    w.clock += milliseconds;
}

bool startSocketLayer() { return true; }
void stopSocketLayer() {}

// ---- Registry mutex --------------------------------------------------------------------------

MutexHandle createNamedMutex(const char* name) {
    // Every non-empty name gives the same handle, so callers with different names share one mutex
    // and one script.
    return name != nullptr && name[0] != '\0' ? memory::kRegistryMutex : kNoMutex;
}

// Takes the next scripted outcome, or reports ownership once the script is used up. The time-out
// is ignored and the clock stays put, even when the outcome is a time-out. Ownership is not
// tracked, so a second wait without a release also succeeds.
MutexWait waitForMutex(MutexHandle mutex, std::uint32_t /*timeoutMs*/) {
    if (mutex == kNoMutex) {
        return MutexWait::Failed;
    }
    World& w = memory::world();
    const Guard guard(w.lock);
    ++w.waitsSoFar;
    if (w.mutexWaits.empty()) {
        return MutexWait::Owned;
    }
    const MutexWait outcome = w.mutexWaits.front();
    w.mutexWaits.pop_front();
    return outcome;
}

bool releaseMutex(MutexHandle mutex) {
    if (mutex == kNoMutex) {
        return false;
    }
    World& w = memory::world();
    const Guard guard(w.lock);
    // Scripted failures count as releases too; only a call without a mutex goes uncounted.
    ++w.releasesSoFar;
    if (w.mutexReleases.empty()) {
        return true;
    }
    const bool released = w.mutexReleases.front();
    w.mutexReleases.pop_front();
    return released;
}

void closeMutex(MutexHandle) {}

// ---- Serial ports ----------------------------------------------------------------------------

NativeHandle openSerialPort(std::string_view upperName) {
    World& w = memory::world();
    const Guard guard(w.lock);
    Peer::State* peer = nullptr;
    int number = 0;
    // The start is clamped to the name's length because substr throws when it lies past the end. A
    // name such as "CO" then leaves no digits, and the parse fails.
    const std::string_view digits = upperName.substr(std::min(upperName.size(), std::size_t{3}));
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The number must reach the end of the name: "COM7x" stops at the x and is refused. The key is
    // rebuilt from the parsed value, so "COM07" finds the peer "COM7".
    if (upperName.starts_with(kSerialNamePrefix) && parsed.ec == std::errc{} &&
        parsed.ptr == digits.data() + digits.size()) {
        peer = memory::findPeer(w, "COM" + std::to_string(number));
    }
    if (peer == nullptr || peer->kind != memory::PeerKind::Serial || peer->connected) {
        noteCause(CYNOR_E_OPEN_FAILED, "no free memory port %.*s",
                  static_cast<int>(upperName.size()), upperName.data());
        return kInvalidHandle;
    }
    peer->connected = true;
    return w.newHandle(peer);
}

void applySerialLineSettings(NativeHandle port, std::uint32_t baudRate) {
    World& w = memory::world();
    const Guard guard(w.lock);
    if (Peer::State* peer = w.peerOf(port)) {
        peer->baudRate = baudRate;
    }
}

void applySerialTimeouts(NativeHandle) {}
void setSerialEventMask(NativeHandle) {}

int purgeSerial(NativeHandle port) {
    World& w = memory::world();
    const Guard guard(w.lock);
    Peer::State* peer = w.peerOf(port);
    if (peer == nullptr) {
        return memory::kPurgeError;
    }
    // A scripted purge failure is used up by one call and leaves the peer's bytes in place, so the
    // next purge drops them.
    if (const int error = peer->purgeError; error != 0) {
        peer->purgeError = 0;
        return error;
    }
    peer->drop(w.clock);
    return 0;
}

bool closeSerial(NativeHandle port) {
    World& w = memory::world();
    const Guard guard(w.lock);
    Peer::State* peer = w.peerOf(port);
    if (peer == nullptr) {
        return false;
    }
    // The port is closed even when closing reports a failure.
    const bool closed = !peer->closeFails;
    peer->closeFails = false;
    peer->connected = false;
    w.handles.erase(port);
    return closed;
}

bool mapSerialPort(int comNumber, std::string_view devicePath) {
    // Only checks the number's range and the path's length; the mapping itself is not stored, and
    // opening a port goes by its number alone.
    return comNumber >= kFirstComNumber && comNumber <= kLastComNumber &&
           devicePath.size() <= kMaxDevicePath;
}

// ---- TCP sockets -----------------------------------------------------------------------------

NativeHandle createTcpSocket() {
    World& w = memory::world();
    const Guard guard(w.lock);
    if (w.failSocket) {
        w.failSocket = false;
        noteCause(CYNOR_E_OPEN_FAILED, "cannot create a memory socket");
        return kInvalidHandle;
    }
    // The handle has no peer until connectSocket stores one, so code that looks it up before then
    // must expect null.
    return w.newHandle(nullptr);
}

bool bindSocket(NativeHandle, std::uint32_t ipv4, std::uint16_t port) {
    World& w = memory::world();
    const Guard guard(w.lock);
    if (w.failBind) {
        w.failBind = false;
        noteCause(CYNOR_E_BIND_FAILED, "cannot bind to %s", memory::ipv4Text(ipv4, port).c_str());
        return false;
    }
    return true;
}

void setReplyReceiveBuffer(NativeHandle) {}

// The checks run in a fixed order: a known handle and a free TCP peer, then a scripted failure,
// then the close probe. The peer is marked connected only after all of them pass, so a failed
// attempt leaves the socket open and the peer free for another try.
ConnectOutcome connectSocket(NativeHandle socket, std::uint32_t ipv4, std::uint16_t port,
                             std::uint32_t timeoutMs, bool closeProbe) {
    World& w = memory::world();
    const Guard guard(w.lock);
    const std::string name = memory::ipv4Text(ipv4, port);
    Peer::State* peer = memory::findPeer(w, name);
    if (w.handles.find(socket) == w.handles.end() || peer == nullptr ||
        peer->kind != memory::PeerKind::Tcp || peer->connected) {
        noteCause(CYNOR_E_IO_FAILED, "connect to %s: no memory peer takes it", name.c_str());
        return ConnectOutcome::Failed;
    }
    // Copied before the reset, so the outcome stays readable while the next attempt is no longer
    // affected. Only a time-out moves the clock, by the caller's whole time-out.
    if (const auto failure = peer->connectFailure) {
        peer->connectFailure.reset();
        if (*failure == ConnectOutcome::TimedOut) {
            w.clock += timeoutMs;
        }
        noteCause(*failure == ConnectOutcome::TimedOut ? CYNOR_E_TIMEOUT : CYNOR_E_IO_FAILED,
                  "connect to %s: scripted failure", name.c_str());
        return *failure;
    }
    if (closeProbe) {
        const std::uint64_t watchEnds = w.clock + kCloseProbeMs;
        const auto ends = peer->closesAt ? peer->closesAt : peer->resetsAt;
        if (ends && *ends <= watchEnds) {
            // The later moment is taken because the peer may have ended before this attempt, and
            // the clock must not run backwards.
            w.clock = std::max(w.clock, *ends);
            noteCause(CYNOR_E_PEER_CLOSED, "connect to %s: the terminal closed the new connection",
                      name.c_str());
            return ConnectOutcome::PeerClosed;
        }
        // A peer that stays open costs the whole probe time, so bytes due within it have arrived
        // by the first read.
        w.clock = watchEnds;
    }
    peer->connected = true;
    // The handle's entry and the connected flag are set together; closeSocket has to undo both, or
    // the peer would refuse later connections.
    w.handles[socket] = peer;
    return ConnectOutcome::Connected;
}

void shutdownSocket(NativeHandle) {}

bool closeSocket(NativeHandle socket) {
    World& w = memory::world();
    const Guard guard(w.lock);
    const auto found = w.handles.find(socket);
    if (found == w.handles.end()) {
        return false;
    }
    Peer::State* peer = found->second;
    // This returns before the handle and the connected flag are touched, unlike closeSerial, which
    // lets go of the port either way. The flag is used up, so a second close succeeds.
    if (peer != nullptr && peer->closeFails) {
        // A socket that cannot be closed stays open.
        peer->closeFails = false;
        return false;
    }
    if (peer != nullptr) {
        peer->connected = false;
    }
    w.handles.erase(found);
    return true;
}

std::size_t drainSocket(NativeHandle socket) {
    World& w = memory::world();
    const Guard guard(w.lock);
    Peer::State* peer = w.peerOf(socket);
    return peer == nullptr ? 0 : peer->drop(w.clock);
}

bool isConnectionReset(int error) { return error == memory::kResetError; }

}  // namespace cynor::platform
