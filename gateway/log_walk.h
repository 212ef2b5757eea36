// The walk over a node terminal's stored log. The terminal keeps its log (nothing is dequeued),
// entries stand at a fixed stride across log addresses, and an entry cut off at the end of one
// address is carried into the next. The walk keeps its position (address, carry, records of
// that address already stored) in the store with the records, so that a restarted gateway
// neither repeats nor skips an entry.
//
// One round re-reads the current address (new entries may have been appended behind the last
// one stored), then the following addresses while they bring records. It moves on to the next
// address only once that address yields a record: the carry of an address whose log ended
// inside it is end-marker filler (0xFF), which makes the next address yield none, so a carry
// taken before an entry was appended is never used.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "record.h"

namespace cynor::gateway {

// Reads the whole records at an address with the carry in (replaced by the carry out); none
// past the end of the log memory.
using LogReader = std::function<std::optional<std::vector<CollectedRecord>>(
    int address, std::vector<std::uint8_t>& carry)>;
// Stores the records with the position after them, in one transaction, before the next read.
using LogCommit =
    std::function<void(std::vector<CollectedRecord> records, const LogPosition& position)>;

struct WalkRound {
    LogPosition position;
    std::size_t stored = 0;  // records committed in this round
    // The terminal's log no longer holds what was stored there (emptied, written anew): the
    // walk starts from address 0 again in the next round.
    bool restarted = false;
};

// At most maxReads reads. Exceptions of read and commit pass through; what was committed
// before stays committed, with its position.
WalkRound walkLogRound(const LogPosition& from, const LogReader& read, const LogCommit& commit,
                       int maxReads);

}  // namespace cynor::gateway
