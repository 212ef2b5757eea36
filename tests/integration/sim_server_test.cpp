// The one server behind the simulator and the hostile terminal, through their C++ interfaces:
// the request log is a ring with the count of all, finished streams are reaped, a terminal's
// own pacing times its honest replies (and a fault's bytes keep it), and the stream scripts
// the planners derive.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fault_planner.h"
#include "frame/crc.h"
#include "hostile_terminal.h"
#include "simulator.h"
#include "stream_script.h"
#include "support/frame_bytes.h"
#include "support/streams.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

using namespace std::chrono_literals;
using sim::StreamEnd;
using sim::StreamScript;

std::size_t threadCount() {
    std::size_t count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
        ::closedir(tasks);
    }
    return count;
}

TEST(SimServer, TheRequestLogKeepsTheNewestAndCountsThemAll) {
    sim::Simulator sim({.requestLogSize = 3});
    sim.node(1);
    Stream host = Stream::connectTcp(sim.listenTcp());
    for (std::uint8_t sequence = 0; sequence < 5; ++sequence) {
        const Bytes request = nodeRequest(sequence, 1, sim::kNodeRead, 0x01);
        ASSERT_TRUE(host.write(request));
        ASSERT_TRUE(answersRequest(host.readReply(), request));
    }
    EXPECT_TRUE(sim.waitForFrames(5, 1000ms));
    EXPECT_EQ(sim.receivedCount(), 5u);
    const auto frames = sim.receivedFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames.front(), nodeRequest(2, 1, sim::kNodeRead, 0x01));
    EXPECT_EQ(frames.back(), nodeRequest(4, 1, sim::kNodeRead, 0x01));
    sim.clearReceived();
    EXPECT_EQ(sim.receivedCount(), 0u);
    EXPECT_TRUE(sim.receivedRequests().empty());
}

TEST(SimServer, FinishedStreamsAreReapedOnEveryServer) {
    sim::Simulator simulator;
    simulator.node(1);
    sim::HostileTerminal hostile(sim::Hostility::Honest);
    const std::uint16_t ports[] = {simulator.listenTcp(), hostile.listenTcp()};
    const std::size_t before = threadCount();
    for (const std::uint16_t port : ports) {
        for (int i = 0; i < 200; ++i) {
            Stream host = Stream::connectTcp(port);
            const Bytes request = nodeRequest(static_cast<std::uint8_t>(i), 1, sim::kNodeRead, 1);
            ASSERT_TRUE(host.write(request));
            ASSERT_TRUE(answersRequest(host.readReply(), request)) << i;
        }
    }
    // One more connection each lets the accepting threads reap the last ones.
    for (const std::uint16_t port : ports) Stream::connectTcp(port);
    std::this_thread::sleep_for(100ms);
    for (const std::uint16_t port : ports) Stream::connectTcp(port);
    EXPECT_LT(threadCount(), before + 10) << "threads of finished streams are joined";
}

// When each byte of a reply arrived, from the request's write.
struct Timed {
    Bytes bytes;
    std::vector<long long> at;
};

Timed timedReply(Stream& host, const Bytes& request, std::size_t size) {
    Timed timed;
    const auto start = Clock::now();
    EXPECT_TRUE(host.write(request));
    while (timed.bytes.size() < size) {
        const Bytes piece = host.readOnce(2000ms);
        if (piece.empty()) break;
        timed.bytes.insert(timed.bytes.end(), piece.begin(), piece.end());
        timed.at.push_back(millisecondsSince(start));
    }
    return timed;
}

