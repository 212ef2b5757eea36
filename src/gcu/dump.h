// Bulk dumps: a terminal streams one of its stores block by block through dump exchanges, and
// the file bytes of every accepted block go, in order and with nothing around them, into a
// binary file on the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "cynor.h"
#include "frame/gcu_engine.h"
#include "gcu/set_exchange.h"

namespace cynor::gcu {

// The store a dump asks for: the second byte of the start request.
enum class DumpStore : std::uint8_t {
    LegalCards = 0x01,
    File = 0x02,
    EventLog = 0x03,
};

// Dump requests, sent without a command byte: start (0x01, store) and next block (0x02).
inline constexpr std::uint8_t kDumpStartRequest = 0x01;
inline constexpr std::uint8_t kDumpNextBlockRequest = 0x02;

// A block reply's data begin with 3 bytes of the terminal's own, then the file bytes.
// Short form (below 256 bytes): byte 9 counts the data, file bytes from byte 13 up to the
// reply's CRC at most; a count below 9 (fewer than 6 file bytes) ends the dump. Long form: file
// bytes from byte 15, all but the 18 bytes of frame and block header.
inline constexpr std::size_t kBlockHeaderSize = 3;
inline constexpr std::size_t kShortBlockFileOffset = kReplyDataOffset + kBlockHeaderSize;
inline constexpr std::size_t kLongBlockFileOffset = kLongReplyDataOffset + kBlockHeaderSize;
inline constexpr std::size_t kLongBlockOverhead = kLongReplyFrameBytes + kBlockHeaderSize;
inline constexpr std::uint8_t kSmallestFileBlockCount = 9;

// Each dump exchange reads into a zeroed buffer of 2049 bytes: two reads of up to 1024 bytes
// and the NUL a channel read appends.
using DumpReplyBuffer = std::array<std::uint8_t, frame::kGcuDumpReplyBuffer>;

// What one block reply gives: the file bytes to write, or the end of the dump.
struct DumpBlock {
    bool endsDump = false;
    ConstBytes fileBytes;
};

// Reads a block reply of replyLength bytes held in its zeroed buffer.
DumpBlock dumpBlockOf(const DumpReplyBuffer& reply, std::size_t replyLength);

// A receiver's answer to the start of a dump or to one of its blocks.
struct BlockAnswer {
    int result = CYNOR_OK;  // not 0: ends the dump with this result, its cause noted
    bool stop = false;      // with result 0: ends the dump with 0 here, no further block asked for
};

// Where the blocks of a dump go: told once the terminal has accepted the start request, then
// handed the file bytes of each block in order.
class BlockReceiver {
public:
    virtual ~BlockReceiver() = default;
    // What the dump goes to, for the causes of a dump cut short: "the dump into \"a.bin\"".
    virtual std::string destination() const = 0;
    virtual BlockAnswer started() = 0;
    // The file bytes of one block, at least one byte.
    virtual BlockAnswer take(ConstBytes fileBytes) = 0;
};

// What a block request that the terminal answers with a failing status (1 to 4) does: end the
// dump with 0 as its last block would, or end it with that status's result.
enum class StatusAtBlock { EndsDump, FailsDump };

// Runs the dump of one store: the start request, then block requests until the terminal sends
// its end block, a block request fails, or the receiver stops or fails. The result: 0; the
// start request's failure (the receiver is not told of a start then); the result of a failing
// block request (the blocks before it were handed over, a spoiled block is not); or the
// receiver's failure. errorDetail is written for status 1 of a reply that is one clean frame.
int runDump(const Call& call, DumpStore store, BlockReceiver& receiver, StatusAtBlock atStatus);

}  // namespace cynor::gcu
