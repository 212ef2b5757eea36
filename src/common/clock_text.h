// The terminal clock as seven BCD bytes and as the date and time texts a host exchanges with
// both terminal families.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace cynor {

// Clock bytes in wire order: year within the century, month, day, weekday, hour, minute,
// second, each two decimal digits as BCD.
inline constexpr std::size_t kClockByteCount = 7;
using ClockBytes = std::array<std::uint8_t, kClockByteCount>;

// Characters of the input texts that carry clock pieces: "CCYYMMDDW" and "hhmmss".
inline constexpr std::size_t kDateTextInput = 9;
inline constexpr std::size_t kTimeTextInput = 6;

// Room for the longest output texts with their NUL: "20YYMMDDWW " and "hhmmss".
inline constexpr std::size_t kDateTextBuffer = 12;
inline constexpr std::size_t kTimeTextBuffer = 7;

template <std::size_t Size>
struct ClockText {
    std::array<char, Size> chars{};
    std::size_t length = 0;  // characters before the NUL

    // The text and its NUL, the bytes a host's buffer receives.
    std::string_view withNul() const { return {chars.data(), length + 1}; }
};

// Copies a text and its NUL into a host's buffer, as much of them as the buffer holds.
template <std::size_t Size>
void copyWithNul(const ClockText<Size>& text, std::span<char> out) {
    const std::string_view characters = text.withNul();
    std::copy_n(characters.begin(), std::min(characters.size(), out.size()), out.begin());
}

// Whether the date text ends in a blank after the weekday.
enum class WeekdayBlank { No, Yes };

// "20", year, month and day as two upper-case hexadecimal digits each, then the weekday in at
// least one digit (two for a weekday byte of 0x10 or more), optionally a blank.
ClockText<kDateTextBuffer> formatDateText(const ClockBytes& clock, WeekdayBlank blank);
// Hour, minute and second as two upper-case hexadecimal digits each.
ClockText<kTimeTextBuffer> formatTimeText(const ClockBytes& clock);

// Each piece is the value of its leading hexadecimal digits (either case; 0 when it begins with
// none), so the decimal digits 2 and 6 give the BCD byte 0x26. A text shorter than the pieces
// gives 0 for those it lacks. Date characters 0-1 (the century) are not read.
ClockBytes clockBytesFromTexts(std::string_view dateText, std::string_view timeText);

// Value of one hexadecimal digit character, or -1.
int hexDigitValue(char c);

// The value of the leading hexadecimal digits of a piece of text (0 when it begins with none),
// low 8 bits.
std::uint8_t leadingHexValue(std::string_view piece);

}  // namespace cynor
