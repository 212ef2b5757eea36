// Dotted IPv4 addresses: exactly four decimal parts from 0 to 255; no name lookup.
#include "platform/win32/win32.h"

namespace cynor::platform {

namespace {

constexpr int kParts = 4;
constexpr std::size_t kMaxDigits = 3;
constexpr unsigned kMaxPart = 255;

// Reads one part up to the next dot or the end; false when it is not 1 to 3 digits <= 255.
bool readPart(std::string_view& text, unsigned& value) {
    std::size_t digits = 0;
    value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        if (digits == kMaxDigits) {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(text[digits] - '0');
        ++digits;
    }
    text.remove_prefix(digits);
    return digits > 0 && value <= kMaxPart;
}

}  // namespace

bool parseIpv4(std::string_view text, std::uint32_t& ipv4) {
    std::uint32_t hostOrder = 0;
    for (int part = 0; part < kParts; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') {
                return false;
            }
            text.remove_prefix(1);
        }
        unsigned value = 0;
        if (!readPart(text, value)) {
            return false;
        }
        hostOrder = (hostOrder << 8) | value;
    }
    if (!text.empty()) {
        return false;
    }
    ipv4 = htonl(hostOrder);
    return true;
}

}  // namespace cynor::platform
