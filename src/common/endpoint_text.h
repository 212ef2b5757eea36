// Endpoints as cause texts name them.
#pragma once

#include <array>
#include <cstdint>

namespace cynor {

// "127.0.0.1:4001" from an address in network byte order and a port.
struct EndpointText {
    std::array<char, 24> text{};
    const char* c_str() const { return text.data(); }
};
EndpointText endpointText(std::uint32_t ipv4, std::uint16_t port) noexcept;

}  // namespace cynor
