// Transaction-log entries as a node-addressed terminal sends them, and their 60-byte text
// records.
//
// Entry: flag byte, packed timestamp (4 bytes, least significant first), k card bytes, k being
// the flag byte's high half-byte. Flag byte bit 0 becomes the record's Flag, bits 2-3 plus one
// its Code. Polled entries follow each other without gaps; stored entries stand at a fixed
// stride (12 bytes compressed, 19 uncompressed) and a flag byte of 0xFF ends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.h"
#include "cynor.h"

namespace cynor::node {

enum class CardMode { Compressed, Uncompressed };

// The host's compress argument: 1 selects compressed card numbers, any other value raw bytes.
inline CardMode cardModeOf(int compress) {
    return compress == 1 ? CardMode::Compressed : CardMode::Uncompressed;
}

inline constexpr std::size_t kEntryHeaderSize = 5;
inline constexpr std::size_t kEntryTimestampOffset = 1;
inline constexpr std::size_t kCompressedStride = 12;
inline constexpr std::size_t kUncompressedStride = 19;
inline constexpr std::uint8_t kLogEndMarker = 0xFF;
// Compressed mode converts at most this many card bytes (20 digits).
inline constexpr std::size_t kMaxCompressedCardBytes = 10;

inline std::size_t entryStride(CardMode mode) {
    return mode == CardMode::Compressed ? kCompressedStride : kUncompressedStride;
}

// The number of card bytes an entry declares, and its length in a polling reply.
inline std::size_t declaredCardBytes(std::uint8_t flag) { return flag >> 4; }
inline std::size_t polledEntryLength(std::uint8_t flag) {
    return kEntryHeaderSize + declaredCardBytes(flag);
}

// The record of the entry that begins entry: its card of the card bytes the entry declares and
// the span holds (a card cut short by the span's end has fewer digits or bytes), its time stamp
// read as 0 where the span does not hold it.
CYNORTextLogRecord makeTextRecord(ConstBytes entry, CardMode mode, std::uint8_t node);

// Decodes the entries of a polling reply's data area after its count byte: at most announced
// of them, at most records.size(), and only entries that lie wholly within entries. Returns the
// number of records written.
std::size_t decodePolledEntries(ConstBytes entries, std::size_t announced, CardMode mode,
                                std::uint8_t node, std::span<CYNORTextLogRecord> records);

// What a pass over stored log bytes found.
struct StoredWalk {
    std::size_t records = 0;      // records written, up to the first end marker
    std::size_t carryOffset = 0;  // the bytes after the last whole entry begin here
    std::size_t carryLength = 0;  // and are this many
};

// Decodes the whole entries of the first total bytes of work, entry j at j times the stride,
// stopping at an end marker or when records is full. A card is read from the entry's offset 5
// whatever the stride, within the first total bytes.
StoredWalk decodeStoredEntries(ConstBytes work, std::size_t total, CardMode mode, std::uint8_t node,
                               std::span<CYNORTextLogRecord> records);

}  // namespace cynor::node
