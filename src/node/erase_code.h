// The fixed code that must accompany the erase command; the terminal refuses any other.
#pragma once

#include <array>
#include <cstdint>

namespace cynor::node {

inline constexpr std::array<std::uint8_t, 4> kEraseFlashCode{0x5A, 0xA5, 0xC3, 0x3C};

}  // namespace cynor::node
