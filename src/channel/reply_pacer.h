// Reply pacing for one exchange: the pauses and reads of prescribed pacing, replayed from the
// bytes taken off the line as they arrive, every one of them ending at once when the reply is
// whole. Until then each read completes when and with what the platform's read would have:
// the same bytes, the same results, no later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/read_source.h"
#include "channel/registry.h"
#include "channel/reply_watch.h"
#include "channel/staged_input.h"

namespace cynor::channel {

class ReplyPacer final : public ReadSource, public Pauses {
public:
    // allowance: the most bytes the exchange's reads could take in all.
    ReplyPacer(const ChannelRef& channel, ReplyWatch& watch, std::size_t allowance);

    // Takes the reply's bytes as they arrive until the time has passed or the reply is whole.
    void pause(std::uint32_t milliseconds) override;

    // A serial read as the port's time-outs complete it: once the bytes asked for arrived, 50 ms
    // after the latest byte, or 1000 ms + 50 ms per byte asked for after its start; bytes taken
    // before the read count as arriving at its start.
    int serialRead(platform::NativeHandle port, std::span<std::uint8_t> buffer, int& count,
                   std::uint32_t timeoutMs) override;
    // A socket receive: what has arrived, or the first bytes to arrive, or the end of the stream.
    int socketRead(platform::NativeHandle socket, std::span<std::uint8_t> buffer, int& count,
                   std::uint32_t timeoutMs) override;

    Pauses& pauses() override { return *this; }

private:
    // Whether the bytes taken are the whole reply, asking the watch when more have arrived.
    bool whole();
    bool socketReadCanComplete();
    // A receive that could not start is tried again every 100 ms while more than 100 ms of
    // timeLeft are left: 0 once it starts, else 1002.
    int retryFailedReceive(std::uint32_t& timeLeft);
    // When a serial read that began at start completes if no further byte arrives.
    Instant serialCompletion(Instant start, Instant totalEnds, std::size_t wanted) const;
    // Hands the read its bytes and spends the pause before a result is fetched.
    std::size_t complete(std::span<std::uint8_t> buffer);

    ReplyWatch& watch_;
    StagedInput staged_;
    std::size_t judged_ = 0;
    bool whole_ = false;
};

}  // namespace cynor::channel
