// The sequence counters of both frame families wrap from 255 to 0: 257 frames in a row, each
// answered, in virtual time. (A few frames over the real wire are checked by the engine suites.)
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "seam_channel.h"

namespace cynor::seamtest {
namespace {

// Each frame's sequence byte is one more (mod 256) than the one before it.
void expectSequenceCounts(const std::vector<Bytes>& frames) {
    for (std::size_t i = 1; i < frames.size(); ++i) {
        ASSERT_GE(frames[i].size(), 2u);
        EXPECT_EQ(frames[i][1], static_cast<std::uint8_t>(frames[i - 1][1] + 1)) << "frame " << i;
    }
}

TEST_F(SeamTest, NodeSequenceWrapsAfter256Frames) {
    const int handle = openEchoing(Transport::Tcp);
    std::array<unsigned char, 277> reply{};
    for (int i = 0; i < 257; ++i) {
        int length = 0;
        ASSERT_EQ(qelPollingCommand(handle, 5, 0x21, reply.data(), &length, kTimeoutMs), CYNOR_OK)
            << "frame " << i;
    }
    const std::vector<Bytes> frames = peerOf(Transport::Tcp).writes();
    ASSERT_EQ(frames.size(), 257u);
    expectSequenceCounts(frames);
    EXPECT_EQ(frames[256][1], frames[0][1]);
}

TEST_F(SeamTest, GcuSequenceWrapsAfter256Frames) {
    const int handle = openEchoing(Transport::Tcp);
    std::vector<unsigned char> reply(300);
    for (int i = 0; i < 257; ++i) {
        int length = 299;
        int detail = 0;
        ASSERT_EQ(vqQEL412PollingCommand(handle, 0x01, reply.data(), &length, &detail, kTimeoutMs),
                  CYNOR_OK)
            << "frame " << i;
    }
    const std::vector<Bytes> frames = peerOf(Transport::Tcp).writes();
    ASSERT_EQ(frames.size(), 257u);
    expectSequenceCounts(frames);
    EXPECT_EQ(frames[256][1], frames[0][1]);
}

// Each family has its own counter: GCU frames in between leave the node sequence alone.
TEST_F(SeamTest, TheTwoFamiliesCountApart) {
    const int handle = openEchoing(Transport::Tcp);
    std::vector<unsigned char> reply(300);
    int length = 0;
    ASSERT_EQ(qelPollingCommand(handle, 5, 0x21, reply.data(), &length, kTimeoutMs), CYNOR_OK);
    for (int i = 0; i < 3; ++i) {
        int detail = 0;
        length = 299;
        ASSERT_EQ(vqQEL412PollingCommand(handle, 0x01, reply.data(), &length, &detail, kTimeoutMs),
                  CYNOR_OK);
    }
    length = 0;
    ASSERT_EQ(qelPollingCommand(handle, 5, 0x21, reply.data(), &length, kTimeoutMs), CYNOR_OK);
    const std::vector<Bytes> frames = peerOf(Transport::Tcp).writes();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[4][1], static_cast<std::uint8_t>(frames[0][1] + 1));
    EXPECT_EQ(frames[3][1], static_cast<std::uint8_t>(frames[1][1] + 2));
}

}  // namespace
}  // namespace cynor::seamtest
