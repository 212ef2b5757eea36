/*
 * Stores each transaction twice: in the log that page() shows as memory, and in a queue that
 * poll() empties. Polling leaves the log as it is, while clear() and a change of mode empty both.
 * The mode fixes the slot size, and so decides which cards fit and how many entries the memory
 * holds.
 */
#include "node_log.h"

#include <algorithm>

namespace cynor::sim {
namespace {

constexpr std::uint8_t kFlagsMask = 0x0F;
constexpr unsigned kCardCountShift = 4;
constexpr std::uint8_t kPadding = 0xFF;

// Builds the entry without padding: card length in the high half-byte and flags in the low one,
// then the timestamp with its lowest byte first, then the card. Four card bytes with flags 1 start
// with 0x41.
std::vector<std::uint8_t> makeEntry(std::uint8_t flags, std::uint32_t timestamp,
                                    const std::vector<std::uint8_t>& card) {
    std::vector<std::uint8_t> entry;
    entry.push_back(
        static_cast<std::uint8_t>(card.size() << kCardCountShift | (flags & kFlagsMask)));
    for (int shift = 0; shift < 32; shift += 8) {
        entry.push_back(static_cast<std::uint8_t>((timestamp >> shift) & 0xFF));
    }
    entry.insert(entry.end(), card.begin(), card.end());
    return entry;
}

}  // namespace

void NodeLog::setMode(Mode mode) {
    mode_ = mode;
    // Stored entries were accepted for the old slot size, so they do not outlive the change.
    clear();
}

bool NodeLog::record(std::uint8_t flags, std::uint32_t timestamp,
                     const std::vector<std::uint8_t>& card) {
    const std::size_t size = stride(mode_);
    if (kEntryHeaderSize + card.size() > size) return false;
    // One byte stays free for the end marker.
    if ((entries_.size() + 1) * size + 1 > kMemorySize) return false;
    std::vector<std::uint8_t> entry = makeEntry(flags, timestamp, card);
    // Copied here and moved on the next line; the order matters because the move empties entry.
    pending_.push_back(entry);
    entries_.push_back(std::move(entry));
    return true;
}

void NodeLog::clear() {
    entries_.clear();
    pending_.clear();
}

std::vector<std::uint8_t> NodeLog::page(std::uint16_t address) const {
    const std::size_t start = std::size_t{address} * kPageSize;
    if (start >= kMemorySize) return {};
    // The last page may be shorter. Bytes no entry covers keep the end marker.
    std::vector<std::uint8_t> bytes(std::min(kPageSize, kMemorySize - start), kEndMarker);
    const std::size_t size = stride(mode_);
    // Only the entries that overlap this page matter.
    for (std::size_t j = start / size; j < entries_.size() && j * size < start + bytes.size();
         ++j) {
        std::vector<std::uint8_t> slot = entries_[j];
        slot.resize(size, kPadding);
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t at = j * size + i;
            // An entry may straddle two pages; each shows only its own part.
            if (at >= start && at < start + bytes.size()) bytes[at - start] = slot[i];
        }
    }
    return bytes;
}

std::vector<std::uint8_t> NodeLog::poll() {
    // Byte 0 counts the entries that follow.
    std::vector<std::uint8_t> data{0};
    // Takes whole entries, oldest first, until the one-byte count reaches 255 or the next would
    // exceed the size limit; the rest wait for the next poll.
    while (!pending_.empty() && data[0] < 0xFF &&
           data.size() + pending_.front().size() <= kMaxPollData) {
        data.insert(data.end(), pending_.front().begin(), pending_.front().end());
        ++data[0];
        pending_.pop_front();
    }
    if (data.size() < kMinPollData) data.resize(kMinPollData, 0x00);
    return data;
}

}  // namespace cynor::sim
