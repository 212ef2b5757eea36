// The simulator's reply frames, byte for byte.
#include <gtest/gtest.h>

#include "frame/crc.h"
#include "reply_builder.h"
#include "support/frame_bytes.h"

namespace cynor::sim {
namespace {

using test::Bytes;

// The request a reply answers: only its family, sequence, address and frame type count.
Request requestOf(Family family, std::uint8_t sequence, std::uint16_t address, std::uint8_t type) {
    // The address and sequence swap places here compared with this function's own parameters.
    return test::parsedRequest(family, type, 0, {}, address, sequence);
}

// Three data bytes make a 16-byte frame: ten before the data, then two CRC bytes and the closing
// 0x03. Byte 8 is 0xFF minus the count, here 0xFC.
TEST(SimReplyBuilder, NodeReplyCarriesItsDataSizeInByteNine) {
    Reply reply;
    reply.data = {0x01, 0x02, 0x03};
    EXPECT_EQ(buildReply(requestOf(Family::Node, 0x05, 0x07, kNodeRead), reply),
              (Bytes{0x19, 0x05, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFC, 0x03, 0x01, 0x02, 0x03,
                     0x75, 0xD0, 0x03}));
}

TEST(SimReplyBuilder, GcuShortReply) {
    Reply reply;
    reply.data = {0xAA, 0xBB};
    // The address 0x1234 goes out low byte first, as 0x34, 0x12.
    EXPECT_EQ(buildReply(requestOf(Family::Gcu, 0x10, 0x1234, kGcuSet), reply),
              (Bytes{0x19, 0x10, 0x34, 0x12, 0x00, 0x00, 0x02, 0x00, 0xFD, 0x02, 0xAA, 0xBB, 0xB3,
                     0xF4, 0x03}));
}

TEST(SimReplyBuilder, GcuStatusOneCarriesTheErrorDetailLowByteFirst) {
    Reply reply;
    reply.status = 1;
    // With status 1 the count becomes 2, the size of the detail, though three data bytes were set.
    reply.errorDetail = 0x0102;
    reply.data = {0x55, 0x66, 0x77};  // replaced by the detail
    EXPECT_EQ(buildReply(requestOf(Family::Gcu, 0x11, 0x1234, kGcuSet), reply),
              (Bytes{0x19, 0x11, 0x34, 0x12, 0x00, 0x00, 0x02, 0x01, 0xFD, 0x02, 0x02, 0x01, 0x74,
                     0xBB, 0x03}));
}

TEST(SimReplyBuilder, GcuReplyOf256BytesOrMoreUsesTheLongForm) {
    Reply reply;
    // 243 data bytes plus the short form's 13 would make 256, the first size past the limit. The
    // counting values expose any shifted or lost byte.
    for (int i = 0; i < 243; ++i) reply.data.push_back(static_cast<std::uint8_t>(i));
    const Bytes frame = buildReply(requestOf(Family::Gcu, 0x12, 0x0001, kGcuDump), reply);
    ASSERT_EQ(frame.size(), 258u);
    // In the long form byte 9 is zero and bytes 10 and 11 hold the count low byte first (0xF3,
    // 0x00), so data starts at byte 12 and the frame is 243 + 15 = 258 bytes.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 12),
              (Bytes{0x19, 0x12, 0x01, 0x00, 0x00, 0x00, 0x14, 0x00, 0x0C, 0x00, 0xF3, 0x00}));
    EXPECT_EQ(Bytes(frame.begin() + 12, frame.end() - 3), reply.data);
    EXPECT_EQ(Bytes(frame.end() - 3, frame.end()), (Bytes{0xAB, 0xC2, 0x03}));
}

TEST(SimReplyBuilder, GcuShortFormEndsAt255Bytes) {
    Reply reply;
    // The largest short frame: 242 + 13 = 255.
    reply.data.assign(242, 0x5A);
    const Bytes frame = buildReply(requestOf(Family::Gcu, 0, 1, kGcuSet), reply);
    ASSERT_EQ(frame.size(), 255u);
    EXPECT_EQ(frame[8], 0x0D);
    EXPECT_EQ(frame[9], 242);
    EXPECT_TRUE(frame::frameCrcMatches(frame));
}

TEST(SimReplyBuilder, NodeReplyNeverUsesTheLongForm) {
    Reply reply;
    reply.data.assign(263, 0x11);
    const Bytes frame = buildReply(requestOf(Family::Node, 0, 1, kNodeRead), reply);
    ASSERT_EQ(frame.size(), 276u);
    // 263 is 0x107, so byte 9 keeps only 7, and data still starts at byte 10.
    EXPECT_EQ(frame[9], 263 & 0xFF);
    EXPECT_EQ(frame[10], 0x11);
    EXPECT_TRUE(frame::frameCrcMatches(frame));
    EXPECT_EQ(frame.back(), 0x03);
}

}  // namespace
}  // namespace cynor::sim
