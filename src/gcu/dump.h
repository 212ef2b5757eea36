// Bulk dumps: a terminal streams one of its stores block by block through dump exchanges, and
// the file bytes of every accepted block go, in order and with nothing around them, into a
// binary file on the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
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

// The results with which a terminal answers a block request by status (1 to 4): they end
// the dump as its last block would. Every other failure is the channel's and is reported.
bool isTerminalStatusResult(int result);

// Runs the dump of one store into the file at path. 0, the start request's failure (no file
// is created then), a channel failure that cut the dump short (the file keeps the blocks
// written so far), or 1023 when the file cannot be created or written.
int dumpStore(const Call& call, DumpStore store, const char* path);

}  // namespace cynor::gcu
