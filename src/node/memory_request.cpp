/*
 * Packs an address and a count into the four request bytes: address 0x1234 with count 256 gives 34
 * 12 00 00.
 */
#include "node/memory_request.h"

namespace cynor::node {

MemoryRequest makeMemoryRequest(int address, int count) {
    const auto value = static_cast<unsigned>(address);
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
            0x00, static_cast<std::uint8_t>(static_cast<unsigned>(count) & 0xFF)};
}

}  // namespace cynor::node
