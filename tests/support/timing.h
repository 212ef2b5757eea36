// The monotonic clock the tests measure pauses with; they assert lower bounds only.
#pragma once

#include <chrono>

namespace cynor::test {

using Clock = std::chrono::steady_clock;

inline long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace cynor::test
