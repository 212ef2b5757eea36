// The library's one pause, and its monotonic clock.
#include "platform/win32/win32.h"

namespace cynor::platform {

void sleepMs(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::uint64_t monotonicMicroseconds() {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
    const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
    return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

}  // namespace cynor::platform
