// The terminal clock as seven BCD bytes and as the date and time texts a host exchanges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cynor::node {

// Clock bytes in wire order: year within the century, month, day, weekday, hour, minute,
// second, each two decimal digits as BCD.
inline constexpr std::size_t kClockByteCount = 7;
using ClockBytes = std::array<std::uint8_t, kClockByteCount>;

// The host's buffers: "20YYMMDDW" and its NUL, "hhmmss" and its NUL.
inline constexpr std::size_t kDateTextSize = 10;
inline constexpr std::size_t kTimeTextSize = 7;
using DateText = std::array<char, kDateTextSize>;
using TimeText = std::array<char, kTimeTextSize>;

// Characters of the input texts that carry clock pieces (date 2 to 8, time 0 to 5).
inline constexpr std::size_t kDateTextInput = 9;
inline constexpr std::size_t kTimeTextInput = 6;

// "20", year, month and day as two upper-case hexadecimal digits, then the weekday in at least
// one digit, all within the 10-byte buffer: a weekday byte of 0x10 or more, whose second digit
// would not fit, is cut to its first digit.
DateText formatDateText(const ClockBytes& clock);
// Hour, minute and second as two upper-case hexadecimal digits each.
TimeText formatTimeText(const ClockBytes& clock);

// Each piece is the value of its leading hexadecimal digits (either case; 0 when it begins with
// none), so the decimal digits 2 and 6 give the BCD byte 0x26. A text shorter than the pieces
// gives 0 for those it lacks. Date characters 0-1 are not read.
ClockBytes clockBytesFromTexts(std::string_view dateText, std::string_view timeText);

// The characters of a NUL-terminated text before its NUL, at most max of them; never reads
// past the NUL.
std::string_view leadingText(const char* text, std::size_t max);

// Value of one hexadecimal digit character, or -1.
int hexDigitValue(char c);

}  // namespace cynor::node
