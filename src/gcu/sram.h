// Writing the terminal's SRAM with command 37 sub-code 2, in one or two chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "gcu/door_and_sram.h"
#include "gcu/set_exchange.h"

namespace cynor::gcu {

// Chunk payload: sub-code, 32-bit start address and 16-bit count (both low byte first), then
// the data bytes.
inline constexpr std::size_t kSramChunkHeader = 7;
// Every write longer than this sends its first chunk with this many bytes and all the rest in
// one second chunk.
inline constexpr std::size_t kSramFirstChunk = 244;

struct SramChunk {
    std::uint32_t address = 0;
    ConstBytes data;
};

struct SramPlan {
    SramChunk first;
    SramChunk second;
    bool split = false;
};

// Splits a write to the low 16 bits of address; the second chunk starts 244 bytes later,
// counted in 32 bits.
SramPlan planSramWrite(std::uint32_t address, ConstBytes data);

// The payload of one chunk.
std::vector<std::uint8_t> sramChunkPayload(const SramChunk& chunk);

// Writes data from address on. Refused with 1009 before anything is sent when a chunk would
// not fit one exchange; a failed first chunk ends the write.
int writeSram(const Call& call, std::uint32_t address, ConstBytes data);

}  // namespace cynor::gcu
