#include "common/endpoint_text.h"

#include <cstdio>
#include <cstring>

namespace cynor {

EndpointText endpointText(std::uint32_t ipv4, std::uint16_t port) noexcept {
    // The address in network byte order: its bytes lie in memory as they are written.
    std::array<unsigned char, 4> parts{};
    std::memcpy(parts.data(), &ipv4, parts.size());
    EndpointText endpoint;
    std::snprintf(endpoint.text.data(), endpoint.text.size(), "%u.%u.%u.%u:%u", parts[0], parts[1],
                  parts[2], parts[3], static_cast<unsigned>(port));
    return endpoint;
}

}  // namespace cynor
