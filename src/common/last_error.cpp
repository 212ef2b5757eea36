#include "common/last_error.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

#include "common/result_text.h"
#include "cynor.h"

namespace cynor {
namespace {

constexpr std::size_t kTextSize = CYNOR_LAST_ERROR_TEXT_SIZE;

struct ThreadCause {
    std::array<char, kTextSize> text{};   // what CYNORLastErrorText returns
    std::array<char, kTextSize> noted{};  // the latest note of the export under way
    int notedCode = 0;
    bool hasNote = false;
};

thread_local ThreadCause cause;

void copyText(std::array<char, kTextSize>& target, const std::array<char, kTextSize>& source) {
    target = source;
    target.back() = '\0';
}

}  // namespace

void noteCause(int code, const char* format, ...) noexcept {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(cause.noted.data(), cause.noted.size(), format, arguments);
    va_end(arguments);
    cause.notedCode = code;
    cause.hasNote = true;
}

// Leaves the text alone, so the previous result stays readable until this call ends.
void beginExportCall() noexcept { cause.hasNote = false; }

int endExportCall(int result) noexcept {
    if (result == CYNOR_OK) {
        cause.text[0] = '\0';
    } else if (cause.hasNote && cause.notedCode == result) {
        copyText(cause.text, cause.noted);
    } else {
        // A note for another code would explain the wrong failure, so the general meaning is used
        // with the number.
        std::snprintf(cause.text.data(), cause.text.size(), "%s (result %d)", resultMeaning(result),
                      result);
    }
    cause.hasNote = false;
    return result;
}

// The pointer is into thread-local storage: its contents change when the thread's next export
// ends, and it dies with the thread.
const char* lastErrorText() noexcept { return cause.text.data(); }

}  // namespace cynor
