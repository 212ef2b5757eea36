#include "hostile_polling.h"

#include "frame/frame_layout.h"

namespace cynor::sim {
namespace {

using frame::kLongReplyOverhead;
using frame::kShortReplyOverhead;

// The event polling of the library receives at most this many bytes.
constexpr std::size_t kEventPollingCapacity = 1023;
// Node polling replies are received with a capacity of 256.
constexpr std::size_t kNodePollingCapacity = 256;
constexpr std::size_t kLargestAnnouncedCount = 255;

constexpr std::size_t kOversizedEventSize = 48;
constexpr std::size_t kOversizedEventCount = 4;
constexpr std::size_t kFieldBytesOfEvent = 9;  // fixed fields of either event layout
constexpr std::size_t kNoNulEventSize = 24;
constexpr std::size_t kNoNulEventCount = 2;

// Node log entries in polling replies: flag byte (card bytes in its high half-byte), packed
// timestamp, card bytes.
constexpr std::size_t kEntryHeaderSize = 5;
constexpr std::uint8_t kEntryNoCard = 0x01;
constexpr std::uint8_t kEntryThreeCardBytes = 0x31;
constexpr std::uint8_t kEntryFifteenCardBytes = 0xFD;
constexpr std::uint8_t kEntryTenCardBytes = 0xA1;
constexpr std::uint32_t kMarch15 = 0x60DEDB49;
constexpr std::uint32_t kEveryTimestampBit = 0xFFFFFFFF;

std::uint8_t lowByte(std::size_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(lowByte(value >> shift));
}

void appendEntry(std::vector<std::uint8_t>& out, std::uint8_t flag, std::uint32_t timestamp,
                 std::uint8_t firstCardByte) {
    out.push_back(flag);
    appendLe32(out, timestamp);
    const std::size_t cardBytes = flag >> 4;
    for (std::size_t i = 0; i < cardBytes; ++i) {
        // Digits 1 to 9 in both half-bytes: never a 0xF half-byte, never a zero byte.
        out.push_back(static_cast<std::uint8_t>(0x11 * (1 + (firstCardByte + i) % 9)));
    }
}

// A node polling reply's data area: the entry count, then the entries.
std::vector<std::uint8_t> nodePollingData(Hostility hostility, std::uint32_t seed) {
    std::vector<std::uint8_t> data;
    switch (hostility) {
        case Hostility::EntryCountsLie:
            data.push_back(lowByte(kLargestAnnouncedCount));
            if (seed % 2 == 0) {
                // As many entries as the polling capacity holds, far fewer than announced.
                const std::size_t room = kNodePollingCapacity - kShortReplyOverhead - 1;
                for (std::size_t i = 0; i + kEntryHeaderSize <= room; i += kEntryHeaderSize) {
                    appendEntry(data, kEntryNoCard, kMarch15, 0);
                }
            } else {
                appendEntry(data, kEntryThreeCardBytes, kMarch15, 0);
            }
            break;
        case Hostility::OversizedEvents:
            data.push_back(3);
            for (std::uint8_t i = 0; i < 3; ++i) {
                appendEntry(data, kEntryFifteenCardBytes, kEveryTimestampBit, i);
            }
            break;
        default:  // texts without NUL
            data.push_back(2);
            appendEntry(data, kEntryTenCardBytes, kMarch15, 0);
            appendEntry(data, kEntryTenCardBytes, kMarch15, 4);
            break;
    }
    return data;
}

// An event with no zero byte in it: its fixed fields at their largest (or a valid date), then
// letters to its end, in either model's layout.
std::vector<std::uint8_t> eventWithoutNul(std::size_t size, bool largestFields) {
    std::vector<std::uint8_t> event;
    for (std::size_t i = 0; i < kFieldBytesOfEvent && event.size() < size; ++i) {
        event.push_back(largestFields ? 0xFF : lowByte(0x11 * (1 + i % 9)));
    }
    std::uint8_t letter = 'A';
    while (event.size() < size) {
        event.push_back(letter);
        letter = letter == 'Z' ? 'A' : static_cast<std::uint8_t>(letter + 1);
    }
    return event;
}

// A GCU polling reply's data: the event count, then the events.
std::vector<std::uint8_t> gcuPollingData(Hostility hostility, std::uint32_t seed) {
    std::vector<std::uint8_t> data;
    switch (hostility) {
        case Hostility::EntryCountsLie: {
            data.push_back(lowByte(kLargestAnnouncedCount));
            // Either a reply that fills the polling capacity exactly, so that 255 events of
            // three bytes each lie in it, or two events, too few bytes for one each.
            const std::size_t events =
                seed % 2 == 0 ? kEventPollingCapacity - kLongReplyOverhead - 1 : 20;
            const auto body = eventWithoutNul(events, false);
            data.insert(data.end(), body.begin(), body.end());
            break;
        }
        case Hostility::OversizedEvents:
            data.push_back(kOversizedEventCount);
            for (std::size_t i = 0; i < kOversizedEventCount; ++i) {
                const auto event = eventWithoutNul(kOversizedEventSize, true);
                data.insert(data.end(), event.begin(), event.end());
            }
            break;
        default:  // texts without NUL
            data.push_back(kNoNulEventCount);
            for (std::size_t i = 0; i < kNoNulEventCount; ++i) {
                const auto event = eventWithoutNul(kNoNulEventSize, false);
                data.insert(data.end(), event.begin(), event.end());
            }
            break;
    }
    return data;
}

}  // namespace

std::vector<std::uint8_t> craftedPollingData(Hostility hostility, Family family,
                                             std::uint32_t seed) {
    return family == Family::Node ? nodePollingData(hostility, seed)
                                  : gcuPollingData(hostility, seed);
}

}  // namespace cynor::sim
