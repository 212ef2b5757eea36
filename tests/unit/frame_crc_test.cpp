// Frame checksum: published check values, the table's first entries and the reply check.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "frame/crc.h"
#include "support/frame_bytes.h"

namespace cynor::frame {
namespace {

using test::textBytes;
using test::withTrailer;

struct CrcCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint16_t crc;
};

TEST(FrameCrc, KnownValues) {
    const std::vector<CrcCase> cases = {
        {"empty", {}, 0x0000},
        {"check digits", textBytes("123456789"), 0xBB3D},
        {"byte 01 (table entry 1)", {0x01}, 0xC0C1},
        {"byte 02 (table entry 2)", {0x02}, 0xC181},
        {"byte 03 (table entry 3)", {0x03}, 0x0140},
        {"node read header", {0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0xFE, 0x01, 0x04}, 0x6D70},
        {"gcu polling header",
         {0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0xFE, 0x01, 0x01},
         0x16B5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(computeFrameCrc(c.bytes), c.crc) << c.name;
    }
}

TEST(FrameCrc, TableMatchesBitwiseReference) {
    // The value of a one-byte range is the table entry itself, so this walks the whole table
    // against a bitwise reference.
    for (unsigned b = 0; b < 256; ++b) {
        std::uint16_t reference = static_cast<std::uint16_t>(b);
        for (int bit = 0; bit < 8; ++bit) {
            reference = (reference & 1u) ? static_cast<std::uint16_t>((reference >> 1) ^ 0xA001)
                                         : static_cast<std::uint16_t>(reference >> 1);
        }
        const std::array<std::uint8_t, 1> one{static_cast<std::uint8_t>(b)};
        EXPECT_EQ(computeFrameCrc(one), reference) << "byte " << b;
    }
}

TEST(FrameCrc, ReplyCheck) {
    const auto good = withTrailer(textBytes("123456789"));  // 3D BB 03 at the end
    EXPECT_TRUE(frameCrcMatches(good));

    auto swapped = good;
    std::swap(swapped[swapped.size() - 3], swapped[swapped.size() - 2]);
    EXPECT_FALSE(frameCrcMatches(swapped)) << "high byte first must fail";

    auto damaged = good;
    damaged[4] ^= 0x40;
    EXPECT_FALSE(frameCrcMatches(damaged));

    // The end byte is not covered by the check.
    auto otherEnd = good;
    otherEnd.back() = 0x55;
    EXPECT_TRUE(frameCrcMatches(otherEnd));

    // Fewer than three bytes never pass; three bytes check the empty range (CRC 0).
    EXPECT_FALSE(frameCrcMatches(std::vector<std::uint8_t>{}));
    EXPECT_FALSE(frameCrcMatches(std::vector<std::uint8_t>{0x00, 0x00}));
    EXPECT_TRUE(frameCrcMatches(std::vector<std::uint8_t>{0x00, 0x00, 0x03}));
    EXPECT_FALSE(frameCrcMatches(std::vector<std::uint8_t>{0x01, 0x00, 0x03}));
}

TEST(FrameCrc, SwappedBytesPassWhenBothAreEqual) {
    // Search a body whose CRC has equal low and high bytes; swapping them changes nothing.
    for (unsigned b = 0; b < 65536; ++b) {
        std::vector<std::uint8_t> body{static_cast<std::uint8_t>(b & 0xFF),
                                       static_cast<std::uint8_t>(b >> 8)};
        const std::uint16_t crc = computeFrameCrc(body);
        if ((crc & 0xFF) == (crc >> 8)) {
            auto frame = withTrailer(body);
            std::swap(frame[frame.size() - 3], frame[frame.size() - 2]);
            EXPECT_TRUE(frameCrcMatches(frame));
            return;
        }
    }
    FAIL() << "no two-byte body with equal CRC bytes";
}

}  // namespace
}  // namespace cynor::frame
