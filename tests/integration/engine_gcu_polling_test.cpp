// GCU-addressed polling through its export: the gather loop, the CRC check and the checks
// that follow it, against the simulator over loopback TCP.
#include <gtest/gtest.h>

#include <chrono>

#include "cynor.h"
#include "support/faults.h"
#include "support/frame_bytes.h"
#include "support/gcu_calls.h"
#include "support/session.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

using sim::Family;
using sim::Fault;
using namespace std::chrono_literals;

TEST(GcuEngine, PollingReplies) {
    struct Case {
        const char* name;
        Fault fault;
        unsigned timeoutMs;
        int result;
        int length;  // the caller passed 77
    };
    Bytes badEndOk = replyOfSize(20, 0);
    badEndOk.back() = 0x55;
    Bytes badEndStatus3 = replyOfSize(20, 3);
    badEndStatus3.back() = 0x55;
    const Case cases[] = {
        {"11 bytes, status 0", rawFault(replyOfSize(11, 0)), kTimeoutMs, 0, 11},
        {"11 bytes, status 1", rawFault(replyOfSize(11, 1)), kTimeoutMs, 1003, 11},
        {"status 0 skips the end byte check", rawFault(badEndOk), kTimeoutMs, 0, 20},
        {"status 3 with a bad end byte", rawFault(badEndStatus3), kTimeoutMs, 1005, 20},
        {"CRC never matches", wrongCrcFault(), 50, 1006, 77},
        {"4 pieces", piecesFault(4, 150ms, rawFault(replyOfSize(40))), kTimeoutMs, 0, 40},
        {"20 pieces, 11 reads", piecesFault(20, 150ms, rawFault(replyOfSize(60))), kTimeoutMs, 1006,
         77},
    };
    for (const auto& c : cases) {
        Session t(Transport::Tcp, Family::Gcu);
        ASSERT_TRUE(t.ready());
        t.spoilReplies(0x01, c.fault);
        GcuCall call;
        call.length = 77;
        EXPECT_EQ(gcuPoll(t.handle(), 0x01, call, c.timeoutMs), c.result) << c.name;
        EXPECT_EQ(call.length, c.length) << c.name;
    }
}

TEST(GcuEngine, PollingTimeoutFloor) {
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    t.spoilReplies(0x01, silentFault());
    for (const unsigned timeout : {0u, 9u}) {
        GcuCall call;
        const auto start = Clock::now();
        EXPECT_EQ(gcuPoll(t.handle(), 0x01, call, timeout), CYNOR_E_TIMEOUT);
        EXPECT_GE(millisecondsSince(start), 10 + 200 + 10);
    }
}

// Frames on the wire carry one sequence number after the other; the wrap from 255 to 0 after
// 256 frames is checked over the in-memory seam (tests/seam/sequence_wrap_test.cpp).
TEST(GcuEngine, SequenceCountsUpOnTheWire) {
    Session t(Transport::Tcp, Family::Gcu);
    ASSERT_TRUE(t.ready());
    for (int i = 0; i < 5; ++i) {
        GcuCall call;
        call.reply.resize(300);
        call.length = 299;
        ASSERT_EQ(gcuPoll(t.handle(), 0x01, call), 0);
    }
    const auto frames = t.frames();
    ASSERT_EQ(frames.size(), 5u);
    expectSequenceCountsOn(frames);
}

}  // namespace
}  // namespace cynor::test
