// The state behind the in-memory platform: the virtual clock, the peers with the bytes on their
// way to the library and the outcomes scripted for them, the channels the library holds, and the
// scripted answers of the registry mutex. One instance per process, under one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory/control.h"

namespace cynor::platform::memory {

// Bytes on their way to the library: they arrive at a moment of the virtual clock.
struct Piece {
    std::uint64_t arrives = 0;
    Bytes bytes;
    std::size_t taken = 0;  // the bytes the library has read or purged
};

struct Scripted {
    Outcome outcome;
    int times;
};

enum class PeerKind { Tcp, Serial };

struct Peer::State {
    PeerKind kind = PeerKind::Tcp;
    std::string name;  // "127.0.0.1:4001" or "COM3", for the cause texts
    std::deque<Piece> incoming;
    std::uint64_t lastArrival = 0;
    std::optional<std::uint64_t> closesAt;
    std::optional<std::uint64_t> resetsAt;
    Responder responder;
    std::deque<Scripted> readScripts;
    std::deque<Scripted> writeScripts;
    int purgeError = 0;
    bool closeFails = false;
    std::optional<ConnectOutcome> connectFailure;
    std::vector<Bytes> writes;
    bool connected = false;
    std::uint32_t baudRate = 0;

    // Bytes arrived by the moment `until` and not yet taken: the first piece that holds some.
    Piece* firstArrived(std::uint64_t until);
    // The moment the next bytes not yet taken arrive, if any are on their way.
    std::optional<std::uint64_t> nextArrival() const;
    // Takes up to room bytes of those arrived by `until` into target; returns how many.
    std::size_t take(std::uint8_t* target, std::size_t room, std::uint64_t until);
    // Drops the bytes arrived by `until`; returns how many.
    std::size_t drop(std::uint64_t until);
    void forgetTakenPieces();
    // The next scripted outcome of an operation, used up by this start.
    std::optional<Outcome> takeScript(Operation operation);
};

struct World {
    std::recursive_mutex lock;
    std::uint64_t clock = 0;
    std::map<std::string, std::unique_ptr<Peer::State>> peers;
    // The ports and sockets the library holds: a socket is bound to its peer once connected.
    std::map<NativeHandle, Peer::State*> handles;
    NativeHandle nextHandle = 1000;
    std::deque<MutexWait> mutexWaits;
    std::deque<bool> mutexReleases;
    std::size_t waitsSoFar = 0;
    std::size_t releasesSoFar = 0;
    bool failSocket = false;
    bool failBind = false;

    // The peer of an open port or connected socket; nullptr for anything else.
    Peer::State* peerOf(NativeHandle handle);
    NativeHandle newHandle(Peer::State* peer);
};

World& world();

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace cynor::platform::memory
