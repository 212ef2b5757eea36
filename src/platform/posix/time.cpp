// The library's one pause.
#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace cynor::platform {

void sleepMs(std::uint32_t milliseconds) {
    // sleep_for resumes after signals until the whole time has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace cynor::platform