TEST(SimServer, ATerminalsPacingTimesItsRepliesAndAFaultsBytesKeepIt) {
    sim::Simulator sim;
    sim.node(1).setReplyPacing({.delay = 120ms, .pieces = 2, .gap = 80ms});
    Stream host = Stream::connectTcp(sim.listenTcp());
    const Bytes request = nodeRequest(1, 1, sim::kNodeRead, 0x01);
    // Clock read: 13 bytes around the command byte and 7 clock bytes.
    const Timed honest = timedReply(host, request, 21);
    EXPECT_TRUE(answersRequest(honest.bytes, request));
    ASSERT_EQ(honest.at.size(), 2u);
    EXPECT_GE(honest.at[0], 110);
    EXPECT_GE(honest.at[1] - honest.at[0], 60);

    sim::Fault wrongCrc;
    wrongCrc.wrongCrc = true;
    wrongCrc.times = 1;
    sim.addFault({sim::Family::Node, 0x01, std::nullopt}, wrongCrc);
    const Timed spoiled = timedReply(host, nodeRequest(2, 1, sim::kNodeRead, 0x01), 21);
    ASSERT_EQ(spoiled.at.size(), 2u);
    EXPECT_GE(spoiled.at[0], 110);
    EXPECT_FALSE(frame::frameCrcMatches(spoiled.bytes));
}

TEST(SimServer, ScriptsKeepTheirTimingWhenTheirBytesChange) {
    StreamScript script = StreamScript::of(counting(10));
    script.splitInto(3, 40ms);
    script.delayBy(100ms);
    ASSERT_EQ(script.chunks.size(), 3u);
    EXPECT_EQ(script.chunks[0].bytes.size(), 4u);
    EXPECT_EQ(script.chunks[0].pause, 100ms);
    EXPECT_EQ(script.chunks[2].pause, 40ms);
    // Fewer bytes: the boundaries that still fit stay; more: the last chunk takes the rest.
    StreamScript shorter = script;
    shorter.replaceBytes(counting(6, 0x80));
    ASSERT_EQ(shorter.chunks.size(), 2u);
    EXPECT_EQ(shorter.chunks[1].bytes, counting(2, 0x84));
    StreamScript longer = script;
    longer.replaceBytes(counting(14, 0x80));
    EXPECT_EQ(longer.bytes(), counting(14, 0x80));
    EXPECT_EQ(longer.chunks[2].bytes.size(), 6u);
    EXPECT_EQ(longer.describe(4),
              "80 81 82 83 ... (14 bytes) after 100 ms in 3 pieces 40 ms apart");
}

TEST(SimServer, FaultsDeriveTheirScriptsInTheStatedOrder) {
    const sim::Request request = parsedRequest(sim::Family::Node, sim::kNodeRead, 0x01);
    sim::Reply reply;
    reply.data = {0x01};
    const StreamScript honest = StreamScript::of(shortReply(sim::kNodeRead, 0, {0x01}));
    const auto fault = [](auto change) {
        sim::Fault made;
        change(made);
        return made;
    };
    struct Case {
        const char* name;
        sim::Fault fault;
        std::size_t size;
        StreamEnd end;
        std::size_t chunks;
    };
    const Case cases[] = {
        {"silent", fault([](sim::Fault& f) { f.silent = true; }), 0, StreamEnd::None, 0},
        {"close", fault([](sim::Fault& f) { f.closeConnection = true; }), 0, StreamEnd::CloseSocket,
         0},
        {"stray and truncate", fault([](sim::Fault& f) {
             f.truncateTo = 5;
             f.strayBefore = {0xEE, 0xEE};
         }),
         7, StreamEnd::None, 1},
        {"pieces", fault([](sim::Fault& f) { f.pieces = 3; }), 14, StreamEnd::None, 3},
        {"raw", fault([](sim::Fault& f) {
             f.rawReply = Bytes{1, 2, 3};
         }),
         3, StreamEnd::None, 1},
    };
    for (const Case& c : cases) {
        const StreamScript script = sim::spoil(request, reply, honest, c.fault);
        EXPECT_EQ(script.size(), c.size) << c.name;
        EXPECT_EQ(script.end, c.end) << c.name;
        EXPECT_EQ(script.chunks.size(), c.chunks) << c.name;
    }
    sim::Reply silentTerminal;
    silentTerminal.silent = true;
    const sim::Fault raw = fault([](sim::Fault& f) { f.rawReply = Bytes{1}; });
    EXPECT_TRUE(sim::spoil(request, silentTerminal, {}, raw).sendsNothing());
}

}  // namespace
}  // namespace cynor::test
