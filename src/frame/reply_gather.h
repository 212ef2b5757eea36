// Collecting a reply that arrives in pieces until its CRC matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/exchange_line.h"

namespace cynor::frame {

struct GatherRules {
    int maxFurtherReads = 0;
    std::uint32_t delayMs = 0;
};

// Polling replies of both families are gathered with up to 10 further reads, 50 ms apart.
inline constexpr GatherRules kGatherPolling{.maxFurtherReads = 10, .delayMs = 50};

// Reads further pieces into reply right after the received bytes while their CRC does not
// match, at most rules.maxFurtherReads times, rules.delayMs apart, together at most room bytes.
// A failed read ends the gathering; its result is not reported. Returns whether the CRC of the
// bytes received matches at the end.
bool gatherUntilCrcMatches(channel::ExchangeLine& line, std::span<std::uint8_t> reply,
                           std::size_t& received, std::size_t room, const GatherRules& rules,
                           std::uint32_t timeoutMs);

}  // namespace cynor::frame
