// The opening of every transaction of both frame families: discard the channel's pending input,
// pause, build the request, write it and pause for the terminal's answer.
#pragma once

#include <cstdint>
#include <span>

#include "channel/exchange_line.h"
#include "cynor.h"

namespace cynor::frame {

inline constexpr std::uint32_t kPauseAfterPurgeMs = 10;

// build() returns the request's bytes. It runs only once the purge succeeded, so a request that
// fails at the purge takes no sequence number. A failed purge or write is returned unchanged.
template <typename BuildRequest>
int purgeAndSend(channel::ExchangeLine& line, BuildRequest&& build,
                 std::uint32_t pauseAfterWriteMs) {
    if (const int purged = line.purge(); purged != CYNOR_OK) {
        return purged;
    }
    line.pauseBeforeRequest(kPauseAfterPurgeMs);
    const auto request = build();
    int written = 0;
    if (const int wrote = line.write(std::span<const std::uint8_t>(request), written);
        wrote != CYNOR_OK) {
        return wrote;
    }
    line.pause(pauseAfterWriteMs);
    return CYNOR_OK;
}

}  // namespace cynor::frame
