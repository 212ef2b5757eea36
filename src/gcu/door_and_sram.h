// Command 37 carries two requests, told apart by the payload's first byte: the remote door
// opening and writes to the terminal's SRAM.
#pragma once

#include <cstdint>

namespace cynor::gcu {

inline constexpr std::uint8_t kDoorAndSramCommand = 37;
inline constexpr std::uint8_t kRemoteOpenSubCode = 0;
inline constexpr std::uint8_t kSramSubCode = 2;

}  // namespace cynor::gcu
