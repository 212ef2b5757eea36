/*
 * Converts seven clock bytes to date and time texts and back, taking a byte as two hexadecimal
 * digits, so BCD values read as decimal without arithmetic. For the way in, clockBytesFromTexts
 * walks kPieces and parsePiece cuts out and parses each piece. For the way out, the two format
 * functions print the bytes, with the weekday reduced to a single digit.
 */
#include "node/clock_text.h"

#include <cstdio>

namespace cynor::node {
namespace {

// Where each clock byte comes from in the input texts.
struct Piece {
    bool fromDate;
    std::size_t start;
    std::size_t length;
};
constexpr std::array<Piece, kClockByteCount> kPieces{{
    {true, 2, 2},   // year
    {true, 4, 2},   // month
    {true, 6, 2},   // day
    {true, 8, 1},   // weekday
    {false, 0, 2},  // hour
    {false, 2, 2},  // minute
    {false, 4, 2},  // second
}};

constexpr std::size_t kWeekdayPosition = 8;
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::uint8_t parsePiece(std::string_view text, const Piece& piece) {
    // substr throws when its start lies past the end, so a missing piece returns 0 first.
    if (piece.start >= text.size()) {
        return 0;
    }
    unsigned value = 0;
    for (const char c : text.substr(piece.start, piece.length)) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            break;
        }
        // "26" runs 2, then 2 * 16 + 6 = 0x26; a stray character keeps what was read, so "2x"
        // gives 0x02.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view leadingText(const char* text, std::size_t max) {
    if (text == nullptr) {
        return {};
    }
    std::size_t length = 0;
    // The limit is tested before the character, so text[max] is not read.
    while (length < max && text[length] != '\0') {
        ++length;
    }
    return {text, length};
}

DateText formatDateText(const ClockBytes& clock) {
    DateText text{};
    std::snprintf(text.data(), text.size(), "20%02X%02X%02X", unsigned{clock[0]},
                  unsigned{clock[1]}, unsigned{clock[2]});
    // The weekday's first digit: the only one below 0x10, the one that fits above it.
    const unsigned weekday = clock[3];
    // Replaces the NUL that snprintf left at index 8; index 9 is still zero from the
    // initialisation and ends the text. Weekday 0x12 gives '1'.
    text[kWeekdayPosition] = kHexDigits[weekday < 0x10 ? weekday : weekday >> 4];
    return text;
}

TimeText formatTimeText(const ClockBytes& clock) {
    TimeText text{};
    std::snprintf(text.data(), text.size(), "%02X%02X%02X", unsigned{clock[4]}, unsigned{clock[5]},
                  unsigned{clock[6]});
    return text;
}

ClockBytes clockBytesFromTexts(std::string_view dateText, std::string_view timeText) {
    ClockBytes clock{};
    for (std::size_t i = 0; i < kClockByteCount; ++i) {
        clock[i] = parsePiece(kPieces[i].fromDate ? dateText : timeText, kPieces[i]);
    }
    return clock;
}

}  // namespace cynor::node
