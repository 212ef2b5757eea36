// A NULL reply-length pointer of an export whose length is the reply buffer's capacity on the
// way in is refused with 1001 before the channel is touched: no frame goes out, no sequence
// number is taken, no byte is read, and the buffer stays as it was. Against the simulator over
// loopback TCP and a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cynor.h"
#include "frame/crc.h"
#include "support/bytes.h"
#include "support/faults.h"
#include "support/frame_bytes.h"
#include "support/session.h"

namespace {

using namespace cynor::test;
using cynor::sim::Family;

// The node the calls address, made in each session's simulator.
constexpr int kNode = 3;
// The simulator's echo command in both families: status 0, the payload as data (the node
// terminal puts the command byte first).
constexpr std::uint8_t kNodeCommand = cynor::sim::NodeTerminal::kEchoCommand;
constexpr std::uint8_t kGcuEcho = cynor::sim::GcuTerminal::kEchoCommand;
constexpr std::uint8_t kGcuPollCommand = 0x01;
// What a caller that does pass a length states: a buffer of this capacity and one byte more.
constexpr int kCapacity = 64;
const unsigned char kPayload[] = {0x01, 0x02, 0x03};

int hwRead(int handle, unsigned char* reply, int* length) {
    return qelHWReadCommand(handle, kNode, kNodeCommand, nullptr, 0, reply, length, kTimeoutMs);
}
int hwWrite(int handle, unsigned char* reply, int* length) {
    return qelHWWriteCommand(handle, kNode, kNodeCommand, kPayload, 3, reply, length, kTimeoutMs);
}
int nodePoll(int handle, unsigned char* reply, int* length) {
    return qelPollingCommand(handle, kNode, kNodeCommand, reply, length, kTimeoutMs);
}
int gcuSet(int handle, unsigned char* reply, int* length) {
    int detail = 0;
    return vqQEL412Set(handle, kGcuEcho, kPayload, 3, reply, length, &detail, kTimeoutMs);
}
int gcuPoll(int handle, unsigned char* reply, int* length) {
    int detail = 0;
    return vqQEL412PollingCommand(handle, kGcuPollCommand, reply, length, &detail, kTimeoutMs);
}

struct TransactionCase {
    const char* name;
    Family family;  // whose polling frames the terminal's endpoint answers
    int (*run)(int handle, unsigned char* reply, int* length);
};

const TransactionCase kTransactionCases[] = {
    {"qelHWReadCommand", Family::Node, hwRead},       {"qelHWWriteCommand", Family::Node, hwWrite},
    {"qelPollingCommand", Family::Node, nodePoll},    {"vqQEL412Set", Family::Gcu, gcuSet},
    {"vqQEL412PollingCommand", Family::Gcu, gcuPoll},
};

using ReadExport = int (*)(int, unsigned char*, int*, unsigned int);

struct ReadCase {
    const char* name;
    ReadExport read;
};

const ReadCase kReadCases[] = {
    {"CYNORReadData", CYNORReadData},
    {"qelReadData", qelReadData},
};

// A node-addressed read request the simulated terminal answers with its 14-byte echo reply.
Bytes nodeReadRequest() {
    return withTrailer({0x19, 0x00, static_cast<std::uint8_t>(kNode), 0x00, 0x00, 0x00, 0x00,
                        static_cast<std::uint8_t>(~1u), 0x01, kNodeCommand});
}
constexpr std::size_t kEchoReplySize = 14;

class NullReplyLength : public ::testing::TestWithParam<Transport> {};

TEST_P(NullReplyLength, TransactionIsRefusedBeforeAnyFrameGoesOut) {
    for (const TransactionCase& c : kTransactionCases) {
        SCOPED_TRACE(c.name);
        Session t(GetParam(), c.family);
        ASSERT_TRUE(t.ready());
        t.sim().node(kNode);
        GuardedBuffer reply(kCapacity + 1);
        int length = kCapacity;
        ASSERT_EQ(c.run(t.handle(), reply.data(), &length), CYNOR_OK);
        ASSERT_EQ(t.frames().size(), 1u);
        const std::uint8_t first = t.lastFrame()[1];

        GuardedBuffer refused(kCapacity + 1);
        EXPECT_EQ(c.run(t.handle(), refused.data(), nullptr), CYNOR_E_STATUS1_OR_BAD_NAME);
        EXPECT_TRUE(refused.untouchedFrom(0));

        // The next call's frame follows the first one, one sequence number later.
        length = kCapacity;
        ASSERT_EQ(c.run(t.handle(), reply.data(), &length), CYNOR_OK);
        ASSERT_EQ(t.frames().size(), 2u);
        EXPECT_EQ(t.lastFrame()[1], static_cast<std::uint8_t>(first + 1));
    }
}

TEST_P(NullReplyLength, RawReadIsRefusedBeforeAnyByteIsTaken) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        Session t(GetParam());
        ASSERT_TRUE(t.ready());
        t.sim().node(kNode);
        const Bytes request = nodeReadRequest();
        int written = 0;
        ASSERT_EQ(CYNORWriteData(t.handle(), request.data(), static_cast<int>(request.size()),
                                 &written, 0),
                  CYNOR_OK);

        // A read that took the reply would wait for it; the refused one takes nothing.
        GuardedBuffer refused(kCapacity + 1);
        EXPECT_EQ(c.read(t.handle(), refused.data(), nullptr, kTimeoutMs),
                  CYNOR_E_STATUS1_OR_BAD_NAME);
        EXPECT_TRUE(refused.untouchedFrom(0));

        // The whole reply is still there for the next read, from its first byte on.
        Bytes received;
        while (received.size() < kEchoReplySize) {
            std::vector<unsigned char> buffer(kCapacity + 1);
            int length = kCapacity;
            ASSERT_EQ(c.read(t.handle(), buffer.data(), &length, kTimeoutMs), CYNOR_OK);
            received.insert(received.end(), buffer.begin(), buffer.begin() + length);
        }
        ASSERT_EQ(received.size(), kEchoReplySize);
        EXPECT_EQ(received[0], 0x19);
        EXPECT_TRUE(cynor::frame::frameCrcMatches(received));
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, NullReplyLength,
                         ::testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return std::string(transportName(info.param)); });

}  // namespace
