#include <gtest/gtest.h>

#include <string>

#include "gcu/clock_text.h"

namespace cynor::gcu {
namespace {

struct TextsToBytes {
    const char* date;
    const char* time;
    ClockBytes expected;
};

TEST(GcuClockText, TextsBecomeBcdBytes) {
    const TextsToBytes cases[] = {
        {"202603152", "093005", {0x26, 0x03, 0x15, 0x02, 0x09, 0x30, 0x05}},
        // No weekday character: the weekday byte is 0.
        {"20260315", "093005", {0x26, 0x03, 0x15, 0x00, 0x09, 0x30, 0x05}},
        // The century is not read; parsing of a piece stops at its first non-hex character.
        {"99991231", "2x5959", {0x99, 0x12, 0x31, 0x00, 0x02, 0x59, 0x59}},
        {"20AbCdEfF", "ffFF1a", {0xAB, 0xCD, 0xEF, 0x0F, 0xFF, 0xFF, 0x1A}},
        // Short texts: missing pieces give 0, a one-character piece its single digit.
        {"2026031", "09", {0x26, 0x03, 0x01, 0x00, 0x09, 0x00, 0x00}},
        {"", "", {}},
        {"20 6-315", "+9 3 5", {0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clockBytesFromTexts(c.date, c.time), c.expected) << c.date << " " << c.time;
    }
}

TEST(GcuClockText, LeadingTextStopsAtNulOrMax) {
    EXPECT_EQ(leadingText("2026031512345", kDateTextInput), "202603151");
    EXPECT_EQ(leadingText("2026", kDateTextInput), "2026");
    EXPECT_EQ(leadingText(nullptr, kDateTextInput), "");
}

struct BytesToTexts {
    ClockBytes clock;
    std::string date;
    std::string time;
};

TEST(GcuClockText, BytesBecomeTexts) {
    const BytesToTexts cases[] = {
        {{0x26, 0x03, 0x15, 0x02, 0x09, 0x30, 0x05}, "202603152 ", "093005"},
        // A two-digit weekday makes the date text 11 characters.
        {{0x26, 0x03, 0x15, 0x1A, 0x23, 0x59, 0x58}, "202603151A ", "235958"},
        {{}, "200000000 ", "000000"},
        {{0xFF, 0xAB, 0x0C, 0xFF, 0xFF, 0xFF, 0xFF}, "20FFAB0CFF ", "FFFFFF"},
    };
    for (const auto& c : cases) {
        const auto date = formatDateText(c.clock);
        const auto time = formatTimeText(c.clock);
        EXPECT_EQ(std::string(date.chars.data(), date.length), c.date);
        EXPECT_EQ(date.chars[date.length], '\0');
        EXPECT_EQ(std::string(time.chars.data(), time.length), c.time);
        EXPECT_EQ(time.chars[time.length], '\0');
    }
}

}  // namespace
}  // namespace cynor::gcu
