// The 32-bit packed date-time word of terminal log and event records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cynor::frame {

// The seven-byte BCD group a packed timestamp decodes into: year, month, day, (byte 3 the
// caller's), hour, minute, second; each byte two decimal digits.
inline constexpr std::size_t kGroupSize = 7;
inline constexpr std::size_t kGroupYear = 0;
inline constexpr std::size_t kGroupMonth = 1;
inline constexpr std::size_t kGroupDay = 2;
inline constexpr std::size_t kGroupHour = 4;
inline constexpr std::size_t kGroupMinute = 5;
inline constexpr std::size_t kGroupSecond = 6;
using TimestampGroup = std::array<std::uint8_t, kGroupSize>;

// Decodes a packed timestamp into the group, leaving byte 3 as it is.
void decodePackedTimestamp(std::uint32_t word, TimestampGroup& group);

}  // namespace cynor::frame
