// The text line of one record, in both forms, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gcu/bin_to_text.h"

namespace cynor::gcu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A record of L + 6 bytes: the timestamp (low byte first), both values, then the name field
// filled from name and padded with zeros.
Bytes record(std::uint32_t timestamp, std::uint8_t first, std::uint8_t second,
             const std::string& name, std::size_t nameLength) {
    Bytes bytes{static_cast<std::uint8_t>(timestamp & 0xFF),
                static_cast<std::uint8_t>((timestamp >> 8) & 0xFF),
                static_cast<std::uint8_t>((timestamp >> 16) & 0xFF),
                static_cast<std::uint8_t>(timestamp >> 24),
                first,
                second};
    bytes.insert(bytes.end(), name.begin(), name.end());
    // Also cuts a name longer than nameLength, so the record size depends on L alone: "NAME" with
    // L = 1 leaves just "N".
    bytes.resize(kRecordFixedBytes + nameLength, 0);
    return bytes;
}

std::string lineOf(const Bytes& bytes, LineForm form) {
    std::array<char, kMaxLineLength> line;
    // The formatter reports a length and the array holds no terminator of its own, so the marks
    // make bytes show up that were counted in the length but never written.
    line.fill('#');
    const std::size_t length = formatRecordLine(bytes, form, line);
    // A returned length of 0 becomes the empty string, which is how a refused record appears to
    // the tests.
    return std::string(line.data(), length);
}

constexpr std::uint32_t kMay17 = 0x5D62DB5E;  // 2023-05-17 13:45:30

