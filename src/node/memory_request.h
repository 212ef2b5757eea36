// The request that names a range of a node-addressed terminal's memory, and how much one memory
// read or write moves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/node_engine.h"

namespace cynor::node {

// The 4-byte request naming a memory range: address bits 0-7, bits 8-15, 0x00, count (1 to
// 256, 256 sent as 0x00). Higher address bits are not sent.
inline constexpr std::size_t kMemoryRequestSize = 4;
using MemoryRequest = std::array<std::uint8_t, kMemoryRequestSize>;
MemoryRequest makeMemoryRequest(int address, int count);

// The most bytes one memory read returns (all the data a reply carries), and the most one write
// carries.
inline constexpr std::size_t kMemoryReadMax = frame::kNodeReplyDataMax;
inline constexpr std::size_t kMemoryWriteMax = 256;

}  // namespace cynor::node
