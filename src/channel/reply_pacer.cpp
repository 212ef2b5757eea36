// Prescribed pacing's reads replayed from the bytes taken as they arrive. The pauses between
// and inside the reads take the reply's bytes; the reads hand them out as the platform's read
// would have, when it would have; and once the bytes are exactly the whole reply, every pause
// and read ends at once.
#include "channel/reply_pacer.h"

#include <algorithm>

#include "channel/transfer_steps.h"
#include "cynor.h"

namespace cynor::channel {
namespace {

platform::InputSource sourceOf(ChannelKind kind) {
    return kind == ChannelKind::Serial ? platform::InputSource::SerialPort
                                       : platform::InputSource::Socket;
}

constexpr Instant kMicrosecondsPerMs = 1000;

}  // namespace

ReplyPacer::ReplyPacer(const ChannelRef& channel, ReplyWatch& watch, std::size_t allowance)
    : watch_(watch), staged_(channel.port, sourceOf(channel.kind), allowance) {}

bool ReplyPacer::whole() {
    if (!whole_ && staged_.taken().size() != judged_) {
        judged_ = staged_.taken().size();
        whole_ = watch_.isWholeReply(staged_.taken());
    }
    return whole_;
}

void ReplyPacer::pause(std::uint32_t milliseconds) {
    if (whole()) {
        return;
    }
    staged_.takeUntil(after(now(), milliseconds), [this] { return whole(); });
}

std::size_t ReplyPacer::complete(std::span<std::uint8_t> buffer) {
    const std::size_t count = staged_.deliver(buffer);
    pause(kFetchPauseMs);
    return count;
}

bool ReplyPacer::socketReadCanComplete() {
    return whole() || staged_.undelivered() > 0 || staged_.ended();
}

int ReplyPacer::retryFailedReceive(std::uint32_t& timeLeft) {
    while (staged_.failed()) {
        if (timeLeft <= kLowestRetryTime) {
            return CYNOR_E_IO_FAILED;
        }
        pause(kStartRetryPauseMs);
        timeLeft -= kStartRetryPauseMs;
        staged_.clearFailure();
        staged_.takeWaiting();
    }
    return CYNOR_OK;
}

int ReplyPacer::socketRead(platform::NativeHandle /*socket*/, std::span<std::uint8_t> buffer,
                           int& count, std::uint32_t timeoutMs) {
    if (!whole()) {
        staged_.takeWaiting();
    }
    std::uint32_t timeLeft = timeoutMs;
    if (const int started = retryFailedReceive(timeLeft); started != CYNOR_OK) {
        return started;
    }
    // A receive that finds bytes, or the end of the stream, completes at once.
    if (!socketReadCanComplete()) {
        pause(kPendingPauseMs);
        staged_.takeUntil(after(now(), timeLeft),
                          [this] { return socketReadCanComplete() || staged_.failed(); });
        if (!socketReadCanComplete()) {
            if (!staged_.failed()) {
                return CYNOR_E_TIMEOUT;
            }
            // The receive failed while it waited: its result cannot be fetched.
            pause(kFetchPauseMs);
            return CYNOR_E_IO_FAILED;
        }
    }
    count = static_cast<int>(complete(buffer));
    return CYNOR_OK;
}

Instant ReplyPacer::serialCompletion(Instant start, Instant totalEnds, std::size_t wanted) const {
    const std::size_t waiting = staged_.undelivered();
    if (waiting >= wanted) {
        return start;
    }
    if (waiting == 0) {
        return totalEnds;
    }
    const Instant latest = std::max(start, staged_.lastArrival());
    return std::min(totalEnds, latest + platform::kSerialReadIntervalMs * kMicrosecondsPerMs);
}

int ReplyPacer::serialRead(platform::NativeHandle /*port*/, std::span<std::uint8_t> buffer,
                           int& count, std::uint32_t timeoutMs) {
    const Instant start = now();
    if (!whole()) {
        staged_.takeWaiting();
    }
    const std::size_t wanted = buffer.size();
    // A read that finds every byte it asks for waiting completes at once; any other pends.
    if (!whole() && staged_.undelivered() < wanted) {
        pause(kPendingPauseMs);
        const Instant waitEnds = after(now(), timeoutMs);
        const Instant totalEnds =
            start + (platform::kSerialReadTotalMs + platform::kSerialReadPerByteMs * wanted) *
                        kMicrosecondsPerMs;
        for (;;) {
            const Instant completion = serialCompletion(start, totalEnds, wanted);
            const Instant moment = now();
            if (whole() || completion <= moment) {
                break;
            }
            if (waitEnds != kNoDeadline && waitEnds <= moment) {
                // The read is cancelled; the bytes it had taken are lost with it.
                staged_.discard(wanted);
                return CYNOR_E_TIMEOUT;
            }
            const std::size_t before = staged_.taken().size();
            staged_.takeUntil(std::min(completion, waitEnds),
                              [&] { return whole() || staged_.taken().size() != before; });
        }
    }
    const std::size_t moved = complete(buffer);
    if (moved == 0) {
        return CYNOR_E_NO_DATA;
    }
    count = static_cast<int>(moved);
    return CYNOR_OK;
}

}  // namespace cynor::channel
