/*
 * Turns binary log entries into fixed-size text records. Two walks split a buffer into entries:
 * the polled one takes each length from the entry's first byte, the stored one steps by a fixed
 * stride and reports the bytes left over. Both hand their entries to makeTextRecord, which decodes
 * flag, timestamp and card. The record must start zeroed, because the card writers add no NUL of
 * their own.
 */
#include "node/log_record.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "frame/timestamp.h"

namespace cynor::node {
namespace {

constexpr std::uint8_t kFlagBit = 0x01;
constexpr unsigned kCodeShift = 2;
constexpr std::uint8_t kCodeMask = 0x03;
constexpr std::uint8_t kLowHalfFiller = 0x0F;
// The flag byte's high half-byte declares at most 15 card bytes.
constexpr std::size_t kMaxDeclaredCardBytes = 15;
constexpr char kHexDigits[] = "0123456789ABCDEF";

void writeDateTime(CYNORTextLogRecord& record, std::uint32_t timestamp) {
    frame::TimestampGroup group{};
    frame::decodePackedTimestamp(timestamp, group);
    // %02X shows the two half-bytes of a group byte as they are, so 0x26 prints as 26.
    std::snprintf(record.DateTime, sizeof record.DateTime, "20%02X/%02X/%02X %02X:%02X:%02X",
                  unsigned{group[frame::kGroupYear]}, unsigned{group[frame::kGroupMonth]},
                  unsigned{group[frame::kGroupDay]}, unsigned{group[frame::kGroupHour]},
                  unsigned{group[frame::kGroupMinute]}, unsigned{group[frame::kGroupSecond]});
}

// Half-byte i goes to position i as one digit; a low half-byte of 0xF is left out, so the text
// ends at the zero byte already there.
void writeCompressedCard(CYNORTextLogRecord& record, ConstBytes card) {
    const std::size_t bytes = std::min(card.size(), kMaxCompressedCardBytes);
    // Bytes 0x12 0x3F give "123", the last low half being skipped. A high half of 0xF is still
    // written as F.
    for (std::size_t i = 0; i < 2 * bytes && i < sizeof record.Card; ++i) {
        const std::uint8_t byte = card[i / 2];
        const bool high = i % 2 == 0;
        const std::uint8_t half = high ? byte >> 4 : byte & 0x0F;
        if (!high && half == kLowHalfFiller) {
            continue;
        }
        record.Card[i] = kHexDigits[half];
    }
}

void writeRawCard(CYNORTextLogRecord& record, ConstBytes card) {
    const std::size_t n = std::min(card.size(), sizeof record.Card);
    // An empty span may hold a null pointer, which memcpy must not be given even for 0 bytes.
    if (n > 0) {
        std::memcpy(record.Card, card.data(), n);
    }
}

}  // namespace

CYNORTextLogRecord makeTextRecord(ConstBytes entry, CardMode mode, std::uint8_t node) {
    const ByteReader reader(entry);
    const std::uint8_t flag = reader.u8(0);
    CYNORTextLogRecord record{};
    // Bits 2 and 3 hold the code, moved to the range 1 to 4: flag byte 0x0D gives Code 3 + 1 = 4
    // and Flag 1.
    record.Code = ((flag >> kCodeShift) & kCodeMask) + 1;
    record.Flag = flag & kFlagBit;
    writeDateTime(record, reader.le32(kEntryTimestampOffset));

    // Only the card bytes the entry carries: those it declares beyond the span are not there.
    std::array<std::uint8_t, kMaxDeclaredCardBytes> card{};
    // first() needs declaredCardBytes to stay within the 15-byte array; k counts the bytes really
    // copied and may be smaller.
    const std::size_t k = copyBounded(std::span(card).first(declaredCardBytes(flag)),
                                      reader.slice(kEntryHeaderSize, declaredCardBytes(flag)));
    if (mode == CardMode::Compressed) {
        writeCompressedCard(record, std::span(card).first(k));
    } else {
        writeRawCard(record, std::span(card).first(k));
    }
    std::snprintf(record.Node, sizeof record.Node, "%04X", unsigned{node});
    return record;
}

std::size_t decodePolledEntries(ConstBytes entries, std::size_t announced, CardMode mode,
                                std::uint8_t node, std::span<CYNORTextLogRecord> records) {
    std::size_t written = 0;
    std::size_t offset = 0;
    while (written < announced && written < records.size() && offset < entries.size()) {
        const std::size_t length = polledEntryLength(entries[offset]);
        // The loop condition keeps offset below the size, so the subtraction cannot wrap; an entry
        // cut short ends the walk unconverted.
        if (length > entries.size() - offset) {
            break;
        }
        records[written++] = makeTextRecord(entries.subspan(offset, length), mode, node);
        offset += length;
    }
    return written;
}

StoredWalk decodeStoredEntries(ConstBytes work, std::size_t total, CardMode mode, std::uint8_t node,
                               std::span<CYNORTextLogRecord> records) {
    const std::size_t stride = entryStride(mode);
    total = std::min(total, work.size());
    const std::size_t whole = total / stride;
    StoredWalk walk;
    // With a stride of 12, 30 bytes make 2 whole entries and a carry of 6 bytes at offset 24. The
    // carry is settled before the loop, so an end marker or a full records span does not change
    // it.
    walk.carryOffset = whole * stride;
    walk.carryLength = total - walk.carryOffset;
    for (std::size_t j = 0; j < whole && walk.records < records.size(); ++j) {
        // A card may reach into the next entry, never beyond the bytes that arrived.
        const ConstBytes entry = work.first(total).subspan(j * stride);
        if (entry[0] == kLogEndMarker) {
            break;
        }
        records[walk.records++] = makeTextRecord(entry, mode, node);
    }
    return walk;
}

}  // namespace cynor::node
