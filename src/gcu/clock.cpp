// Reading and setting the terminal clock (commands 21 and 22).
#include "gcu/clock.h"

#include <array>
#include <cstdint>

#include "cynor.h"

namespace cynor::gcu {
namespace {

constexpr std::uint8_t kWriteTimeCommand = 21;
constexpr std::uint8_t kReadTimeCommand = 22;
// The clock reply is read with a capacity of 40 into a 280-byte buffer.
constexpr int kReadTimeCapacity = 40;
constexpr std::size_t kReadTimeBuffer = 280;

int readClock(const Call& call, ClockBytes& clock) {
    std::array<std::uint8_t, kReadTimeBuffer> reply{};
    int replyLength = 0;
    const int result =
        runSetForData(call, kReadTimeCommand, {}, reply, kReadTimeCapacity, replyLength);
    if (result == CYNOR_OK) {
        // Clock bytes the reply's data do not reach read as 0.
        clock = {};
        copyReplyData(reply, replyLength, kReplyDataOffset, clock);
    }
    return result;
}

}  // namespace

int writeTime(const Call& call, std::string_view dateText, std::string_view timeText) {
    const ClockBytes clock = clockBytesFromTexts(dateText, timeText);
    return runSet(call, kWriteTimeCommand, clock);
}

int readTime(const Call& call, DateTextOutput date, TimeTextOutput time) {
    ClockBytes clock{};
    const int result = readClock(call, clock);
    if (result != CYNOR_OK) {
        return result;
    }
    copyWithNul(formatDateText(clock, WeekdayBlank::Yes), date);
    copyWithNul(formatTimeText(clock), time);
    return CYNOR_OK;
}

}  // namespace cynor::gcu
