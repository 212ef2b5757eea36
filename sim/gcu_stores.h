// The three stores of a simulated GCU-addressed terminal that a dump (frame type 0x14)
// streams to a host: the legal-card list (store 1), the file (store 2) and the event log
// (store 3), each a string of bytes.
//
// Dump requests and their replies (any other dump payload is not a dump request):
//   start, 0x01 and the store byte: status 0, the request's payload as data. The store's
//     bytes as they are now become the dump under way (replacing any dump under way); a store
//     byte other than 1 to 3 is answered with status 1 and detail 0x0003, and ends any dump.
//   next block, 0x02: the next block of the dump under way. A block's data are 3 header bytes
//     (the block number from 1, 16 bits low byte first, then the store byte) and up to the
//     block size of file bytes. A block of 239 file bytes or fewer travels in a short reply
//     (below 256 bytes, byte 9 = file bytes + 3), a larger one in a long reply. Once every byte
//     has gone, the end block follows: a short reply with the 3 header bytes alone (byte 9 =
//     3), and so does every later next-block request; with no dump started it carries block
//     number 0 and store byte 0.
// A host takes a short block with fewer than 6 file bytes for the end, so no other block is
// that small: a block that would leave 1 to 5 bytes for the last one is cut 6 bytes before the
// end instead (or, where that would make it smaller than 6, carries the rest with it). A store
// of 1 to 5 bytes cannot be dumped whole: its one block reads as the end.
//
// The block size is settable from 6 to 2030 file bytes (a reply of 2048 bytes, two of the
// host's dump reads); the default, 512, gives replies of 530 bytes, which a serial channel's
// two reads of 280 bytes still carry.
//
// Event-log records have the layout the host's text conversion reads: the packed timestamp
// (32 bits, low byte first), two value bytes and a name field of the parameter block's
// byte-2 length, zero-padded (a name longer than the field is cut).
//
// The demonstration contents (fillDemoStores, cynor-sim --gcu-dump-demo), with blocks of 300
// file bytes:
//   legal-card list: 40 entries of 8 bytes, entry k (0 to 39) the card number 100001 + k
//     (32 bits, low byte first), the door group k mod 4 and three zero bytes: 320 bytes;
//   file: 1000 bytes, byte i = i mod 251;
//   event log: five records (name field of the given width, 8 by default):
//     2024-03-15 08:30:00, 1, 0, "ALICE"
//     2024-03-15 12:05:09, 2, 1, "BOB"
//     2024-12-31 23:59:59, 7, 123, "CAROLINE"
//     2025-01-01 00:00:00, 255, 99, no name
//     2025-06-30 17:45:30, 12, 34, "EVE", with 0x39 0x30 in the field's last two bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frames.h"
#include "packed_time.h"

namespace cynor::sim {

enum class GcuStore : std::uint8_t {
    LegalCards = 0x01,
    File = 0x02,
    EventLog = 0x03,
};

// One event-log record before packing.
struct GcuEventRecord {
    std::uint32_t timestamp = 0;  // packed as by packTimestamp
    std::uint8_t firstValue = 0;
    std::uint8_t secondValue = 0;
    std::string name;
};

// A record as the event log holds it, with a name field of nameWidth bytes.
std::vector<std::uint8_t> packEventRecord(const GcuEventRecord& record, std::size_t nameWidth);

class GcuStores;

// Replaces the three stores with the demonstration contents and sets 300-byte blocks.
void fillDemoStores(GcuStores& stores, std::size_t nameWidth);

class GcuStores {
public:
    static constexpr std::size_t kBlockHeaderSize = 3;
    static constexpr std::size_t kSmallestBlock = 6;
    static constexpr std::size_t kLargestBlock = 2030;
    static constexpr std::size_t kDefaultBlockSize = 512;
    static constexpr std::uint16_t kDetailNoSuchStore = 0x0003;

    // The replies to dump requests; nothing for a payload that is not one.
    std::optional<Reply> answerDump(const std::vector<std::uint8_t>& payload);

    std::vector<std::uint8_t> contents(GcuStore store) const;
    void setContents(GcuStore store, std::vector<std::uint8_t> bytes);
    void appendEvent(const GcuEventRecord& record, std::size_t nameWidth);
    // File bytes per block, kept within 6 to 2030.
    void setBlockSize(std::size_t size);
    std::size_t blockSize() const { return blockSize_; }

private:
    struct DumpUnderWay {
        GcuStore store = GcuStore::File;
        std::vector<std::uint8_t> bytes;
        std::size_t sent = 0;
        std::uint16_t blockNumber = 0;
    };

    Reply startDump(const std::vector<std::uint8_t>& payload);
    Reply nextBlock();
    std::size_t nextBlockLength() const;
    std::vector<std::uint8_t>& bytesOf(GcuStore store);
    const std::vector<std::uint8_t>& bytesOf(GcuStore store) const;

    std::array<std::vector<std::uint8_t>, 3> stores_;
    std::size_t blockSize_ = kDefaultBlockSize;
    std::optional<DumpUnderWay> dump_;
};

}  // namespace cynor::sim
