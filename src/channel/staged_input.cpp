// Taking a reply's bytes off the line as they arrive, within the exchange's allowance.
#include "channel/staged_input.h"

#include <algorithm>
#include <cstring>

namespace cynor::channel {
StagedInput::StagedInput(platform::NativeHandle handle, platform::InputSource source,
                         std::size_t allowance)
    : handle_(handle), source_(source), allowance_(allowance), capacity_(kInlineBytes) {
    bytes_ = inline_.data();
}

std::uint32_t StagedInput::millisecondsUntil(Instant deadline, Instant moment) {
    if (deadline == kNoDeadline) {
        return platform::kWaitForever;
    }
    const Instant left = deadline - moment;
    const Instant rounded = (left + 999) / 1000;
    return static_cast<std::uint32_t>(std::min<Instant>(rounded, platform::kWaitForever - 1));
}

void StagedInput::growWhenFull() {
    if (size_ < capacity_ || capacity_ >= allowance_) {
        return;
    }
    const std::size_t grown = std::min(capacity_ * 2, allowance_);
    if (heap_.empty()) {
        heap_.resize(grown);
        std::memcpy(heap_.data(), inline_.data(), size_);
    } else {
        heap_.resize(grown);
    }
    bytes_ = heap_.data();
    capacity_ = heap_.size();
}

void StagedInput::takeOnce(std::uint32_t waitMs) {
    growWhenFull();
    const std::span<std::uint8_t> room(bytes_ + size_, std::min(capacity_, allowance_) - size_);
    std::size_t count = 0;
    int error = 0;
    switch (platform::takeArrivedInput(handle_, source_, room, count, waitMs, error)) {
        case platform::InputTake::Bytes:
            size_ += std::min(count, room.size());
            lastArrival_ = now();
            break;
        case platform::InputTake::TimedOut:
            break;
        case platform::InputTake::Closed:
            ended_ = true;
            break;
        case platform::InputTake::Failed:
            failed_ = true;
            error_ = error;
            break;
    }
}

void StagedInput::takeWaiting() {
    if (canTake()) {
        takeOnce(0);
    }
}

std::size_t StagedInput::deliver(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), undelivered());
    std::memcpy(into.data(), bytes_ + delivered_, count);
    delivered_ += count;
    return count;
}

void StagedInput::discard(std::size_t count) { delivered_ += std::min(count, undelivered()); }

}  // namespace cynor::channel
