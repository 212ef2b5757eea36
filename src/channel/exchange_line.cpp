// One exchange's use of its channel under either pacing.
#include "channel/exchange_line.h"

#include "channel/registry.h"
#include "cynor.h"

namespace cynor::channel {

ExchangeLine::ExchangeLine(Handle handle, ReplyWatch& watch, std::size_t replyAllowance)
    : handle_(handle), watch_(watch), allowance_(replyAllowance), options_(optionsOf(handle)) {}

ExchangeLine::~ExchangeLine() {
    if (!purged_) {
        return;
    }
    if (const std::optional<ChannelRef> channel = lookupChannel(handle_)) {
        channel->marks->lastExchangeEnd.store(now(), std::memory_order_relaxed);
    }
}

int ExchangeLine::purge() {
    const int result = channelPurge(handle_);
    if (result != CYNOR_OK) {
        return result;
    }
    purged_ = true;
    purgedAt_ = now();
    if (options_.pacing == Pacing::Reply) {
        if (const std::optional<ChannelRef> channel = lookupChannel(handle_)) {
            pacer_.emplace(*channel, watch_, allowance_);
        }
    }
    return CYNOR_OK;
}

void ExchangeLine::pauseBeforeRequest(std::uint32_t prescribedMs) {
    if (!pacer_) {
        platform::sleepMs(prescribedMs);
        return;
    }
    Instant since = purgedAt_;
    if (const std::optional<ChannelRef> channel = lookupChannel(handle_)) {
        const Instant previousEnd = channel->marks->lastExchangeEnd.load(std::memory_order_relaxed);
        since = previousEnd != 0 ? previousEnd : purgedAt_;
    }
    const Instant gapEnds = after(since, options_.gapMs);
    const Instant moment = now();
    if (moment < gapEnds) {
        platform::sleepMs(static_cast<std::uint32_t>((gapEnds - moment + 999) / 1000));
    }
}

int ExchangeLine::write(std::span<const std::uint8_t> bytes, int& count) {
    return pacer_ ? channelWriteWith(handle_, bytes, count, *pacer_)
                  : channelWrite(handle_, bytes, count);
}

void ExchangeLine::pause(std::uint32_t milliseconds) {
    if (pacer_) {
        pacer_->pause(milliseconds);
    } else {
        platform::sleepMs(milliseconds);
    }
}

int ExchangeLine::read(std::span<std::uint8_t> buffer, int& count, std::uint32_t timeoutMs) {
    return pacer_ ? channelReadFrom(handle_, buffer, count, timeoutMs, *pacer_)
                  : channelRead(handle_, buffer, count, timeoutMs);
}

}  // namespace cynor::channel
