// The text form of results and the users' CSV files.
#include "output.h"

#include <gtest/gtest.h>

#include "app_errors.h"
#include "hex.h"
#include "user_csv.h"

namespace cynor::cli {
namespace {

TEST(TextOutput, AlignsKeys) {
    EXPECT_EQ(renderText(Json{{"clock", "2024-03-15 13:45:09"}, {"weekday", 5}}),
              "clock    2024-03-15 13:45:09\nweekday  5\n");
}

// Rows are indented by two spaces under the key, and numbers are aligned left like text. An empty
// array has no rows to take column names from, so it prints as a dash.
TEST(TextOutput, ArraysOfObjectsAreTables) {
    const Json value{{"count", 2},
                     {"records", Json::array({Json{{"card", "12345"}, {"code", 2}},
                                              Json{{"card", "7"}, {"code", 10}}})}};
    EXPECT_EQ(renderText(value), "count    2\nrecords:\n  card   code\n  12345  2\n  7      10\n");
    EXPECT_EQ(renderText(Json{{"records", Json::array()}}), "records  -\n");
}

// 20 bytes make one full line of 16 and a second of 4, which is indented by 6 to start under the
// first value: the 4 letters of "data" plus 2 spaces.
TEST(TextOutput, LongHexWrapsAtSixteenBytes) {
    Bytes bytes(20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(renderText(Json{{"data", toHex(bytes)}}),
              "data  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
              "      10 11 12 13\n");
}

// A row holds only the values, without keys or padding, because a stream cannot know how wide
// later rows will be.
TEST(TextOutput, RowsForStreams) {
    EXPECT_EQ(renderRow(Json{{"a", "x"}, {"b", 1}, {"c", true}}), "x  1  true");
}

// Spaces, colons, dashes and a leading 0x are accepted, but every byte needs both its digits, so
// "1 2" is refused rather than read as two bytes. A number must be used up entirely: "12x" fails
// instead of giving 12.
TEST(HexText, ParsesAndFormats) {
    EXPECT_EQ(parseHex("01 02 a0"), (Bytes{1, 2, 0xA0}));
    EXPECT_EQ(parseHex("0x0102"), (Bytes{1, 2}));
    EXPECT_EQ(parseHex("01:02-03"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(parseHex("").empty());
    EXPECT_THROW(parseHex("1 2"), UsageError);
    EXPECT_THROW(parseHex("zz"), UsageError);
    EXPECT_EQ(toHex(Bytes{0x0A, 0xFF}), "0A FF");
    EXPECT_EQ(parseNumber("0x10", 0, 255, "n"), 16);
    EXPECT_THROW(parseNumber("256", 0, 255, "n"), UsageError);
    EXPECT_THROW(parseNumber("12x", 0, 255, "n"), UsageError);
}

// Only the first two commas separate fields, so the name "Bo Ek, Jr" keeps its own. Quotes around
// the id and spaces around the value are dropped, and the value may be in hex.
TEST(UserCsv, ReadsUsersAndSkipsHeaderCommentsAndBlanks) {
    const auto users =
        parseUserCsv("id,value,name\n# staff\n\n123,5,ANN\n\"7\", 0x0201 ,Bo Ek, Jr\n", "u.csv");
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].id, "123");
    EXPECT_EQ(users[0].value, 5);
    EXPECT_EQ(users[0].name, "ANN");
    EXPECT_EQ(users[1].id, "7");
    EXPECT_EQ(users[1].value, 0x0201);
    EXPECT_EQ(users[1].name, "Bo Ek, Jr");
}

// The error names the file and the line counted from 1, so the x on the second line gives
// "u.csv:2". Semicolons do not separate fields, and 70000 is refused as too large, being above the
// 65535 that 16 bits can hold.
TEST(UserCsv, NamesTheBadLine) {
    try {
        parseUserCsv("1,2,A\n3,x,B\n", "u.csv");
        FAIL();
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("u.csv:2"), std::string::npos);
    }
    EXPECT_THROW(parseUserCsv("1;2;A\n", "u.csv"), FileError);
    EXPECT_THROW(parseUserCsv("1,70000,A\n", "u.csv"), FileError);
}

}  // namespace
}  // namespace cynor::cli
