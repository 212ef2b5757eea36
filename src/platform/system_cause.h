// The cause of a failure in the operating system's words: what the platform layers and the
// channel code note when a system call fails. The text goes to the thread's last-error text,
// which common/ holds; common/ itself knows nothing of the operating system.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdio>

#include "common/last_error.h"
#include "platform/platform.h"

namespace cynor::platform {

// As noteCause, followed by ": " and the operating system's words for systemError.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
inline void
noteSystemCause(int code, int systemError, const char* format, ...) noexcept {
    std::array<char, 256> what{};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(what.data(), what.size(), format, arguments);
    va_end(arguments);
    std::array<char, 128> words{};
    describeSystemError(systemError, words);
    noteCause(code, "%s: %s", what.data(), words.data());
}

}  // namespace cynor::platform
