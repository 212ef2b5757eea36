// The operating system's words for an errno value.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace cynor::platform {

void describeSystemError(int error, std::span<char> text) noexcept {
    if (text.empty()) {
        return;
    }
    std::array<char, 128> words{};
    // The GNU strerror_r returns the text, which may or may not be in words.
    const char* described = ::strerror_r(error, words.data(), words.size());
    std::snprintf(text.data(), text.size(), "%s", described != nullptr ? described : "");
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
}

}  // namespace cynor::platform
