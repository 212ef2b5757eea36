/*
 * Checks how an SRAM write is cut into one or two chunks and how a chunk becomes payload bytes.
 * planSramWrite picks the addresses and lengths, and sramChunkPayload then puts a seven-byte
 * header before a chunk's data.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gcu/sram.h"
#include "support/bytes.h"

namespace cynor::gcu {
namespace {

using test::counting;

struct PlanCase {
    std::uint32_t address;
    std::size_t length;
    std::uint32_t firstAddress;
    std::size_t firstLength;
    bool split;
    // The second address and length are compared only when split is true; the zeros in the other
    // rows are fillers.
    std::uint32_t secondAddress;
    std::size_t secondLength;
};

TEST(GcuSramChunk, PlansOneOrTwoChunks) {
    const PlanCase cases[] = {
        {0x1234, 0, 0x1234, 0, false, 0, 0},
        {0x1234, 244, 0x1234, 244, false, 0, 0},
        {0x1234, 245, 0x1234, 244, true, 0x1234 + 244, 1},
        {0, 600, 0, 244, true, 244, 356},
        // Only the low 16 bits of the address count; the second address is counted in 32.
        {0x1FFF0, 300, 0xFFF0, 244, true, 0x100E4, 56},
        {0xFFFF0000, 10, 0, 10, false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto data = counting(c.length);
        const SramPlan plan = planSramWrite(c.address, data);
        EXPECT_EQ(plan.first.address, c.firstAddress);
        EXPECT_EQ(plan.first.data.size(), c.firstLength);
        EXPECT_EQ(plan.split, c.split);
        if (c.split) {
            EXPECT_EQ(plan.second.address, c.secondAddress);
            EXPECT_EQ(plan.second.data.size(), c.secondLength);
            // Comparing pointers shows that the second chunk is a view into the caller's data, so
            // that data must outlive the plan.
            EXPECT_EQ(plan.second.data.data(), data.data() + kSramFirstChunk);
        }
    }
}

TEST(GcuSramChunk, ChunkPayloadLayout) {
    const std::vector<std::uint8_t> data{0xAA, 0xBB};
    // After the lead byte 0x02 come four address bytes and two length bytes, low byte first:
    // 0x100E4 gives E4 00 01 00.
    EXPECT_EQ(sramChunkPayload({0x100E4, data}),
              (std::vector<std::uint8_t>{0x02, 0xE4, 0x00, 0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB}));
    const auto big = counting(356);
    const auto payload = sramChunkPayload({244, big});
    // 7 header bytes + 356 data bytes = 363.
    ASSERT_EQ(payload.size(), 363u);
    EXPECT_EQ(payload[5], 0x64);  // 356 = 0x0164, low byte first
    EXPECT_EQ(payload[6], 0x01);
    EXPECT_EQ(payload[7 + 355], big[355]);
}

}  // namespace
}  // namespace cynor::gcu
