// One record a terminal handed over, as the gateway keeps it: a GCU event or a node transaction
// log entry with its decoded fields and the bytes the library wrote for it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cynor::gateway {

enum class RecordKind { Event, Log };

// "event" or "log": the last level of the record's topic and the store's kind column.
const char* kindName(RecordKind kind);

struct CollectedRecord {
    RecordKind kind = RecordKind::Event;
    // The terminal's time stamp, "YYYY-MM-DDThh:mm:ss" in the terminal's own time; empty when
    // the fields do not form a real date and time (a record of another model, say). Such a
    // record is kept all the same: the terminal has let go of it.
    std::optional<std::string> dateTime;
    // The record in the tool's JSON (docs/cli-json.md), "terminal" first; a record without a
    // real time has "time" null and "mismatch" saying why.
    nlohmann::ordered_json fields;
    std::vector<std::uint8_t> raw;  // the library's record (41-byte event, 60-byte log record)
};

// Where the stored-log walk of a node terminal stands: the log address it reads next, the
// bytes carried into that address from the one before, how many of that address's records are
// already stored, and the last of them as the library wrote it (to notice a log that was
// emptied and written anew).
struct LogPosition {
    int address = 0;
    std::vector<std::uint8_t> carry;
    int taken = 0;
    std::vector<std::uint8_t> last;
    friend bool operator==(const LogPosition&, const LogPosition&) = default;
};

// What one reply brought, committed in one transaction: the records (given their sequence
// numbers by the store) and, for a log walk, the position after them.
struct Batch {
    std::string terminal;
    long long receivedMs = 0;
    std::vector<CollectedRecord> records;
    std::optional<LogPosition> position;
};

// The JSON document of a stored record, what is published and what `export --format json`
// prints: the record's JSON with "sequence" after "terminal", then "kind", "receivedAt" (the
// gateway's UTC time) and "raw" (the library's record as hex).
std::string recordDocument(const std::string& terminal, long long sequence,
                           const CollectedRecord& record, long long receivedMs);

}  // namespace cynor::gateway
