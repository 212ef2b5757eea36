// The transaction log of a simulated node-addressed terminal. Not locked: the terminal that
// owns it guards it.
//
// Entry: flag byte (high half-byte: the number of card bytes k; low half-byte: bit 0 the flag,
// bits 2-3 the code less one), the packed timestamp (4 bytes, least significant first), then
// the k card bytes. Stored entries stand at a fixed stride, 12 bytes in compressed mode (at most
// 7 card bytes) and 19 in uncompressed mode (at most 14), padded with 0xFF; the byte after the
// last entry is the end marker 0xFF and the rest of the 64 KiB log memory is 0xFF. One log
// address is a page of 256 bytes: address a covers log bytes 256 * a to 256 * a + 255, so
// entries are cut across pages; addresses past the log memory carry no bytes.
//
// Every recorded entry also waits for polling. A poll answers the entries not yet polled,
// oldest first, as many as one reply carries, each at most once: the data area is the entry
// count, the entries without gaps, and zero bytes up to 8 bytes when it is shorter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace cynor::sim {

class NodeLog {
public:
    enum class Mode { Compressed, Uncompressed };

    static constexpr std::size_t kEntryHeaderSize = 5;
    static constexpr std::size_t kCompressedStride = 12;
    static constexpr std::size_t kUncompressedStride = 19;
    static constexpr std::size_t kMemorySize = 0x10000;
    static constexpr std::size_t kPageSize = 256;
    static constexpr std::uint8_t kEndMarker = 0xFF;
    // A polling reply stays within 256 bytes: 13 framing bytes and at most 243 data bytes.
    static constexpr std::size_t kMaxPollData = 243;
    static constexpr std::size_t kMinPollData = 8;

    static std::size_t stride(Mode mode) {
        return mode == Mode::Compressed ? kCompressedStride : kUncompressedStride;
    }

    // Changing the mode empties the log, whose entries would not fit the other stride.
    void setMode(Mode mode);
    Mode mode() const { return mode_; }

    // Stores the entry and queues it for polling; false when the card does not fit the stride
    // or the log memory is full.
    bool record(std::uint8_t flags, std::uint32_t timestamp, const std::vector<std::uint8_t>& card);
    // Empties the stored log and the polling queue.
    void clear();

    std::vector<std::uint8_t> page(std::uint16_t address) const;
    // The data area of one polling reply; the entries it carries leave the queue.
    std::vector<std::uint8_t> poll();

    const std::vector<std::vector<std::uint8_t>>& entries() const { return entries_; }
    std::size_t pendingPolls() const { return pending_.size(); }
    // Leaves only the newest count entries waiting for polling, as if the older ones had been
    // polled (a restored log whose older entries a host had collected).
    void keepPending(std::size_t count) {
        while (pending_.size() > count) pending_.pop_front();
    }

private:
    Mode mode_ = Mode::Compressed;
    std::vector<std::vector<std::uint8_t>> entries_;
    std::deque<std::vector<std::uint8_t>> pending_;
};

}  // namespace cynor::sim
