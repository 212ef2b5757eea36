// A TCP endpoint given on the simulator's command line as ADDR:PORT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cynor::sim {

struct TcpAddress {
    std::string host;
    std::uint16_t port = 0;
};

// ADDR:PORT, the port a decimal number up to 65535 (0: a free port), split at the last colon;
// nothing for any other text.
std::optional<TcpAddress> parseTcpAddress(std::string_view text);

}  // namespace cynor::sim
