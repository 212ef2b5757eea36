// The hex and number texts shared by the tool, the simulator and the tests: every form each
// reads, what each refuses and with which message, and the quoting of outside texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/hex_text.h"
#include "util/number_text.h"
#include "util/quoted_text.h"

namespace {

using cynor::util::escapedText;
using cynor::util::HexStyle;
using cynor::util::parseHex;
using cynor::util::parseNumber;
using cynor::util::quotedText;
using cynor::util::toHex;
using cynor::util::toHexAbbreviated;
using Bytes = std::vector<std::uint8_t>;

TEST(UtilHexText, ReadsEveryFormOfTheSameBytes) {
    const Bytes expected{0x01, 0x02, 0xAB};
    for (const char* text : {"0102AB", "0102ab", "01 02 AB", "0x0102AB", "0X0102ab", "01:02:ab",
                             "01-02-AB", "0x01,0x02,0xAB", "01\t02  AB", " 01 02 AB "}) {
        const auto bytes = parseHex(text);
        ASSERT_TRUE(bytes) << text << ": " << bytes.error();
        EXPECT_EQ(*bytes, expected) << text;
    }
    const auto empty = parseHex("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(UtilHexText, RefusesWithAShortReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"zz", "not a hex byte text: 'zz'"},
        {"123", "hex bytes need two digits each: '123'"},
        {"1 23", "hex bytes need two digits each: '1 23'"},
        {"0x", "not a hex byte text: '0x'"},
        {"01 0x", "not a hex byte text: '01 0x'"},
        {"010x02", "not a hex byte text: '010x02'"},  // a 0x only where a group begins
        {"0\x01", "not a hex byte text: '0\\x01'"},
        {"+1", "not a hex byte text: '+1'"},
    };
    for (const Case& c : cases) {
        const auto bytes = parseHex(c.text);
        EXPECT_FALSE(bytes) << c.text;
        EXPECT_EQ(bytes.error(), c.error);
    }
    // A long text is cut in the message.
    const auto long_ = parseHex(std::string(1000, 'G'));
    EXPECT_EQ(long_.error(), "not a hex byte text: '" + std::string(40, 'G') + "...'");
}

TEST(UtilHexText, PrintsSpacedCompactAndAbbreviated) {
    const Bytes bytes{0x0A, 0x1B, 0x2C};
    EXPECT_EQ(toHex(bytes), "0A 1B 2C");
    EXPECT_EQ(toHex(bytes, HexStyle::Compact), "0A1B2C");
    EXPECT_EQ(toHex(Bytes{}), "");
    EXPECT_EQ(toHexAbbreviated(bytes, 3), "0A 1B 2C");
    EXPECT_EQ(toHexAbbreviated(bytes, 2), "0A 1B ... (3 bytes)");
    // What it prints, it reads.
    Bytes all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(*parseHex(toHex(all)), all);
    EXPECT_EQ(*parseHex(toHex(all, HexStyle::Compact)), all);
}

TEST(UtilNumberText, ReadsDecimalAndHexWithinTheRange) {
    struct Case {
        const char* text;
        long long low;
        long long high;
        long long value;
    };
    const Case cases[] = {
        {"0", 0, 255, 0},
        {"255", 0, 255, 255},
        {"007", 0, 255, 7},  // leading zeros stay decimal
        {"0x1F", 0, 255, 31},
        {"0X1f", 0, 255, 31},
        {"0xFFFF", 0, 65535, 65535},
        {"-5", -10, 10, -5},
        {"9223372036854775807", 0, 9223372036854775807LL, 9223372036854775807LL},
        {"-9223372036854775808", -9223372036854775807LL - 1, 0, -9223372036854775807LL - 1},
    };
    for (const Case& c : cases) {
        const auto value = parseNumber(c.text, c.low, c.high);
        ASSERT_TRUE(value) << c.text << ": " << value.error();
        EXPECT_EQ(*value, c.value) << c.text;
    }
}

TEST(UtilNumberText, RefusesWithTheRangeAndTheTextQuoted) {
    for (const char* text : {"", "256", "-1", "abc", "12x", " 1", "1 ", "+1", "0x", "-0x1", "0x-1",
                             "1e3", "99999999999999999999999999"}) {
        const auto value = parseNumber(text, 0, 255);
        EXPECT_FALSE(value) << text;
        EXPECT_EQ(value.error(), "must be a number from 0 to 255, not " + quotedText(text));
    }
    // A huge text is cut, never echoed whole.
    const auto huge = parseNumber(std::string(300, '9'), 0, 10);
    EXPECT_LT(huge.error().size(), 100u);
}

TEST(UtilQuotedText, EscapesEveryByteThatIsNotPrintable) {
    EXPECT_EQ(quotedText("plain"), "'plain'");
    EXPECT_EQ(escapedText(std::string("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(escapedText("\x1B[2J\n\t\\\xFF"), "\\x1B[2J\\n\\t\\\\\\xFF");
    EXPECT_EQ(escapedText("abcdef", 3), "abc...");
}

}  // namespace
