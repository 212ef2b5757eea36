// Byte access to a simulated terminal's memory whose addresses wrap at its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cynor::sim {

// count bytes from address on; an address past the end continues at the start.
inline std::vector<std::uint8_t> readWrapped(std::span<const std::uint8_t> memory,
                                             std::size_t address, std::size_t count) {
    if (memory.empty()) return {};
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = memory[(address + i) % memory.size()];
    }
    return bytes;
}

// Stores bytes from address on; an address past the end continues at the start.
inline void writeWrapped(std::span<std::uint8_t> memory, std::size_t address,
                         std::span<const std::uint8_t> bytes) {
    if (memory.empty()) return;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        memory[(address + i) % memory.size()] = bytes[i];
    }
}

}  // namespace cynor::sim
