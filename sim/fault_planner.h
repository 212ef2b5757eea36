// The faults a simulator injects on request, and the planner that applies them: each spoils the
// honest script of the replies it matches (stream_planner.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "frames.h"
#include "stream_planner.h"

namespace cynor::sim {

// How to spoil the reply to a request. Several fields may be combined; they apply in the
// order: status override, raw replacement, CRC, end byte, truncation, stray bytes, then the
// delivery (silence, close, first-byte delay, pieces). The bytes keep the timing of the
// terminal's own pacing unless the fault times them itself.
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

bool faultMatches(const FaultMatch& match, const Request& request);

// The faults of one simulator, shared by its streams.
class FaultTable {
public:
    void add(const FaultMatch& match, const Fault& fault);
    void clear();
    // The first fault that matches the request and has replies left to spoil; one of its
    // replies is used up.
    std::optional<Fault> take(const Request& request);

private:
    std::mutex mutex_;
    std::vector<std::pair<FaultMatch, Fault>> faults_;
};

// The honest script with the fault applied in its stated order; `reply` is the terminal's
// answer, framed again when the fault changes its status.
StreamScript spoil(const Request& request, Reply reply, StreamScript honest, const Fault& fault);

// The planner of a simulator's streams: every reply a fault of the table matches is spoiled.
class FaultPlanner final : public StreamPlanner {
public:
    explicit FaultPlanner(FaultTable& faults) : faults_(faults) {}
    StreamScript plan(const Request& request, const Reply& reply, StreamScript honest) override;

private:
    FaultTable& faults_;
};

}  // namespace cynor::sim
