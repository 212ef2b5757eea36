#include "channel/ipv4_address.h"

#include <array>
#include <cstring>

namespace cynor::channel {
namespace {

constexpr int kIpv4Parts = 4;
constexpr int kLongestPartDigits = 3;
constexpr int kLargestPart = 255;

}  // namespace

bool parseIpv4(std::string_view text, std::uint32_t& ipv4) {
    std::array<std::uint8_t, kIpv4Parts> parts{};
    std::size_t position = 0;
    for (int part = 0; part < kIpv4Parts; ++part) {
        if (part > 0) {
            if (position >= text.size() || text[position] != '.') {
                return false;
            }
            ++position;
        }
        const std::size_t partStart = position;
        int value = 0;
        int digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            if (++digits > kLongestPartDigits) {
                return false;
            }
            value = value * 10 + (text[position] - '0');
            ++position;
        }
        // A leading zero would read as octal to other parsers of the same text (010 is 8 to
        // them, 10 here): such a part names no address a reader can be sure of.
        const bool leadingZero = digits > 1 && text[partStart] == '0';
        if (digits == 0 || value > kLargestPart || leadingZero) {
            return false;
        }
        parts[static_cast<std::size_t>(part)] = static_cast<std::uint8_t>(value);
    }
    if (position != text.size()) {
        return false;
    }
    // The parts in network byte order, as they lie in memory.
    std::uint32_t networkOrder = 0;
    static_assert(sizeof(networkOrder) == sizeof(parts));
    std::memcpy(&networkOrder, parts.data(), sizeof(networkOrder));
    ipv4 = networkOrder;
    return true;
}

}  // namespace cynor::channel
