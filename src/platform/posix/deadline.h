// Monotonic deadlines and the one poll() wrapper that every wait of the POSIX layer uses.
#pragma once

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/platform.h"

namespace cynor::platform::posix {

using Clock = std::chrono::steady_clock;

// A point on the monotonic clock, or "never" for a wait without limit.
class Deadline {
public:
    static Deadline after(std::uint32_t milliseconds) {
        if (milliseconds == kWaitForever) {
            return Deadline{};
        }
        return Deadline{Clock::now() + std::chrono::milliseconds(milliseconds)};
    }
    static Deadline at(Clock::time_point when) { return Deadline{when}; }

    bool unlimited() const { return unlimited_; }
    bool passed(Clock::time_point now = Clock::now()) const { return !unlimited_ && now >= when_; }
    Clock::time_point when() const { return when_; }

    // The earlier of two deadlines.
    Deadline earliest(const Deadline& other) const {
        if (unlimited_) {
            return other;
        }
        if (other.unlimited_) {
            return *this;
        }
        return when_ <= other.when_ ? *this : other;
    }

    // What is left, rounded up to whole milliseconds, as poll() takes it (-1: no limit).
    int remainingPollMs(Clock::time_point now = Clock::now()) const {
        if (unlimited_) {
            return -1;
        }
        if (now >= when_) {
            return 0;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(when_ - now).count();
        constexpr long long kMaxPoll = 0x7FFFFFFF;
        return static_cast<int>(left < kMaxPoll ? left : kMaxPoll);
    }

private:
    Deadline() = default;
    explicit Deadline(Clock::time_point when) : when_(when), unlimited_(false) {}

    Clock::time_point when_{};
    bool unlimited_ = true;
};

// poll() until an event, the deadline or an error other than EINTR. Returns poll's result: the
// number of ready descriptors, 0 when the deadline passed, -1 on failure. With no descriptors
// it simply sleeps until the deadline.
inline int pollUntil(pollfd* fds, nfds_t count, const Deadline& deadline) {
    for (;;) {
        const int ready = ::poll(fds, count, deadline.remainingPollMs());
        if (ready >= 0 || errno != EINTR) {
            return ready;
        }
    }
}

inline int toFd(NativeHandle handle) { return static_cast<int>(handle); }
inline NativeHandle fromFd(int fd) {
    return fd < 0 ? kInvalidHandle : static_cast<NativeHandle>(fd);
}

}  // namespace cynor::platform::posix
