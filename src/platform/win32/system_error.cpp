// The operating system's words for a GetLastError() or WSAGetLastError() value.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/win32/win32.h"

namespace cynor::platform {

void describeSystemError(int error, std::span<char> text) noexcept {
    if (text.empty()) {
        return;
    }
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(error), 0, text.data(),
                                        static_cast<DWORD>(text.size()), nullptr);
    if (length == 0) {
        std::snprintf(text.data(), text.size(), "system error %d", error);
        return;
    }
    // The message ends in a full stop and a line end.
    std::size_t end = std::strlen(text.data());
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == '.' ||
                       text[end - 1] == ' ')) {
        text[--end] = '\0';
    }
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
}

}  // namespace cynor::platform
