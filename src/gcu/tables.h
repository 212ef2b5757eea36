// Table transfer: reading a whole table and writing a block at a table's start, in the plain
// bank or the Ex bank 256 bytes higher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/arguments.h"
#include "common/bytes.h"
#include "gcu/set_exchange.h"

namespace cynor::gcu {

enum class TableBank { Plain, Ex };

// Where a table stands: offset and, for reads, the length asked for.
struct TableSection {
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
};

// Table types 1 to 3; any other type names offset 0 and length 0.
TableSection tableSection(TableBank bank, int tableType);

// Table request: offset and length (16 bits each, low byte first), then for writes the data.
inline constexpr std::size_t kTableRequestHeader = 4;
std::vector<std::uint8_t> tableReadRequest(const TableSection& section);
// The length field counts the data bytes that follow.
std::vector<std::uint8_t> tableWriteRequest(std::uint16_t offset, ConstBytes data);

// The table data of a read reply: short form, byte 9's count from byte 10, cut where the CRC
// begins; long form (256 bytes and more), replyLength - 15 bytes from byte 12, up to the CRC.
// Cut at the buffer.
ConstBytes tableReplyData(ConstBytes reply, int replyLength);

// A table read receives at most this many reply bytes.
inline constexpr std::size_t kTableReadCapacity = 280;
// Output of a table read: the largest data that such a reply carries in the long form.
inline constexpr std::size_t kTableDataOutputSize = kTableReadCapacity - kLongReplyFrameBytes;
using TableOutput = std::span<std::uint8_t, kTableDataOutputSize>;

// Fills out (first 4 bytes zeroed, then the data) and dataLength only on success.
int readTable(const Call& call, TableBank bank, int tableType, TableOutput out,
              IntOutput dataLength);

// A plain-bank write longer than this goes in two requests: this many bytes, then the rest.
inline constexpr std::size_t kTablePieceSize = 244;

// Plain bank: one or two requests; Ex bank: one request. A request that would not fit one
// exchange is refused with 1009 before anything is sent.
int writeTable(const Call& call, TableBank bank, int tableType, ConstBytes data);

}  // namespace cynor::gcu
