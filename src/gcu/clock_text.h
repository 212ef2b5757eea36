// The terminal clock as 7 BCD bytes and as the date and time texts the host passes and
// receives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cynor::gcu {

// Clock bytes: year within the century, month, day, weekday, hour, minute, second.
inline constexpr std::size_t kClockByteCount = 7;
using ClockBytes = std::array<std::uint8_t, kClockByteCount>;

// Characters read from the input texts: "CCYYMMDDW" and "hhmmss".
inline constexpr std::size_t kDateTextInput = 9;
inline constexpr std::size_t kTimeTextInput = 6;

// Output texts with their NUL: the date text is 10 characters ("20YYMMDDW "), 11 when the
// weekday byte needs two digits; the time text is 6 characters.
inline constexpr std::size_t kDateTextBuffer = 12;
inline constexpr std::size_t kTimeTextBuffer = 7;

template <std::size_t Size>
struct ClockText {
    std::array<char, Size> chars{};
    std::size_t length = 0;  // characters before the NUL
};

// The first characters of a NUL-terminated text, at most max of them; never reads past the
// NUL.
std::string_view leadingText(const char* text, std::size_t max);

// Each byte is the hexadecimal value of its piece of text (digits up to the first other
// character; none gives 0), so the decimal digits 2 and 6 become the BCD byte 0x26. Date
// characters 0-1 (the century) are not read.
ClockBytes clockBytesFromTexts(std::string_view dateText, std::string_view timeText);

// "20", year, month and day as two upper-case hexadecimal digits each, the weekday as one
// digit or more, then a blank.
ClockText<kDateTextBuffer> formatDateText(const ClockBytes& clock);
// Hour, minute and second as two upper-case hexadecimal digits each.
ClockText<kTimeTextBuffer> formatTimeText(const ClockBytes& clock);

}  // namespace cynor::gcu
