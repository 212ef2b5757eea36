// The channel as one exchange of a transaction engine uses it: the purge, the pause before the
// request, the write, and the pauses and reads of the reply, paced as the channel's pacing
// option says.
//
// Prescribed pacing sleeps every pause and reads through the platform, as the exchanges are
// stated. Reply pacing spends the pause before the request on the channel's gap instead, and
// replays the same pauses and reads from the bytes it takes off the line as they arrive, so that
// each read hands the engine what the platform's read would have, when it would have, until the
// bytes received are exactly the whole reply (as the engine's ReplyWatch judges it): from then
// on every pause and read ends at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "channel/channel.h"
#include "channel/options.h"
#include "channel/reply_pacer.h"
#include "channel/reply_watch.h"

namespace cynor::channel {

class ExchangeLine {
public:
    // replyAllowance: the most reply bytes the exchange's reads may take in all.
    ExchangeLine(Handle handle, ReplyWatch& watch, std::size_t replyAllowance);
    // Marks the end of the channel's exchange, from which its next exchange counts the gap.
    ~ExchangeLine();
    ExchangeLine(const ExchangeLine&) = delete;
    ExchangeLine& operator=(const ExchangeLine&) = delete;

    // channelPurge.
    int purge();
    // Prescribed: sleeps prescribedMs. Reply: sleeps until the gap has passed since the end of
    // the channel's previous exchange, or since the purge when the channel has had none.
    void pauseBeforeRequest(std::uint32_t prescribedMs);
    // channelWrite.
    int write(std::span<const std::uint8_t> bytes, int& count);
    // A pause of the exchange: prescribed, a sleep; reply, it ends once the reply is whole.
    void pause(std::uint32_t milliseconds);
    // channelRead.
    int read(std::span<std::uint8_t> buffer, int& count, std::uint32_t timeoutMs);

private:
    Handle handle_;
    ReplyWatch& watch_;
    std::size_t allowance_;
    ChannelOptions options_;
    std::optional<ReplyPacer> pacer_;  // reply pacing, once the purge succeeded
    Instant purgedAt_ = 0;
    bool purged_ = false;
};

}  // namespace cynor::channel
