// Reading and setting the terminal clock (commands 21 and 22).
#include <algorithm>
#include <array>
#include <cstdint>

#include "cynor.h"
#include "common/arguments.h"
#include "common/clock_text.h"
#include "gcu/config.h"
#include "gcu/set_exchange.h"

namespace cynor::gcu {
namespace {

constexpr std::uint8_t kWriteTimeCommand = 21;
constexpr std::uint8_t kReadTimeCommand = 22;
// The clock reply is read with a capacity of 40 into a 280-byte buffer.
constexpr int kReadTimeCapacity = 40;
constexpr std::size_t kReadTimeBuffer = 280;

}  // namespace

int writeTime(const Call& call, std::string_view dateText, std::string_view timeText) {
    const ClockBytes clock = clockBytesFromTexts(dateText, timeText);
    return runSet(call, kWriteTimeCommand, clock);
}

int readClock(const Call& call, ClockBytes& clock) {
    std::array<std::uint8_t, kReadTimeBuffer> reply{};
    int replyLength = 0;
    const int result = runSet(call, kReadTimeCommand, {}, reply, kReadTimeCapacity, replyLength);
    if (result == CYNOR_OK) {
        clock = {};
        copyBounded(clock, ByteReader(reply).slice(kReplyDataOffset, kClockByteCount));
    }
    return result;
}

}  // namespace cynor::gcu

using cynor::gcu::Call;
using cynor::IntOutput;

extern "C" {

CYNOR_API int CYNOR_CALL vqQEL412WriteTime(int handle, const char* dateText, const char* timeText,
                                           int* errorDetail, unsigned int timeoutMs) noexcept {
    if (dateText == nullptr || timeText == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    return cynor::gcu::writeTime(Call{handle, IntOutput(errorDetail), timeoutMs},
                                 cynor::leadingText(dateText, cynor::kDateTextInput),
                                 cynor::leadingText(timeText, cynor::kTimeTextInput));
}

CYNOR_API int CYNOR_CALL vqQEL412ReadTime(int handle, char* dateText, char* timeText,
                                          int* errorDetail, unsigned int timeoutMs) noexcept {
    if (dateText == nullptr || timeText == nullptr) {
        return CYNOR_E_STATUS1_OR_BAD_NAME;
    }
    cynor::ClockBytes clock{};
    const int result =
        cynor::gcu::readClock(Call{handle, IntOutput(errorDetail), timeoutMs}, clock);
    if (result != CYNOR_OK) {
        return result;
    }
    // The host's buffers hold what the header states: the date text and its NUL (11 bytes,
    // 12 for a two-digit weekday) and the 7-byte time text.
    const auto date = cynor::formatDateText(clock, cynor::WeekdayBlank::Yes);
    const auto time = cynor::formatTimeText(clock);
    std::ranges::copy(date.withNul(), dateText);
    std::ranges::copy(time.withNul(), timeText);
    return CYNOR_OK;
}

}  // extern "C"
