// Golden request frames of both families and the boundaries between their forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/crc.h"
#include "frame/gcu_frame.h"
#include "frame/node_frame.h"
#include "support/frame_bytes.h"

namespace cynor::frame {
namespace {

using test::Bytes;
using test::counting;
using test::withTrailer;

// Payloads count up from here.
constexpr std::uint8_t kPayloadStart = 0x40;

// Copies the viewed bytes, as std::span has no == to compare them with an expected frame.
Bytes toVector(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// The parts every frame shares: start byte, CRC over everything before it, end byte.
void expectWellClosed(const Bytes& frame) {
    // 13 bytes is a set or node frame without payload. The assertion also keeps front() and back()
    // from being called on an empty, refused frame.
    ASSERT_GE(frame.size(), 13u);
    EXPECT_EQ(frame.front(), 0x19);
    EXPECT_EQ(frame.back(), 0x03);
    EXPECT_TRUE(frameCrcMatches(frame));
}

TEST(GcuFrames, GoldenFrames) {
    EXPECT_EQ(buildGcuSetFrame({.sequence = 0, .unit = 1, .command = 4}, {}),
              test::kGoldenGcuSetFrame);
    EXPECT_EQ(buildGcuPollingFrame({.sequence = 0, .unit = 1, .command = 1}),
              test::kGoldenGcuPollingFrame);
}

TEST(GcuFrames, UnitAddressLowByteFirst) {
    const Bytes frame = buildGcuPollingFrame({.sequence = 9, .unit = 0x1234, .command = 7});
    ASSERT_EQ(frame.size(), kGcuPollingFrameSize);
    EXPECT_EQ(frame[1], 9);
    EXPECT_EQ(frame[2], 0x34);
    EXPECT_EQ(frame[3], 0x12);
    expectWellClosed(frame);
}

TEST(GcuFrames, DumpOfTwoBytes) {
    const Bytes payload{0xAB, 0xCD};
    // A dump has no command byte, so its length counts the payload alone: 02, with the complement
    // FD before it.
    const Bytes frame = buildGcuDumpFrame({.sequence = 5, .unit = 0x0201}, payload);
    EXPECT_EQ(frame,
              withTrailer({0x19, 0x05, 0x01, 0x02, 0x00, 0x00, 0x14, 0xFD, 0x02, 0xAB, 0xCD}));
}

struct FormCase {
    const char* name;
    bool dump;
    std::size_t payload;
    std::size_t frameSize;
    bool longForm;
    // The complement of the length byte, or in the long form of both length bytes XORed. Set 242
    // has length 243 = 0xF3 and gives 0x0C; set 243 has 0x00F4 and gives ~(0xF4 ^ 0x00) = 0x0B.
    std::uint8_t check;  // byte 7
};

TEST(GcuFrames, ShortAndLongFormBoundaries) {
    // The form depends on the length field, not on the payload: 243 is the last short length and
    // 244 the first long one. A set frame counts its command byte too, so it changes over one
    // payload byte earlier than a dump. At that point the size jumps from 255 to 258, by one
    // payload byte and two more length bytes.
    const FormCase cases[] = {
        {"set 0", false, 0, 13, false, 0xFE},
        {"set 242", false, 242, 255, false, 0x0C},
        {"set 243", false, 243, 258, true, 0x0B},
        {"set 65534", false, 65534, 65549, true, static_cast<std::uint8_t>(~(0xFF ^ 0xFF))},
        {"dump 243", true, 243, 255, false, 0x0C},
        {"dump 244", true, 244, 258, true, 0x0B},
        {"dump 65535", true, 65535, 65549, true, static_cast<std::uint8_t>(~(0xFF ^ 0xFF))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes payload = counting(c.payload, kPayloadStart);
        const GcuFrameFields fields{.sequence = 3, .unit = 1, .command = 0x21};
        const Bytes frame =
            c.dump ? buildGcuDumpFrame(fields, payload) : buildGcuSetFrame(fields, payload);
        ASSERT_EQ(frame.size(), c.frameSize);
        expectWellClosed(frame);
        EXPECT_EQ(frame[6], c.dump ? 0x14 : 0x02);
        EXPECT_EQ(frame[7], c.check);
        const std::size_t length = c.payload + (c.dump ? 0 : 1);
        std::size_t bodyAt = 9;
        if (c.longForm) {
            // The long form has 0 where the short form has its length; the real length follows,
            // low byte first, and moves the body from byte 9 to byte 11.
            EXPECT_EQ(frame[8], 0x00);
            EXPECT_EQ(frame[9], length & 0xFF);
            EXPECT_EQ(frame[10], length >> 8);
            bodyAt = 11;
        } else {
            EXPECT_EQ(frame[8], length);
        }
        if (!c.dump) {
            EXPECT_EQ(frame[bodyAt], 0x21);
            ++bodyAt;
        }
        // The last three bytes are the CRC and the end byte.
        EXPECT_EQ(Bytes(frame.begin() + static_cast<long>(bodyAt), frame.end() - 3), payload);
    }
}

TEST(GcuFrames, LengthFieldOverflowIsRefused) {
    // The command byte makes this length 65536, one more than 16 bits can hold. A dump reaches
    // that only with 65536 payload bytes, so each limit lies just above the largest case in the
    // table above.
    EXPECT_TRUE(buildGcuSetFrame({}, counting(65535, kPayloadStart)).empty());
    EXPECT_TRUE(buildGcuDumpFrame({}, counting(65536, kPayloadStart)).empty());
}

TEST(NodeFrames, GoldenReadFrame) {
    NodeWorkBuffer work;
    // Filled with a nonzero value first, so that bytes the builder leaves alone cannot pass for
    // zero-filled ones.
    work.fill(0xEE);
    const Bytes frame = toVector(buildNodeFrame(
        work, {.sequence = 0, .node = 1, .type = NodeFrameType::Read, .command = 4}, {}));
    // Same layout as the GCU set frame with node 1 in byte 2 and type 0x00.
    EXPECT_EQ(frame, withTrailer({0x19, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x01, 0x04}));
    // The rest of the work buffer is zero-filled.
    for (std::size_t i = frame.size(); i < work.size(); ++i) {
        ASSERT_EQ(work[i], 0) << i;
    }
}

struct NodeCase {
    const char* name;
    NodeFrameType type;
    std::size_t payload;
    std::uint8_t lengthByte;
};

// Node frames have no long form: the length byte is payload + 1 cut to 8 bits. A payload of 255
// gives 256 and so 0x00, and 267 gives 268 = 0x10C and so 0x0C. From 255 on the byte no longer
// tells the real size.
TEST(NodeFrames, TypesAndPayloadSizes) {
    const NodeCase cases[] = {
        {"write empty", NodeFrameType::Write, 0, 0x01},
        {"write 5", NodeFrameType::Write, 5, 0x06},
        {"write 254", NodeFrameType::Write, 254, 0xFF},
        {"write 255 wraps the length byte", NodeFrameType::Write, 255, 0x00},
        {"write 267 fills the work buffer", NodeFrameType::Write, 267, 0x0C},
        {"polling", NodeFrameType::Polling, 0, 0x01},
        {"restart", NodeFrameType::Restart, 0, 0x01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodeWorkBuffer work;
        const Bytes payload = counting(c.payload, kPayloadStart);
        const Bytes frame = toVector(buildNodeFrame(
            work, {.sequence = 200, .node = 0x7F, .type = c.type, .command = 0x33}, payload));
        ASSERT_EQ(frame.size(), c.payload + 13);
        expectWellClosed(frame);
        EXPECT_EQ(frame[1], 200);
        EXPECT_EQ(frame[2], 0x7F);
        EXPECT_EQ(frame[6], static_cast<std::uint8_t>(c.type));
        EXPECT_EQ(frame[8], c.lengthByte);
        // The complement is taken of the byte after wrapping. The cast is needed because ~ works
        // on int and would give a negative number.
        EXPECT_EQ(frame[7], static_cast<std::uint8_t>(~c.lengthByte));
        EXPECT_EQ(frame[9], 0x33);
        EXPECT_EQ(Bytes(frame.begin() + 10, frame.end() - 3), payload);
    }
}

TEST(NodeFrames, PayloadBeyondWorkBufferIsRefused) {
    NodeWorkBuffer work;
    // 268 + 13 = 281 bytes, one more than the 280 that a payload of 267 fills.
    EXPECT_TRUE(
        buildNodeFrame(work, {.type = NodeFrameType::Write}, counting(268, kPayloadStart)).empty());
}

}  // namespace
}  // namespace cynor::frame
