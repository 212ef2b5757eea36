// A hostile terminal: a simulator mode that answers the library's requests with crafted
// replies instead of honest ones, over loopback TCP and pseudo-terminals. It is the
// simulator's server (server.h) with a hostile planner (hostile_planner.h) in place of the
// honest one and terminals made for every address it is asked, so every reply can lie: counts and
// lengths that disagree with the data, wrong forms, texts without NUL, oversized events, replies in
// one-byte pieces, late or stale replies, endless streams, slow drips, silence, resets and
// hang-ups.
//
// Each served stream (a TCP connection or a pseudo-terminal) keeps its own state; the
// behaviour is the terminal's and may change while streams are served, so that a test can
// spoil one exchange and then let the terminal "come back".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frames.h"
#include "gcu_terminal.h"
#include "node_terminal.h"
#include "served_stream.h"  // PendingOutput

namespace cynor::sim {

enum class Hostility {
    Honest,              // the honest reply of the simulated terminals
    RandomBytes,         // an endless stream of random bytes from the start of the stream
    EndlessFrames,       // an endless stream of valid reply frames, whatever was asked
    CountTooBig,         // byte 9 (long form: the 16-bit length) claims more data than sent
    CountTooSmall,       // ... claims fewer data than sent
    ZeroLength,          // the count or length field is 0 whatever the data
    EntryCountsLie,      // polling replies announce 255 entries or events
    TextsWithoutNul,     // texts fill their fields and events with no NUL anywhere
    OversizedEvents,     // events of 48 bytes, every field at its largest, no NUL in the text
    LongFormForShort,    // short GCU replies framed in the long form
    ShortFormForLong,    // GCU replies padded past 256 bytes and framed in the short form
    OneBytePieces,       // the honest reply one byte per write, a few milliseconds apart
    ReplyThenReset,      // the honest reply, then a TCP reset 20 ms later (a pseudo-terminal
                         // hangs up 400 ms later, since a hang-up drops what is unread)
    Slowloris,           // one byte every few tens of milliseconds, never an end byte
    Silence,             // requests are read and never answered
    StaleReply,          // the reply to the previous request (first: to an invented earlier one)
    LateReply,           // the honest reply, after the library has stopped waiting for it
    WrongEndByte,        // CRC right, end byte 0x02
    StrayBeforeReply,    // junk bytes (with start and end bytes among them) before the reply
    PartialThenSilence,  // the first half of the reply, then nothing
    DisconnectMidReply,  // the first half of the reply, then the stream is closed
    HangUp,              // the stream is closed when a request arrives, nothing answered
    ShortFrames,         // frames of 3 to 12 bytes with a matching CRC and end byte
    HugeReply,           // a valid frame far longer than any reply capacity
    FailingStatus,       // status 1 (with an error detail), 2, 3 or 4
    MutatedReplies,      // honest replies with random bytes after the header changed, cut or
                         // lengthened, the CRC made to match again
};

// Every behaviour, in declaration order.
std::span<const Hostility> allHostilities();
// The behaviour's name as the command line and the tests spell it ("count-too-big").
std::string_view hostilityName(Hostility hostility);
std::optional<Hostility> hostilityFromName(std::string_view name);
// One line per behaviour: its name and what it does.
std::string hostilityHelp();

// A dump never ends while its terminal keeps sending blocks, so the hostile terminal spoils
// this many dump frames of a stream and answers every later one with status 3, which ends a
// dump.
inline constexpr std::size_t kSpoiledDumpFrames = 4;

struct HostileOptions {
    // Which family the polling frames (type 0x10) belong to; see FrameReader.
    Family pollingFamily = Family::Node;
    std::chrono::milliseconds slowlorisInterval{25};
    std::chrono::milliseconds pieceInterval{3};
    // Later than every first read of a transaction with a time-out below 500 ms.
    std::chrono::milliseconds lateDelay{800};
    std::uint32_t seed = 1;
    bool traceFrames = false;  // print every request and the plan for it to stderr
};

class HostileTerminal {
public:
    explicit HostileTerminal(Hostility hostility, HostileOptions options = {});
    ~HostileTerminal();  // stops every stream
    HostileTerminal(const HostileTerminal&) = delete;
    HostileTerminal& operator=(const HostileTerminal&) = delete;

    // Listens on the IPv4 address; port 0 picks a free one. Returns the port, 0 on failure.
    std::uint16_t listenTcp(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    // Opens a pseudo-terminal and serves it; the slave path, empty on failure. The terminal
    // keeps a slave descriptor of its own, so the line stays up between a host's opens.
    std::string openPty();

    // Applies to requests that arrive from now on; endless streams start or stop at once.
    void setHostility(Hostility hostility, PendingOutput pending = PendingOutput::Discard);
    Hostility hostility() const;

    // True once no stream has anything left to send (endless streams never are); false when
    // the time-out passed first.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;
    // Streams this terminal closed, reset or hung up on its own.
    std::size_t streamsEnded() const;
    // Every request frame received, in order of arrival.
    std::vector<Request> receivedRequests() const;
    std::size_t requestCount() const;

    // The honest terminals behind the replies, for preparing their state. Node 1 starts with
    // three log entries waiting for polling; GCU unit 1 with three events waiting, an 8-byte
    // name field in its parameter block, dump stores of one block each, 16-byte identifier
    // and name fields, the user USER0001 with two 120-byte templates and USER0002 with two
    // 384-byte ones.
    NodeTerminal& node(std::uint8_t number);
    GcuTerminal& gcu(std::uint16_t id);

    // Stops every stream and endpoint and joins their threads.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cynor::sim
