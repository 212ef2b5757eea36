// The second floor: a bare client that sends the same frame as the library and reads until the
// reply frame is whole, with no pause anywhere (not after the purge, not after the write, not
// around its reads). Its time is the round trip of the simulator: what reply pacing is measured
// against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "floor_client.h"

namespace cynor::bench::floor {

// Whether reply holds exactly one whole reply frame from its first byte: as many bytes as byte 9
// names plus 13 (node-addressed: or 256, 512, ... more, its length byte keeping 8 bits), or, for
// a GCU-addressed reply with 0x00 there that is not a 13-byte reply without data, bytes 10-11
// plus 15; the CRC matching and the end byte last.
bool wholeReply(std::span<const std::uint8_t> reply, bool gcu);

// One exchange: purge, write, read as the bytes arrive until the reply is whole or timeoutMs
// passes without it (a failed outcome), at most firstReadMax bytes in all.
template <typename Line>
Outcome runBare(Line& line, Exchange& exchange, std::uint8_t sequence,
                std::span<std::uint8_t> reply, std::uint32_t timeoutMs);

}  // namespace cynor::bench::floor
