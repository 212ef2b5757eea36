/*
 * Turns an endpoint text into host and port, leaving the host unchecked.
 */
#include "tcp_address.h"

#include <cstdlib>

namespace cynor::sim {

std::optional<TcpAddress> parseTcpAddress(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string portText(text.substr(colon + 1));
    char* end = nullptr;
    const unsigned long port = std::strtoul(portText.c_str(), &end, 10);
    // Too many digits make strtoul return ULONG_MAX, which the range check refuses; in host:80x,
    // end stops at the x.
    if (portText.empty() || *end != '\0' || port > 65535) return std::nullopt;
    return TcpAddress{std::string(text.substr(0, colon)), static_cast<std::uint16_t>(port)};
}

}  // namespace cynor::sim
