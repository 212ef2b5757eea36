// Fields of a request payload as the simulated terminals read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cynor::sim {

// The 16-bit little-endian value at offset; bytes beyond the payload read as 0.
inline std::uint16_t le16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    const auto at = [&](std::size_t i) -> unsigned { return i < bytes.size() ? bytes[i] : 0u; };
    return static_cast<std::uint16_t>(at(offset) | (at(offset + 1) << 8));
}

}  // namespace cynor::sim
