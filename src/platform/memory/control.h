// Control of the in-memory platform, the third implementation of platform.h, linked in place of
// posix/ or win32/ into test and fuzz programs only (cynor_objects_memory). Its channels are
// peers in memory: a test scripts what each peer sends and when, how the library's next reads
// and writes on it end, and how the registry mutex answers, and all time is virtual: every pause
// and every wait of the library moves one clock on at once, so nothing sleeps.
//
// Not thread-safe for scripting: a test scripts its peers from the thread that runs the
// library's calls on them (the library's own calls may come from any thread; they are
// serialised on one lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace cynor::platform::memory {

using Bytes = std::vector<std::uint8_t>;

// ---- Time ---------------------------------------------------------------------------------

// Virtual milliseconds since the last reset().
std::uint64_t now();

// ---- Error numbers the memory channels report -----------------------------------------------

inline constexpr int kStartError = 5;    // an operation that could not start
inline constexpr int kResetError = 104;  // the peer reset the connection
inline constexpr int kPurgeError = 71;   // a serial purge that failed (a "protocol error")

// ---- What the next read or write on a channel does ------------------------------------------

enum class Operation { Read, Write };

enum class Outcome {
    StartFails,    // the start fails with kStartError (the library retries it every 100 ms)
    WaitFails,     // the start pends and the wait for it fails
    WaitTimesOut,  // the start pends and the wait runs out whatever arrives
    FetchFails,    // the wait is signalled but the result cannot be fetched
    MovesNothing,  // the operation completes and reports 0 bytes moved
};

// A count that never runs out.
inline constexpr int kAlways = -1;

// ---- Peers: the far ends of the channels -------------------------------------------------

// The far end of one channel: a terminal on a TCP endpoint or on a COM port. It lives until
// reset(); a channel the library opens to it while it lives is its connection.
class Peer {
public:
    // Bytes that reach the library delayMs after the present moment, or after the bytes sent
    // before them when those are still on their way: pieces sent one after the other arrive
    // their delays apart.
    void send(std::span<const std::uint8_t> bytes, std::uint32_t delayMs = 0);
    // The terminal ends the connection delayMs from now: TCP reads then complete with 0 bytes
    // (reset: with an error, and sends fail with kResetError). Nothing changes on a COM port.
    void close(std::uint32_t delayMs = 0);
    void reset(std::uint32_t delayMs = 0);

    // Called with the bytes of every write the library starts on this peer's channel, before
    // the write completes; it typically answers with send().
    using Responder = std::function<void(Peer& peer, std::span<const std::uint8_t> written)>;
    void respond(Responder responder);

    // The next `times` starts of the operation end as outcome says (kAlways: every start until
    // clear()). Outcomes queue up in order.
    void failNext(Operation operation, Outcome outcome, int times = 1);
    // The next serial purge on this channel fails with error (0: it succeeds again).
    void failPurge(int error);
    // The next close of this channel fails (the port or socket is closed all the same).
    void failClose();
    // The next connection to this TCP peer ends so instead of connecting.
    void failConnect(ConnectOutcome outcome);
    // Forgets the scripted outcomes.
    void clear();

    // Every write the library started on the channel, in order, as it started it.
    std::vector<Bytes> writes() const;
    // Bytes sent that the library has not read or purged yet (also those not yet arrived).
    std::size_t pendingBytes() const;
    // Whether the library holds a channel to this peer now.
    bool connected() const;
    // The line speed the last serial open set.
    std::uint32_t baudRate() const;

    struct State;
    explicit Peer(State* state) : state_(state) {}

private:
    State* state_;
};

// The peer at a dotted IPv4 address and port, or at COM<number>; made on first use. Opens of
// addresses and ports without a peer fail as if nothing answered there.
Peer tcpPeer(std::string_view ipv4, std::uint16_t port);
Peer serialPeer(int comNumber);

// ---- The registry mutex, sockets ------------------------------------------------------------

// The registry mutex's next waits end so, in order, then it is owned again; the next releases
// fail (false) or succeed in order, then they succeed.
void scriptMutexWaits(std::initializer_list<MutexWait> outcomes);
void scriptMutexReleases(std::initializer_list<bool> outcomes);
// How many times the mutex was waited for and released since reset().
std::size_t mutexWaits();
std::size_t mutexReleases();

// The next TCP socket cannot be created; the next bind fails.
void failNextSocket();
void failNextBind();

// Forgets every peer, script and count and sets the clock to 0. Channels the library still
// holds name ports and sockets that no longer exist: close them first.
void reset();

}  // namespace cynor::platform::memory
