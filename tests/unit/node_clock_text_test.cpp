// Clock bytes to date and time texts and back, and the memory request.
#include <gtest/gtest.h>

#include <string>

#include "node/clock_text.h"
#include "node/memory_request.h"

namespace cynor::node {
namespace {

// Reads up to the first NUL, so the formatted array must be terminated.
std::string textOf(const auto& chars) { return std::string(chars.data()); }

TEST(NodeClockText, FormatsTheWorkedExample) {
    // The bytes run year, month, day, weekday, hour, minute, second, with the decimal digits
    // readable in hexadecimal. The date text gets the prefix "20" and a one-digit weekday.
    const ClockBytes clock{0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09};
    EXPECT_EQ(textOf(formatDateText(clock)), "202403155");
    EXPECT_EQ(textOf(formatTimeText(clock)), "134509");
}

TEST(NodeClockText, WideWeekdayKeepsItsFirstDigitWithinTenBytes) {
    // Weekday 0x1E would need two digits; only the "1" is kept, so that the terminator still fits
    // at index 9.
    const DateText date = formatDateText({0xAB, 0x0C, 0x01, 0x1E, 0, 0, 0});
    EXPECT_EQ(textOf(date), "20AB0C011");
    EXPECT_EQ(date[9], '\0');
}

TEST(NodeClockText, ParsesPiecesUpToTheirEnd) {
    struct Case {
        const char* date;
        const char* time;
        ClockBytes clock;
    };
    // The first two date characters are skipped, even when they are dots. Then two characters make
    // a byte, the weekday takes one, and missing pieces become 0. A piece that starts with a sign,
    // a blank or another non-hexadecimal character also gives 0.
    const Case cases[] = {
        {"202403155", "134509", {0x24, 0x03, 0x15, 0x05, 0x13, 0x45, 0x09}},
        {"..1a0b2cD", "eFf0Aa", {0x1A, 0x0B, 0x2C, 0x0D, 0xEF, 0xF0, 0xAA}},
        {"2024", "1", {0x24, 0, 0, 0, 0x01, 0, 0}},
        {"", "", {0, 0, 0, 0, 0, 0, 0}},
        {"20-4 3x5z", "+1 2g3", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " / " + c.time);
        EXPECT_EQ(clockBytesFromTexts(leadingText(c.date, kDateTextInput),
                                      leadingText(c.time, kTimeTextInput)),
                  c.clock);
    }
}

TEST(NodeClockText, LeadingTextStopsAtTheNulOrTheLimit) {
    const char shortText[] = {'1', '2', '\0', 'x'};
    EXPECT_EQ(leadingText(shortText, 9), "12");
    EXPECT_EQ(leadingText("1234567890", 6), "123456");
    EXPECT_EQ(leadingText(nullptr, 6), "");
}

// The round trip holds because the weekday is a single digit; 0x1E would be printed as "1" and
// come back as 0x01.
TEST(NodeClockText, ReadTextsParseBackToTheSameClock) {
    const ClockBytes clock{0x99, 0x12, 0x31, 0x06, 0x23, 0x59, 0x58};
    const DateText date = formatDateText(clock);
    const TimeText time = formatTimeText(clock);
    EXPECT_EQ(clockBytesFromTexts(leadingText(date.data(), kDateTextInput),
                                  leadingText(time.data(), kTimeTextInput)),
              clock);
}

TEST(NodeMemoryRequest, SendsSixteenAddressBitsAndTheCountByte) {
    // The address goes low byte first and loses its bits above 16; a count of 256 wraps to 0 in
    // its single byte.
    EXPECT_EQ(makeMemoryRequest(0x12345, 256), (MemoryRequest{0x45, 0x23, 0x00, 0x00}));
    EXPECT_EQ(makeMemoryRequest(0x0000, 10), (MemoryRequest{0x00, 0x00, 0x00, 0x0A}));
    EXPECT_EQ(makeMemoryRequest(0xFFFF, 255), (MemoryRequest{0xFF, 0xFF, 0x00, 0xFF}));
}

}  // namespace
}  // namespace cynor::node
