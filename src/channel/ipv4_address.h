// Dotted IPv4 address texts. Host names are never looked up: a text that is not four dotted
// decimal parts names no address.
#pragma once

#include <cstdint>
#include <string_view>

namespace cynor::channel {

// Four decimal parts from 0 to 255, each of one to three digits without a leading zero,
// separated by dots and nothing else; the address in network byte order (as its bytes lie in
// memory). False for anything else, shorthand forms such as 127.1 included.
bool parseIpv4(std::string_view text, std::uint32_t& ipv4);

}  // namespace cynor::channel
