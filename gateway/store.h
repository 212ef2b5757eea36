// The local store: one SQLite file in WAL mode holding every record the terminals handed over,
// each with its terminal, per-terminal sequence number, decoded fields (the JSON document) and
// raw bytes, whether the broker has acknowledged it, and where each node terminal's log walk
// stands. Each thread that uses the store opens its own Store on the same file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "record.h"
#include "sqlite_handle.h"

namespace cynor::gateway {

// A stored record as the publisher and the export read it.
struct StoredRecord {
    long long id = 0;  // the store's order: per terminal, the order the terminal handed them over
    std::string terminal;
    long long sequence = 0;
    RecordKind kind = RecordKind::Event;
    std::string dateTime;  // the terminal's time stamp, empty when it was not a real time
    long long receivedMs = 0;
    std::string document;  // the JSON document
    std::vector<std::uint8_t> raw;
    bool published = false;
};

struct ExportFilter {
    long long sinceMs = 0;  // received at or after
    std::string terminal;   // empty: every terminal
};

class Store {
public:
    // Opens or creates the store; `fullSync` makes every commit reach the disk (surviving a
    // power loss), otherwise commits survive the gateway's death but not the machine's.
    Store(const std::string& path, bool fullSync);

    // Commits every batch in one transaction: each record gets its terminal's next sequence
    // number, and a batch's log position replaces the terminal's; the records of `published`
    // are marked acknowledged at publishedMs in the same transaction. Throws StoreError, in
    // which case nothing of them is stored.
    void commit(const std::vector<Batch>& batches, const std::vector<long long>& published = {},
                long long publishedMs = 0);
    std::optional<LogPosition> logPosition(const std::string& terminal);
    long long lastSequence(const std::string& terminal);

    // Records the broker has not acknowledged, in store order, after the id given.
    std::vector<StoredRecord> unpublished(long long afterId, int limit);
    void markPublished(const std::vector<long long>& ids, long long atMs);
    long long backlog();

    void forEach(const ExportFilter& filter, const std::function<void(const StoredRecord&)>& visit);

private:
    void createSchema();

    Database db_;
};

}  // namespace cynor::gateway
