// How many reply bytes each node-addressed command collects: a reply that fills the command's
// capacity is taken whole, one byte more leaves its CRC outside what is read.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "cynor.h"
#include "frame/crc.h"
#include "support/frame_bytes.h"
#include "support/session.h"

namespace cynor::test {
namespace {

struct Command {
    const char* name;
    std::uint8_t command;
    std::uint8_t frameType;
    std::size_t capacity;
    std::function<int(int handle)> call;
};

const std::uint8_t kCard[] = {0x01, 0x02, 0x03, 0x04};
const std::uint8_t kMemory[] = {0x55, 0x66};

const Command kCommands[] = {
    {"qelGetDateTime", 1, sim::kNodeRead, 40,
     [](int h) {
         char date[12] = {};
         char time[7] = {};
         return qelGetDateTime(h, kNode, date, time, kTimeoutMs);
     }},
    {"qelSetDateTime", 1, sim::kNodeWrite, 30,
     [](int h) { return qelSetDateTime(h, kNode, "202403155", "134509", kTimeoutMs); }},
    {"qelSetMemoryData", 12, sim::kNodeWrite, 30,
     [](int h) { return qelSetMemoryData(h, kNode, kMemory, 0x10, 2, kTimeoutMs); }},
    {"qelEraseFlash", 20, sim::kNodeWrite, 30,
     [](int h) { return qelEraseFlash(h, kNode, kTimeoutMs); }},
    {"qelDeleteAllLog", 8, sim::kNodeWrite, 30,
     [](int h) { return qelDeleteAllLog(h, kNode, kTimeoutMs); }},
    {"qelDeleteAllCard", 7, sim::kNodeWrite, 30,
     [](int h) { return qelDeleteAllCard(h, kNode, kTimeoutMs); }},
    {"qelRestartSet", 9, sim::kNodeWrite, 30,
     [](int h) { return qelRestartSet(h, kNode, kTimeoutMs); }},
    {"qelAddCard", 4, sim::kNodeWrite, 30,
     [](int h) { return qelAddCard(h, kNode, kCard, 4, kTimeoutMs); }},
    {"qelDelCard", 6, sim::kNodeWrite, 30,
     [](int h) { return qelDelCard(h, kNode, kCard, 4, kTimeoutMs); }},
    {"qelAddZCard", 4, sim::kNodeWrite, 30,
     [](int h) { return qelAddZCard(h, kNode, "12345", 5, kTimeoutMs); }},
    {"qelDelZCard", 6, sim::kNodeWrite, 30,
     [](int h) { return qelDelZCard(h, kNode, "12345", 5, kTimeoutMs); }},
};

// A valid status-0 reply to command of exactly size bytes.
Bytes capacityReply(std::uint8_t command, std::size_t size) {
    Bytes data(size - 13);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 37 + 0x5B);
    }
    data[0] = command;
    return shortReply(sim::kNodeWrite, 0, data);
}

TEST(NodeReplyCapacity, EachCommandCollectsAtMostItsCapacity) {
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.name);
        // One simulator and channel per command, so the byte a too-long reply leaves in the
        // socket cannot reach another command's reply.
        Session session;
        ASSERT_TRUE(session.ready());
        session.scriptReply(c.command, capacityReply(c.command, c.capacity), c.frameType);
        EXPECT_EQ(c.call(session.handle()), CYNOR_OK);
        const Bytes tooLong = capacityReply(c.command, c.capacity + 1);
        // What fits the capacity must not end in a matching CRC by chance.
        ASSERT_FALSE(frame::frameCrcMatches(Bytes(tooLong.begin(), tooLong.end() - 1)));
        session.scriptReply(c.command, tooLong, c.frameType);
        EXPECT_EQ(c.call(session.handle()), CYNOR_E_CRC_OR_STATUS2);
    }
}

}  // namespace
}  // namespace cynor::test