// Both values print in decimal with at least two digits, so 7 gives 07 while 123 keeps its three.
// Four blanks separate the parts and stay in place when the name is empty. The name ends at its
// first NUL or after L characters, whichever comes first.
TEST(BinToTextLine, PlainForm) {
    struct Case {
        const char* what;
        Bytes record;
        std::string line;
    };
    const Case cases[] = {
        {"timestamp 0", record(0, 0, 0, "", 8), "2000/00/00 00:00:00    00    00    \r\n"},
        {"worked example", record(kMay17, 1, 2, "ANN", 8),
         "2023/05/17 13:45:30    01    02    ANN\r\n"},
        {"values 7 and 123", record(kMay17, 7, 123, "X", 8),
         "2023/05/17 13:45:30    07    123    X\r\n"},
        {"values 255 and 100", record(kMay17, 255, 100, "", 4),
         "2023/05/17 13:45:30    255    100    \r\n"},
        {"name without NUL: all L characters", record(kMay17, 0, 0, "ABCDEFGH", 8),
         "2023/05/17 13:45:30    00    00    ABCDEFGH\r\n"},
        {"name with a NUL at offset 3", record(kMay17, 0, 0, std::string("ABC\0EFGH", 8), 8),
         "2023/05/17 13:45:30    00    00    ABC\r\n"},
        {"L = 0", record(kMay17, 9, 10, "", 0), "2023/05/17 13:45:30    09    10    \r\n"},
        // Month field 13, minute 63, year 63: printed as their BCD digits.
        {"out-of-range fields", record((63u << 26) | (13u << 22) | (63u << 6), 0, 0, "", 2),
         "2063/13/00 00:63:00    00    00    \r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lineOf(c.record, LineForm::Plain), c.line) << c.what;
    }
}

// The extra number is the record's last two bytes, low byte first, as five decimal digits with
// leading zeros: 0x39 0x30 is 0x3039, or 12345.
TEST(BinToTextLine, SecondFormAddsTheRecordsLastTwoBytes) {
    struct Case {
        const char* what;
        Bytes record;
        std::string line;
    };
    // The two bytes are counted from the end of the record, whatever they belong to. With L = 0
    // they are the two values, which therefore print twice, as 57 and 48 and as 12345. With L = 1
    // they are the second value (low byte, 1) and the single name byte (high byte, 0), giving
    // 00001. Names with embedded NULs are passed with an explicit length, because a plain literal
    // would stop at the first one.
    const Case cases[] = {
        {"0x39 0x30 after a shorter name",
         record(kMay17, 7, 123, std::string("EVE\0\0\0\x39\x30", 8), 8),
         "2023/05/17 13:45:30    07    123    EVE    12345\r\n"},
        {"zero", record(0, 0, 0, "", 8), "2000/00/00 00:00:00    00    00        00000\r\n"},
        {"a full name prints the two bytes as characters too",
         record(kMay17, 1, 1, "ABCDEF\xFF\xFF", 8),
         "2023/05/17 13:45:30    01    01    ABCDEF\xFF\xFF    65535\r\n"},
        {"L = 0: the two values are the last two bytes", record(kMay17, 0x39, 0x30, "", 0),
         "2023/05/17 13:45:30    57    48        12345\r\n"},
        {"L = 1", record(kMay17, 0, 0x01, "", 1),
         "2023/05/17 13:45:30    00    01        00001\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lineOf(c.record, LineForm::WithValue), c.line) << c.what;
    }
}

TEST(BinToTextLine, EveryLineEndsInCrLf) {
    for (std::size_t nameLength : {0u, 1u, 8u, 16u, 89u, 255u}) {
        for (LineForm form : {LineForm::Plain, LineForm::WithValue}) {
            const std::string line = lineOf(record(kMay17, 200, 3, "NAME", nameLength), form);
            ASSERT_GE(line.size(), 2u);
            EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << nameLength;
            // find gives the first occurrence, so this also proves that no earlier CR stands in
            // the line; the next check does the same for LF.
            EXPECT_EQ(line.find('\r'), line.size() - 2) << nameLength;
            EXPECT_EQ(line.find('\n'), line.size() - 1) << nameLength;
        }
    }
}

TEST(BinToTextLine, LongestLinesAreWrittenWhole) {
    // Names of L characters with no NUL: 39 + L bytes in the first form, 48 + L in the second,
    // also beyond 128 bytes.
    for (std::size_t nameLength : {89u, 90u, 200u, 255u}) {
        const std::string name(nameLength, 'N');
        const Bytes bytes = record(kMay17, 100, 200, name, nameLength);
        const std::string plain = lineOf(bytes, LineForm::Plain);
        // 39 is 19 characters of date and time, three separators of 4, two three-digit values and
        // the CR LF.
        EXPECT_EQ(plain.size(), 39 + nameLength);
        EXPECT_EQ(plain, "2023/05/17 13:45:30    100    200    " + name + "\r\n");
        const std::string withValue = lineOf(bytes, LineForm::WithValue);
        // The second form adds a separator of 4 and five digits, hence 48. Its number comes from
        // the last two name characters: 'N' is 0x4E, and 0x4E4E is 20046.
        EXPECT_EQ(withValue.size(), 48 + nameLength);
        EXPECT_EQ(withValue, "2023/05/17 13:45:30    100    200    " + name + "    20046\r\n");
    }
}

// A valid record has 6 to 261 bytes, that is 6 fixed bytes and a name field of 0 to 255. The sizes
// 5 and 262 lie just outside both ends and must give length 0.
TEST(BinToTextLine, RecordsOfNoValidSizeGiveNoLine) {
    EXPECT_EQ(lineOf(Bytes(5, 0), LineForm::Plain), "");
    EXPECT_EQ(lineOf(Bytes(262, 0), LineForm::WithValue), "");
    // The longest line there is: three-digit values and a name of 255 characters.
    const Bytes longest = record(kMay17, 200, 201, std::string(255, 'N'), 255);
    // This line fills the array in lineOf to its last byte (48 + 255 = 303), so the formatter has
    // no room for a terminating NUL.
    EXPECT_EQ(lineOf(longest, LineForm::WithValue).size(), kMaxLineLength);
}

}  // namespace
}  // namespace cynor::gcu
