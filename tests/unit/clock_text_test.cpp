// Clock bytes to the date and time texts of both terminal families and back.
#include "common/clock_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/bytes.h"

namespace cynor {
namespace {

struct TextsToBytes {
    const char* date;
    const char* time;
    // In the order year, month, day, weekday, hour, minute, second.
    ClockBytes expected;
};

// The date is cut by position: two century characters, three pairs, then one weekday character.
// "20g4031x5" splits into g4, 03, 1x and 5 after the century and gives 00 03 01 05.
TEST(ClockText, TextsBecomeBcdBytes) {
    const TextsToBytes cases[] = {
        {"202403155", "134509", {0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09}},
        {"202603152", "093005", {0x26, 0x03, 0x15, 0x02, 0x09, 0x30, 0x05}},
        // No weekday character: the weekday byte is 0.
        {"20260315", "093005", {0x26, 0x03, 0x15, 0x00, 0x09, 0x30, 0x05}},
        // The century is not read; either case of hexadecimal digits counts.
        {"..1a0b2cD", "eFf0Aa", {0x1A, 0x0B, 0x2C, 0x0D, 0xEF, 0xF0, 0xAA}},
        {"xx1a0B2c7", "1a0f3E", {0x1A, 0x0B, 0x2C, 0x07, 0x1A, 0x0F, 0x3E}},
        // Short texts: missing pieces give 0, a one-character piece its single digit.
        {"2026031", "09", {0x26, 0x03, 0x01, 0x00, 0x09, 0x00, 0x00}},
        {"2024", "12", {0x24, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00}},
        {"", "", {}},
        // A piece counts its leading hexadecimal digits only.
        {"20 6-315", "+9 3 5", {0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00}},
        {"20g4031x5", "1-2 3z", {0x00, 0x03, 0x01, 0x05, 0x01, 0x02, 0x03}},
        {"99991231", "2x5959", {0x99, 0x12, 0x31, 0x00, 0x02, 0x59, 0x59}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " / " + c.time);
        EXPECT_EQ(clockBytesFromTexts(leadingText(c.date, kDateTextInput),
                                      leadingText(c.time, kTimeTextInput)),
                  c.expected);
    }
}

TEST(ClockText, LeadingTextStopsAtTheNulOrTheLimit) {
    // The x behind the NUL would turn up in the result if reading went on to the limit of 9.
    const char shortText[] = {'1', '2', '\0', 'x'};
    EXPECT_EQ(leadingText(shortText, 9), "12");
    // Nine characters are kept: eight for the date and one for the weekday.
    EXPECT_EQ(leadingText("2026031512345", kDateTextInput), "202603151");
    EXPECT_EQ(leadingText(nullptr, kDateTextInput), "");
}

struct BytesToTexts {
    ClockBytes clock;
    // Yes adds one space after the weekday.
    WeekdayBlank blank;
    std::string date;
    std::string time;
};

// The date has no fixed length: 9 characters with a one-digit weekday, 10 with two digits, and one
// more with the blank, so "202603151A " has 11.
TEST(ClockText, BytesBecomeTexts) {
    const BytesToTexts cases[] = {
        {{0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09}, WeekdayBlank::No, "202403155", "134509"},
        {{0x26, 0x03, 0x15, 0x02, 0x09, 0x30, 0x05}, WeekdayBlank::Yes, "202603152 ", "093005"},
        // A weekday byte of 0x10 or more takes two digits.
        {{0x26, 0x03, 0x15, 0x1A, 0x23, 0x59, 0x58}, WeekdayBlank::Yes, "202603151A ", "235958"},
        {{0xAB, 0x0C, 0x01, 0x1E, 0, 0, 0}, WeekdayBlank::No, "20AB0C011E", "000000"},
        {{}, WeekdayBlank::Yes, "200000000 ", "000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const auto date = formatDateText(c.clock, c.blank);
        const auto time = formatTimeText(c.clock);
        // Built from the length and not up to a NUL, so a wrong length shows even when the
        // characters are right.
        EXPECT_EQ(std::string(date.chars.data(), date.length), c.date);
        EXPECT_EQ(date.withNul().back(), '\0');
        EXPECT_EQ(std::string(time.chars.data(), time.length), c.time);
        EXPECT_EQ(time.withNul().back(), '\0');
    }
}

TEST(ClockText, WrittenTextsParseBackToTheSameClock) {
    // The weekday has to be below 0x10 for the round trip. A weekday of 0x1A is written as two
    // digits, the limit of nine characters cuts off the A, and 0x01 would come back. The optional
    // blank is the tenth character here and is cut off in the same way.
    const ClockBytes clock{0x99, 0x12, 0x31, 0x06, 0x23, 0x59, 0x58};
    for (const WeekdayBlank blank : {WeekdayBlank::No, WeekdayBlank::Yes}) {
        const auto date = formatDateText(clock, blank);
        const auto time = formatTimeText(clock);
        EXPECT_EQ(clockBytesFromTexts(leadingText(date.chars.data(), kDateTextInput),
                                      leadingText(time.chars.data(), kTimeTextInput)),
                  clock);
    }
}

}  // namespace
}  // namespace cynor
