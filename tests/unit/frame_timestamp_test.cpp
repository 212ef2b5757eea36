// Packed timestamp decoding into the seven-byte BCD group.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "frame/timestamp.h"
#include "support/records.h"

namespace cynor::frame {
namespace {

using test::packedTimestamp;

// Byte 3 of the group is not the decoder's to write. 0xA5 is not valid BCD, so no decoded field
// could produce it by chance.
constexpr std::uint8_t kUntouched = 0xA5;

struct TimestampCase {
    const char* name;
    std::uint32_t word;
    std::array<std::uint8_t, 7> group;
};

// From the top bit down the word holds year (6 bits), month (4), day (5), hour (5), minute (6) and
// second (6). 0x5D62DB5E splits into 23, 5, 17, 13, 45 and 30. Fields are not range-checked: all
// bits set gives month 15 and day 31.
TEST(PackedTimestamp, DecodesToBcdGroup) {
    const TimestampCase cases[] = {
        {"17 May 2023 13:45:30", 0x5D62DB5E, {0x23, 0x05, 0x17, kUntouched, 0x13, 0x45, 0x30}},
        {"word 0", 0, {0x00, 0x00, 0x00, kUntouched, 0x00, 0x00, 0x00}},
        {"all bits", 0xFFFFFFFF, {0x63, 0x15, 0x31, kUntouched, 0x31, 0x63, 0x63}},
        {"month field 13",
         packedTimestamp(23, 13, 1, 0, 0, 0),
         {0x23, 0x13, 0x01, kUntouched, 0, 0, 0}},
        {"minute field 63",
         packedTimestamp(0, 1, 1, 0, 63, 0),
         {0x00, 0x01, 0x01, kUntouched, 0, 0x63, 0}},
        {"year field 63",
         packedTimestamp(63, 12, 31, 23, 59, 59),
         {0x63, 0x12, 0x31, kUntouched, 0x23, 0x59, 0x59}},
    };
    for (const auto& c : cases) {
        std::array<std::uint8_t, 7> group;
        group.fill(kUntouched);
        decodePackedTimestamp(c.word, group);
        EXPECT_EQ(group, c.group) << c.name;
    }
}

// Ties the helper to the literal word, since other cases take their input from the helper.
TEST(PackedTimestamp, ExampleWordPacksAsStated) {
    EXPECT_EQ(packedTimestamp(23, 5, 17, 13, 45, 30), 0x5D62DB5Eu);
}

TEST(PackedTimestamp, ByteThreeKeepsCallersValue) {
    // Several marks are tried because a decoder that stored one fixed value there could match a
    // single mark.
    for (const std::uint8_t mark : {0x00, 0x07, 0xFF}) {
        std::array<std::uint8_t, 7> group{};
        group[3] = mark;
        decodePackedTimestamp(0xFFFFFFFF, group);
        EXPECT_EQ(group[3], mark);
    }
}

}  // namespace
}  // namespace cynor::frame
