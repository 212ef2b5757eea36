// The bytes one reply-paced exchange has taken off its line, in the order they arrived: the
// reads of the exchange are handed them from here, as the platform's reads would have received
// them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace cynor::channel {

// A moment in microseconds on the platform's monotonic clock.
using Instant = std::uint64_t;
inline constexpr Instant kNoDeadline = ~Instant{0};

inline Instant now() { return platform::monotonicMicroseconds(); }
inline Instant after(Instant from, std::uint32_t milliseconds) {
    return milliseconds == platform::kWaitForever ? kNoDeadline
                                                  : from + std::uint64_t{milliseconds} * 1000;
}

class StagedInput {
public:
    // Takes at most allowance bytes in all: what the exchange's reads could have taken.
    StagedInput(platform::NativeHandle handle, platform::InputSource source, std::size_t allowance);
    StagedInput(const StagedInput&) = delete;
    StagedInput& operator=(const StagedInput&) = delete;

    // Takes what has arrived, without waiting.
    void takeWaiting();
    // Takes bytes as they arrive until the deadline passes or done() holds; done is asked at the
    // start and after every arrival. Once nothing more can arrive or be taken (the peer closed,
    // the line failed, the allowance is used), the rest of the time is slept.
    template <typename Done>
    void takeUntil(Instant deadline, Done done) {
        for (;;) {
            if (done()) {
                return;
            }
            const Instant moment = now();
            if (deadline != kNoDeadline && moment >= deadline) {
                return;
            }
            const std::uint32_t waitMs = millisecondsUntil(deadline, moment);
            if (!canTake()) {
                if (deadline != kNoDeadline) {
                    platform::sleepMs(waitMs);
                }
                return;
            }
            takeOnce(waitMs);
        }
    }

    // Every byte taken so far.
    std::span<const std::uint8_t> taken() const { return {bytes_, size_}; }
    // Taken bytes not yet handed to a read.
    std::size_t undelivered() const { return size_ - delivered_; }
    // Hands the next undelivered bytes to a read, as many as into holds; returns how many.
    std::size_t deliver(std::span<std::uint8_t> into);
    // Drops the next count undelivered bytes: a read that was cancelled had taken them.
    void discard(std::size_t count);

    // When the latest bytes were taken.
    Instant lastArrival() const { return lastArrival_; }
    // The peer closed the connection, or the line hung up.
    bool ended() const { return ended_; }
    // Taking failed (a reset connection among others); the error is the system's.
    bool failed() const { return failed_; }
    int error() const { return error_; }
    // Lets the next take try again after a failure.
    void clearFailure() { failed_ = false; }

private:
    static constexpr std::size_t kInlineBytes = 2048;

    static std::uint32_t millisecondsUntil(Instant deadline, Instant moment);
    bool canTake() const { return !ended_ && !failed_ && size_ < allowance_; }
    void takeOnce(std::uint32_t waitMs);
    // Doubles the room once it is full (within the allowance), moving the bytes from the
    // inline array to the heap the first time.
    void growWhenFull();

    platform::NativeHandle handle_;
    platform::InputSource source_;
    std::size_t allowance_;
    std::array<std::uint8_t, kInlineBytes> inline_;  // written before it is read
    std::vector<std::uint8_t> heap_;
    std::uint8_t* bytes_ = nullptr;
    std::size_t capacity_;
    std::size_t size_ = 0;
    std::size_t delivered_ = 0;
    Instant lastArrival_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace cynor::channel
