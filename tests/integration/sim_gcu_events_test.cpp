// The simulated GCU terminal's events on the wire: both models' layouts, how one reply groups
// pending events, the control command that queues events and chooses the model, and the
// polling frames of units above 255 on any endpoint.
#include <gtest/gtest.h>

#include <string>

#include "gcu_events.h"
#include "simulator.h"
#include "support/bytes.h"
#include "support/frame_bytes.h"
#include "support/streams.h"

namespace cynor::simtest {
namespace {

using test::answersRequest;
using test::Bytes;
using test::gcuRequest;
using test::Stream;

using sim::GcuEvent;
using sim::GcuEventLog;
using sim::GcuModel;

TEST(SimGcuEvents, TimestampsPackAsTerminalsStoreThem) {
    EXPECT_EQ(sim::packTimestamp(2023, 5, 17, 13, 45, 30), 0x5D62DB5Eu);
    EXPECT_EQ(sim::packTimestamp(2006, 9, 5, 17, 41, 15), 0x1A4B1A4Fu);
    EXPECT_EQ(sim::packTimestamp(2000, 0, 0, 0, 0, 0), 0u);
}

TEST(SimGcuEvents, RawEventLayouts) {
    const GcuEvent event{
        .timestamp = 0x1A4B1A4F, .status = 0xA7, .codeA = 5, .codeB = 12, .text = "AB"};
    EXPECT_EQ(sim::rawEventSize(GcuModel::Qel412, event), 9u);
    EXPECT_EQ(sim::rawEvent(GcuModel::Qel412, event, 10),
              (Bytes{0x4F, 0x1A, 0x4B, 0x1A, 0xA7, 0x5C, 'A', 'B', 0x00, 0x00}));
    const GcuEvent event437{
        .timestamp = 0x1A4B1A4F, .status = 0x0E, .codeA = 92, .codeB = 7, .text = "AB"};
    EXPECT_EQ(sim::rawEventSize(GcuModel::Qel437, event437), 12u);
    EXPECT_EQ(sim::rawEvent(GcuModel::Qel437, event437, 12),
              (Bytes{0x0E, 0x07, 0x00, 0x00, 0x4F, 0x1A, 0x4B, 0x1A, 0x5C, 'A', 'B', 0x00}));
}

TEST(SimGcuEvents, OneReplyTakesEventsOfOneSize) {
    GcuEventLog log;
    log.inject({.text = "1"});
    log.inject({.text = "12345"});
    const Bytes data = log.takePollingData();
    // Both events take the longer one's 12 bytes.
    ASSERT_EQ(data.size(), 1u + 2 * 12);
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(Bytes(data.begin() + 7, data.begin() + 13), (Bytes{'1', 0, 0, 0, 0, 0}));
    EXPECT_EQ(log.pending(), 0u);
    EXPECT_EQ(log.takePollingData(), Bytes{0x00});
}

TEST(SimGcuEvents, RepliesStayWithin1023Bytes) {
    struct Case {
        std::size_t queued;
        std::size_t textLength;
        std::size_t firstReply;  // events in the first reply
    };
    const Case cases[] = {
        {300, 0, 143},  // 7-byte events: 16 + 143 x 7 = 1017 bytes
        {100, 17, 41},  // 24-byte events: 16 + 41 x 24 = 1000 bytes
        {10, 500, 3},   // texts are cut to 255 characters: 262-byte events
    };
    for (const Case& c : cases) {
        GcuEventLog log;
        for (std::size_t i = 0; i < c.queued; ++i)
            log.inject({.text = std::string(c.textLength, 'x')});
        const Bytes data = log.takePollingData();
        EXPECT_EQ(data[0], c.firstReply) << c.queued;
        EXPECT_LE(data.size() + 15, GcuEventLog::kMaxPollingReply) << c.queued;
        EXPECT_EQ(log.pending(), c.queued - c.firstReply) << c.queued;
    }
}

TEST(SimGcuEvents, ControlCommand) {
    GcuEventLog log;
    const GcuEvent event{
        .timestamp = 0x01020304, .status = 3, .codeA = 4, .codeB = 5, .text = "HOST"};
    EXPECT_TRUE(log.control(sim::queueEventControl(event)));
    EXPECT_TRUE(log.control(sim::chooseModelControl(GcuModel::Qel437)));
    EXPECT_EQ(log.model(), GcuModel::Qel437);
    const Bytes data = log.takePollingData();
    EXPECT_EQ(data, (Bytes{0x01, 0x03, 0x05, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x04, 'H', 'O',
                           'S', 'T', 0x00}));
    for (const Bytes& refused :
         {Bytes{}, Bytes{0x01, 0x00}, Bytes{0x02, 0x00, 0x00}, Bytes{0x02, 0x9C}, Bytes{0x09}}) {
        EXPECT_FALSE(log.control(refused)) << refused.size();
    }
    EXPECT_TRUE(log.control(Bytes{0x02, 0x9C, 0x01}));  // 412
    EXPECT_EQ(log.model(), GcuModel::Qel412);
}

// Node frames carry 0 in byte 3, so a polling frame of a unit above 255 can only be
// GCU-addressed: an endpoint whose polling frames are node-addressed serves it as such.
TEST(SimGcuEvents, PollingFramesOfUnitsAbove255AreGcuAddressedEverywhere) {
    sim::Simulator simulator;
    const std::uint16_t port = simulator.listenTcp("127.0.0.1", 0, sim::Family::Node);
    ASSERT_NE(port, 0);
    simulator.gcu(0x0102).injectEvent({.text = "Z"});
    simulator.node(1);
    Stream client = Stream::connectTcp(port);
    const Bytes poll = gcuRequest(4, 0x0102, sim::kGcuPolling, 0x01, {}, true);
    ASSERT_TRUE(client.write(poll));
    const Bytes reply = client.readReply();
    ASSERT_TRUE(answersRequest(reply, poll));
    EXPECT_EQ(reply[10], 1);
    const auto requests = simulator.receivedRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].family, sim::Family::Gcu);
    EXPECT_EQ(requests[0].address, 0x0102);
    // A unit at or below 255 keeps the endpoint's family.
    const Bytes nodePoll = gcuRequest(5, 0x0001, sim::kGcuPolling, 0x01, {}, true);
    ASSERT_TRUE(client.write(nodePoll));
    ASSERT_TRUE(answersRequest(client.readReply(), nodePoll));
    EXPECT_EQ(simulator.receivedRequests().back().family, sim::Family::Node);
}

TEST(SimGcuEvents, ControlCommandReachesTheTerminalOverTheWire) {
    sim::Simulator simulator;
    simulator.gcu(7);
    const std::uint16_t port = simulator.listenTcp("127.0.0.1", 0, sim::Family::Gcu);
    ASSERT_NE(port, 0);
    Stream client = Stream::connectTcp(port);
    const Bytes control = gcuRequest(0, 7, sim::kGcuSet, sim::kEventControlCommand,
                                     sim::queueEventControl({.text = "W"}), true);
    ASSERT_TRUE(client.write(control));
    const Bytes reply = client.readReply();
    ASSERT_TRUE(answersRequest(reply, control));
    EXPECT_EQ(reply[7], 0);
    EXPECT_EQ(simulator.gcu(7).pendingEvents(), 1u);
}

}  // namespace
}  // namespace cynor::simtest
