// Terminals that take their time, against every transaction kind over TCP and a pseudo-terminal
// (the suite runs under both pacings): a reply after the prescribed pause, late, in pieces, in
// pieces with jitter. Every call succeeds with the terminal's whole reply, and none ends before
// the terminal's own delays have passed.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "cynor.h"
#include "support/gcu_calls.h"
#include "support/session.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

using namespace std::chrono_literals;
using sim::Family;
using sim::ReplyPacing;

constexpr std::uint8_t kEcho = 0x7E;
// The echo of a node read: the command byte as the data area; of a GCU set: the payload. A node
// polling reply announces no entry.
constexpr int kNodeEchoReply = 14;
constexpr int kNodePollingReply = 21;
constexpr std::size_t kGcuPayload = 40;
constexpr int kGcuEchoReply = kGcuPayload + 13;

struct PacingCase {
    const char* name;
    ReplyPacing pacing;
};

const PacingCase kPacings[] = {
    {"after the prescribed pause", {.delay = 250ms}},
    {"late, beyond a read's wait", {.delay = 600ms}},
    {"in 3 pieces 40 ms apart", {.delay = 5ms, .pieces = 3, .gap = 40ms}},
    {"in 4 pieces 120 ms apart", {.delay = 5ms, .pieces = 4, .gap = 120ms}},
    {"late and in pieces, with jitter", {.delay = 150ms, .jitter = 40ms, .pieces = 2, .gap = 60ms}},
};

// The least time a reply with this pacing takes to arrive whole.
long long leastMs(const ReplyPacing& pacing) {
    return (pacing.delay + pacing.gap * static_cast<long long>(pacing.pieces - 1)).count();
}

struct Call {
    const char* name;
    Family family;
    std::function<int(int handle, int& length)> run;
    int replyLength;
};

const Call kCalls[] = {
    {"node read", Family::Node,
     [](int handle, int& length) {
         std::array<unsigned char, 277> reply{};
         return qelHWReadCommand(handle, kNode, kEcho, nullptr, 0, reply.data(), &length,
                                 kTimeoutMs);
     },
     kNodeEchoReply},
    {"node polling", Family::Node,
     [](int handle, int& length) {
         std::array<unsigned char, 257> reply{};
         return qelPollingCommand(handle, kNode, kEcho, reply.data(), &length, kTimeoutMs);
     },
     kNodePollingReply},
    {"gcu set", Family::Gcu,
     [](int handle, int& length) {
         GcuCall call;
         const int result = gcuSet(handle, kEcho, counting(kGcuPayload), call);
         length = call.length;
         return result;
     },
     kGcuEchoReply},
};

class SlowTerminals : public testing::TestWithParam<Transport> {};

TEST_P(SlowTerminals, EveryCallTakesTheWholeReplyAndItsTime) {
    for (const Call& call : kCalls) {
        Session session(GetParam(), call.family);
        ASSERT_TRUE(session.ready());
        for (const PacingCase& c : kPacings) {
            SCOPED_TRACE(std::string(call.name) + ", " + c.name);
            if (call.family == Family::Node) {
                session.nodeTerminal().setReplyPacing(c.pacing);
            } else {
                session.gcuTerminal().setReplyPacing(c.pacing);
            }
            int length = 0;
            const auto start = Clock::now();
            EXPECT_EQ(call.run(session.handle(), length), CYNOR_OK);
            EXPECT_GE(millisecondsSince(start), leastMs(c.pacing));
            EXPECT_EQ(length, call.replyLength);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, SlowTerminals, testing::ValuesIn(kTransports),
                         transportTestName);

}  // namespace
}  // namespace cynor::test
