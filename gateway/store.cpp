#include "store.h"

namespace cynor::gateway {
namespace {

constexpr int kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS terminals (
    name TEXT PRIMARY KEY,
    last_sequence INTEGER NOT NULL DEFAULT 0,
    log_address INTEGER,
    log_carry BLOB,
    log_taken INTEGER,
    log_last BLOB
);
CREATE TABLE IF NOT EXISTS records (
    id INTEGER PRIMARY KEY,
    terminal TEXT NOT NULL,
    sequence INTEGER NOT NULL,
    kind TEXT NOT NULL,
    date_time TEXT,
    received_ms INTEGER NOT NULL,
    document TEXT NOT NULL,
    raw BLOB NOT NULL,
    published_ms INTEGER,
    UNIQUE (terminal, sequence)
);
CREATE INDEX IF NOT EXISTS records_unpublished ON records (id) WHERE published_ms IS NULL;
CREATE INDEX IF NOT EXISTS records_received ON records (received_ms);
)sql";

RecordKind kindFromText(const std::string& text) {
    return text == "log" ? RecordKind::Log : RecordKind::Event;
}

StoredRecord readRow(const Statement& row) {
    StoredRecord out;
    out.id = row.integer(0);
    out.terminal = row.text(1);
    out.sequence = row.integer(2);
    out.kind = kindFromText(row.text(3));
    out.dateTime = row.text(4);
    out.receivedMs = row.integer(5);
    out.document = row.text(6);
    out.raw = row.blob(7);
    out.published = !row.isNull(8);
    return out;
}

constexpr const char* kRecordColumns =
    "id, terminal, sequence, kind, date_time, received_ms, document, raw, published_ms";

}  // namespace

Store::Store(const std::string& path, bool fullSync) : db_(path) {
    db_.run("PRAGMA journal_mode = WAL");
    db_.run(fullSync ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    db_.run("PRAGMA foreign_keys = ON");
    createSchema();
}

void Store::createSchema() {
    Statement version(db_, "PRAGMA user_version");
    const long long found = version.step() ? version.integer(0) : 0;
    version.reset();
    if (found > kSchemaVersion) {
        throw StoreError("store: written by a newer gateway (schema " + std::to_string(found) +
                         ")");
    }
    Transaction transaction(db_);
    db_.run(kSchema);
    db_.run("PRAGMA user_version = 1");
    transaction.commit();
}

void Store::commit(const std::vector<Batch>& batches, const std::vector<long long>& published,
                   long long publishedMs) {
    Transaction transaction(db_);
    if (!published.empty()) {
        Statement mark(db_, "UPDATE records SET published_ms = ?2 WHERE id = ?1");
        for (const long long id : published) mark.bind(1, id).bind(2, publishedMs).run();
    }
    Statement ensure(db_, "INSERT OR IGNORE INTO terminals (name) VALUES (?1)");
    Statement advance(db_,
                      "UPDATE terminals SET last_sequence = last_sequence + ?2 WHERE name = ?1 "
                      "RETURNING last_sequence");
    Statement insert(db_,
                     "INSERT INTO records (terminal, sequence, kind, date_time, received_ms, "
                     "document, raw) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    Statement position(db_,
                       "UPDATE terminals SET log_address = ?2, log_carry = ?3, log_taken = ?4, "
                       "log_last = ?5 WHERE name = ?1");
    for (const Batch& batch : batches) {
        ensure.bind(1, batch.terminal).run();
        advance.bind(1, batch.terminal).bind(2, static_cast<long long>(batch.records.size()));
        if (!advance.step()) db_.fail("sequence of " + batch.terminal);
        long long sequence = advance.integer(0) - static_cast<long long>(batch.records.size());
        advance.reset();
        for (const CollectedRecord& record : batch.records) {
            ++sequence;
            insert.bind(1, batch.terminal)
                .bind(2, sequence)
                .bind(3, std::string(kindName(record.kind)));
            if (record.dateTime) {
                insert.bind(4, *record.dateTime);
            } else {
                insert.bindNull(4);
            }
            insert.bind(5, batch.receivedMs)
                .bind(6, recordDocument(batch.terminal, sequence, record, batch.receivedMs))
                .bind(7, record.raw)
                .run();
        }
        if (batch.position) {
            position.bind(1, batch.terminal)
                .bind(2, static_cast<long long>(batch.position->address))
                .bind(3, batch.position->carry)
                .bind(4, static_cast<long long>(batch.position->taken))
                .bind(5, batch.position->last)
                .run();
        }
    }
    transaction.commit();
}

std::optional<LogPosition> Store::logPosition(const std::string& terminal) {
    Statement query(db_,
                    "SELECT log_address, log_carry, log_taken, log_last FROM terminals "
                    "WHERE name = ?1 AND log_address IS NOT NULL");
    query.bind(1, terminal);
    if (!query.step()) return std::nullopt;
    return LogPosition{static_cast<int>(query.integer(0)), query.blob(1),
                       static_cast<int>(query.integer(2)), query.blob(3)};
}

long long Store::lastSequence(const std::string& terminal) {
    Statement query(db_, "SELECT last_sequence FROM terminals WHERE name = ?1");
    query.bind(1, terminal);
    return query.step() ? query.integer(0) : 0;
}

std::vector<StoredRecord> Store::unpublished(long long afterId, int limit) {
    const std::string sql = std::string("SELECT ") + kRecordColumns +
                            " FROM records WHERE published_ms IS NULL AND id > ?1 ORDER BY id "
                            "LIMIT ?2";
    Statement query(db_, sql.c_str());
    query.bind(1, afterId).bind(2, static_cast<long long>(limit));
    std::vector<StoredRecord> out;
    while (query.step()) out.push_back(readRow(query));
    return out;
}

void Store::markPublished(const std::vector<long long>& ids, long long atMs) {
    if (ids.empty()) return;
    Transaction transaction(db_);
    Statement mark(db_, "UPDATE records SET published_ms = ?2 WHERE id = ?1");
    for (const long long id : ids) mark.bind(1, id).bind(2, atMs).run();
    transaction.commit();
}

long long Store::backlog() {
    Statement query(db_, "SELECT count(*) FROM records WHERE published_ms IS NULL");
    return query.step() ? query.integer(0) : 0;
}

void Store::forEach(const ExportFilter& filter,
                    const std::function<void(const StoredRecord&)>& visit) {
    const std::string sql = std::string("SELECT ") + kRecordColumns +
                            " FROM records WHERE received_ms >= ?1 AND (?2 = '' OR terminal = ?2) "
                            "ORDER BY id";
    Statement query(db_, sql.c_str());
    query.bind(1, filter.sinceMs).bind(2, filter.terminal);
    while (query.step()) visit(readRow(query));
}

}  // namespace cynor::gateway
