// Reading and writing a node-addressed terminal's memory by address.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "node/node_call.h"

namespace cynor::node {

// The 4-byte request naming a memory range: address bits 0-7, bits 8-15, 0x00, count (1 to
// 256, 256 sent as 0x00). Higher address bits are not sent.
inline constexpr std::size_t kMemoryRequestSize = 4;
using MemoryRequest = std::array<std::uint8_t, kMemoryRequestSize>;
MemoryRequest makeMemoryRequest(int address, int count);

// The most bytes one memory read returns (the reply's length byte minus one), and the most one
// write carries.
inline constexpr std::size_t kMemoryReadMax = 254;
inline constexpr std::size_t kMemoryWriteMax = 256;

// Names the range with a write, then reads it. outLength follows the transactions: 0, or the
// length of a reply frame that was received but rejected; on success the bytes written to out.
int readMemory(const Target& target, Bytes out, int address, int count, IntOutput outLength);

}  // namespace cynor::node
