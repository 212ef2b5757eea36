// The library's one pause, and its monotonic clock.
#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace cynor::platform {

void sleepMs(std::uint32_t milliseconds) {
    // sleep_for resumes after signals until the whole time has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t monotonicMicroseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

}  // namespace cynor::platform
