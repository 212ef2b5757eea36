/*
 * Turns date and time texts into the seven clock bytes and back. Parsing walks one table that
 * gives each clock byte its place in a text; formatting passes the bytes through a bounded print
 * helper. Neither direction checks for a real date or for decimal digits, so a hexadecimal A to F
 * passes both ways.
 */
#include "common/clock_text.h"

#include <cstdio>

namespace cynor {
namespace {

// Where each clock byte comes from in the input texts.
struct Piece {
    bool fromDate;
    std::size_t start;
    std::size_t length;
};
// Entry i fills clock byte i, so this order must match the indexes the two formatters use.
constexpr std::array<Piece, kClockByteCount> kPieces{{
    {true, 2, 2},   // year
    {true, 4, 2},   // month
    {true, 6, 2},   // day
    {true, 8, 1},   // weekday
    {false, 0, 2},  // hour
    {false, 2, 2},  // minute
    {false, 4, 2},  // second
}};

template <std::size_t Size, typename... Args>
ClockText<Size> format(const char* pattern, Args... args) {
    ClockText<Size> text;
    const int written = std::snprintf(text.chars.data(), text.chars.size(), pattern, args...);
    // snprintf returns the length it wanted, not what it stored; the cap keeps withNul() inside
    // the array.
    text.length =
        written < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(written), Size - 1);
    return text;
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint8_t leadingHexValue(std::string_view piece) {
    unsigned value = 0;
    for (const char c : piece) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint8_t>(value & 0xFF);
}

ClockBytes clockBytesFromTexts(std::string_view dateText, std::string_view timeText) {
    ClockBytes clock{};
    for (std::size_t i = 0; i < kClockByteCount; ++i) {
        const std::string_view text = kPieces[i].fromDate ? dateText : timeText;
        // substr throws when its start lies past the end. A piece cut short still counts: date
        // text "202" gives year byte 0x02.
        if (kPieces[i].start < text.size()) {
            clock[i] = leadingHexValue(text.substr(kPieces[i].start, kPieces[i].length));
        }
    }
    return clock;
}

ClockText<kDateTextBuffer> formatDateText(const ClockBytes& clock, WeekdayBlank blank) {
    // Bytes 0x26, 0x03, 0x15, 0x07 give "202603157".
    return format<kDateTextBuffer>(
        blank == WeekdayBlank::Yes ? "20%02X%02X%02X%X " : "20%02X%02X%02X%X", unsigned{clock[0]},
        unsigned{clock[1]}, unsigned{clock[2]}, unsigned{clock[3]});
}

ClockText<kTimeTextBuffer> formatTimeText(const ClockBytes& clock) {
    return format<kTimeTextBuffer>("%02X%02X%02X", unsigned{clock[4]}, unsigned{clock[5]},
                                   unsigned{clock[6]});
}

}  // namespace cynor
