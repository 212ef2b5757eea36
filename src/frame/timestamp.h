// The 32-bit packed date-time word of terminal log and event records.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace cynor::frame {

// Decodes a packed timestamp into the seven-byte BCD group: year, month, day, (byte 3 left as
// it is), hour, minute, second.
void decodePackedTimestamp(std::uint32_t word, std::span<std::uint8_t, 7> group);

}  // namespace cynor::frame
