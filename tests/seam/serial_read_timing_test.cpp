// When a serial read completes, in virtual time: bytes that already wait when it starts are
// taken at its start, so it completes 50 ms after the start (the port's interval) and hands its
// result over 10 ms later; bytes that arrive later count from their arrival.
#include <gtest/gtest.h>

#include <array>

#include "seam_channel.h"

namespace cynor::seamtest {
namespace {

struct ReadCase {
    const char* name;
    std::uint32_t sendAfterMs;  // from the read's start; 0: the bytes wait already
    std::uint64_t completesAtMs;
};

TEST_F(SeamTest, ASerialReadCountsItsIntervalFromTheBytesItFinds) {
    const ReadCase cases[] = {
        // 50 ms interval + 10 ms before the result is fetched.
        {"bytes waiting at the start", 0, 50 + 10},
        // They arrive during the 10 ms after the start pends: 5 + 50 + 10.
        {"bytes 5 ms after the start", 5, 5 + 50 + 10},
        {"bytes 30 ms after the start", 30, 30 + 50 + 10},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        memory::reset();
        int handle = -1;
        ASSERT_EQ(openTo(Transport::Serial, handle), CYNOR_OK);
        memory::Peer peer = peerOf(Transport::Serial);
        if (c.sendAfterMs == 0) {
            peer.send(Bytes{1, 2, 3});
            platform::sleepMs(40);  // the host comes to read 40 ms later
        }
        const std::uint64_t start = memory::now();
        if (c.sendAfterMs != 0) {
            peer.send(Bytes{1, 2, 3}, c.sendAfterMs);
        }
        std::array<unsigned char, 64> buffer{};
        int length = 32;
        EXPECT_EQ(CYNORReadData(handle, buffer.data(), &length, 1000), CYNOR_OK);
        EXPECT_EQ(length, 3);
        EXPECT_EQ(memory::now() - start, c.completesAtMs);
        CYNORCloseChannel(handle);
    }
}

}  // namespace
}  // namespace cynor::seamtest
