// The simulator's endpoints, driven with raw bytes: loopback TCP (several connections at
// once) and pseudo-terminals, recording, discarded bytes, dropped connections and a prompt
// stop.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "simulator.h"
#include "support/frame_bytes.h"
#include "support/streams.h"

namespace cynor::sim {
namespace {

using std::chrono::milliseconds;
using test::answersRequest;
using test::Bytes;
using test::concat;
using test::gcuRequest;
using test::nodeRequest;
using test::Stream;

// Talks to the simulator as a host would, over real sockets and terminal devices. A test makes the
// terminals it needs, opens an endpoint, connects a stream to it and compares the reply or the
// recorded frames with what was sent. Serving goes on alongside the test, so the record is read
// only after a reply has come or waitForFrames has returned. Later tests change the conditions:
// connections dropped on purpose, a stop followed by a new start, and a process that has run out
// of descriptors.
TEST(SimTransport, AnswersNodeAndGcuFramesOverTcp) {
    Simulator sim;
    for (std::uint8_t number : {1, 2, 3, 4}) sim.node(number);
    sim.gcu(0x0102);
    const std::uint16_t port = sim.listenTcp();
    ASSERT_NE(port, 0);
    Stream client = Stream::connectTcp(port);
    ASSERT_TRUE(client.valid());
    const Bytes frames[] = {
        nodeRequest(0, 1, kNodeRead, 0x01),
        nodeRequest(1, 2, kNodeWrite, 0x02, {0xA1, 0xA2}),
        nodeRequest(2, 3, kNodePolling, 0x03),
        nodeRequest(3, 4, kNodeRestart, 0x00),
        gcuRequest(0, 0x0102, kGcuSet, 0x04, {0xB1}, true),
        gcuRequest(1, 0x0102, kGcuDump, 0, {0x00, 0x01}, true),
        gcuRequest(2, 0x0102, kGcuSet, 0x05, Bytes(1000, 0xC3), false),
    };
    // The next frame goes out only after the last one is answered, so each reply can be matched to
    // its request.
    for (const Bytes& frame : frames) {
        ASSERT_TRUE(client.write(frame));
        EXPECT_TRUE(answersRequest(client.readReply(), frame));
    }
    EXPECT_EQ(sim.receivedFrames().size(), std::size(frames));
}

TEST(SimTransport, GcuPollingEndpointAnswersPollingInTheGcuFamily) {
    Simulator sim;
    sim.gcu(1);
    // Port 0 lets the system pick a free port. The family is given here because this endpoint is
    // to take polling frames as GCU requests.
    const std::uint16_t port = sim.listenTcp("127.0.0.1", 0, Family::Gcu);
    Stream client = Stream::connectTcp(port);
    const Bytes& polling = test::kGoldenGcuPollingFrame;
    ASSERT_TRUE(client.write(polling));
    EXPECT_TRUE(answersRequest(client.readReply(), polling));
    ASSERT_EQ(sim.receivedRequests().size(), 1u);
    EXPECT_EQ(sim.receivedRequests()[0].family, Family::Gcu);
}

TEST(SimTransport, ServesSeveralConnectionsAtOnce) {
    Simulator sim;
    sim.node(1);
    const std::uint16_t port = sim.listenTcp();
    std::vector<Stream> clients;
    // All connections are open before the first request, so a server that finished one connection
    // before taking the next would leave the others without a reply.
    for (int i = 0; i < 4; ++i) clients.push_back(Stream::connectTcp(port));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(clients[i].write(nodeRequest(static_cast<std::uint8_t>(i), 1, kNodeRead, 1)));
    }
    // Every connection gets its own reply, whatever order they are read in.
    for (std::size_t i = clients.size(); i-- > 0;) {
        const Bytes reply = clients[i].readReply();
        // The size is checked before indexing. Byte 1 of the reply repeats the sequence number,
        // which was set to the client's index.
        ASSERT_GE(reply.size(), 13u);
        EXPECT_EQ(reply[1], i);
    }
}

TEST(SimTransport, AFrameWrittenInPiecesAfterGarbageIsAnsweredOnce) {
    Simulator sim;
    sim.node(9);
    Stream client = Stream::connectTcp(sim.listenTcp());
    const Bytes garbage{0x55, 0x19, 0x03, 0xFF};
    const Bytes frame = nodeRequest(5, 9, kNodeWrite, 0x10, Bytes(260, 0x19));
    const Bytes all = concat({garbage, frame});
    // The first piece holds the 4 garbage bytes and 46 bytes of the frame; std::min shortens the
    // last piece to what is left.
    for (std::size_t offset = 0; offset < all.size(); offset += 50) {
        ASSERT_TRUE(client.write(
            Bytes(all.begin() + offset, all.begin() + std::min(offset + 50, all.size()))));
        // The pause makes it likely that the pieces arrive in separate reads, as TCP may join
        // writes that follow closely.
        std::this_thread::sleep_for(milliseconds{5});
    }
    EXPECT_TRUE(answersRequest(client.readReply(), frame));
    ASSERT_TRUE(sim.waitForFrames(1, milliseconds{2000}));
    EXPECT_EQ(sim.receivedFrames(), std::vector<Bytes>{frame});
    EXPECT_EQ(sim.discardedBytes(), garbage.size());
    // A second reply to the same frame would turn up here.
    EXPECT_TRUE(client.readOnce(milliseconds{100}).empty());
}

TEST(SimTransport, GarbageIsCountedByTheTimeTheFrameAfterItIsRecorded) {
    Simulator sim;
    sim.node(1);
    // The reply is held back, so the frame is recorded long before its reply has gone out.
    Fault held;
    // Ten minutes is far beyond the 2000 ms wait below, so the count is certain to be read before
    // any reply.
    held.firstByteDelay = milliseconds{600000};
    sim.addFault({Family::Node, {}, {}}, held);
    Stream client = Stream::connectTcp(sim.listenTcp());
    const Bytes garbage{0xAA, 0xBB, 0xCC};
    ASSERT_TRUE(client.write(concat({garbage, nodeRequest(0, 1, kNodeRead, 1)})));
    ASSERT_TRUE(sim.waitForFrames(1, milliseconds{2000}));
    EXPECT_EQ(sim.discardedBytes(), garbage.size());
}

TEST(SimTransport, RecordsFramesInOrderAndClearsThem) {
    Simulator sim;
    Stream client = Stream::connectTcp(sim.listenTcp());
    const Bytes first = nodeRequest(1, 1, kNodeRead, 1);
    const Bytes second = gcuRequest(2, 0x0203, kGcuSet, 7, {1, 2, 3}, true);
    // Both frames go out in one write, so the receiver has to find the boundary itself. No
    // terminal was made: frames are recorded whether or not one exists to answer.
    ASSERT_TRUE(client.write(concat({first, second})));
    ASSERT_TRUE(sim.waitForFrames(2, milliseconds{2000}));
    EXPECT_EQ(sim.receivedFrames(), (std::vector<Bytes>{first, second}));
    const auto requests = sim.receivedRequests();
    EXPECT_EQ(requests[1].family, Family::Gcu);
    EXPECT_EQ(requests[1].address, 0x0203);
    EXPECT_EQ(requests[1].command, 7);
    EXPECT_EQ(requests[1].payload, (Bytes{1, 2, 3}));
    sim.clearReceived();
    EXPECT_TRUE(sim.receivedFrames().empty());
    // The two frames recorded earlier would satisfy this wait if clearing did not also reset what
    // it counts.
    EXPECT_FALSE(sim.waitForFrames(1, milliseconds{50}));
}

TEST(SimTransport, PseudoTerminalAnswersAndSurvivesHostsReopeningIt) {
    Simulator sim;
    sim.node(1);
    const std::string path = sim.openPty();
    ASSERT_FALSE(path.empty());
    for (int round = 0; round < 2; ++round) {
        // The stream lives for one round only, so the second round opens the same path again. On
        // Linux the simulator's side can see a read error once the last host has closed, and it
        // must keep serving after that.
        Stream host = Stream::openTerminal(path);
        ASSERT_TRUE(host.valid());
        const Bytes frame =
            nodeRequest(static_cast<std::uint8_t>(round), 1, kNodeWrite, 0x21, Bytes(267, 0x03));
        ASSERT_TRUE(host.write(frame));
        EXPECT_TRUE(answersRequest(host.readReply(), frame));
    }
    EXPECT_EQ(sim.receivedFrames().size(), 2u);
}

TEST(SimTransport, DroppingNewConnectionsClosesThemAtOnce) {
    Simulator sim;
    sim.node(1);
    const std::uint16_t port = sim.listenTcp();
    sim.setDropNewConnections(true);
    // The system completes the connection before the simulator gets to close it, so connecting
    // succeeds and the drop shows only as end of file.
    Stream dropped = Stream::connectTcp(port);
    ASSERT_TRUE(dropped.valid());
    bool eof = false;
    dropped.readOnce(milliseconds{2000}, &eof);
    EXPECT_TRUE(eof);
    sim.setDropNewConnections(false);
    Stream served = Stream::connectTcp(port);
    ASSERT_TRUE(served.write(nodeRequest(0, 1, kNodeRead, 1)));
    EXPECT_GE(served.readReply().size(), 13u);
}

TEST(SimTransport, StopClosesConnectionsAndCanServeAgain) {
    Simulator sim;
    sim.node(1);
    const std::uint16_t port = sim.listenTcp();
    Stream client = Stream::connectTcp(port);
    const std::string path = sim.openPty();
    // A full exchange proves that the connection has been accepted, so the stop has a live one to
    // close.
    ASSERT_TRUE(client.write(nodeRequest(0, 1, kNodeRead, 1)));
    ASSERT_GE(client.readReply().size(), 13u);
    sim.stop();
    bool eof = false;
    client.readOnce(milliseconds{2000}, &eof);
    EXPECT_TRUE(eof);
    EXPECT_FALSE(Stream::connectTcp(port).valid());
    // The new port may differ from the old one. Node 1 is not made again, so its answer also shows
    // that terminals outlast a stop.
    const std::uint16_t again = sim.listenTcp();
    ASSERT_NE(again, 0);
    Stream next = Stream::connectTcp(again);
    ASSERT_TRUE(next.write(nodeRequest(0, 1, kNodeRead, 1)));
    EXPECT_GE(next.readReply().size(), 13u);
}

// CPU time used by every thread of this process.
milliseconds processCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Seconds and nanoseconds are both brought to milliseconds: 1 s and 250000000 ns give 1250.
    return milliseconds{now.tv_sec * 1000 + now.tv_nsec / 1000000};
}

TEST(SimTransport, AConnectionWaitingForADescriptorIsServedOnceOneIsFree) {
    Simulator sim;
    sim.node(1);
    const std::uint16_t port = sim.listenTcp();
    ASSERT_NE(port, 0);
    // The client's socket must exist before the limit is lowered, because making it takes a
    // descriptor too.
    Stream client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(client.valid());
    // With the limit at the lowest free descriptor number no descriptor can be made, so the
    // simulator cannot accept the connection while the limit stands.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit lowered = original;
    // The limit is one more than the highest number allowed. If 9 is the lowest free number, a
    // limit of 9 allows 0 to 8, all of them in use.
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const sockaddr_in peer = test::loopbackAddress(port);
    // The system can complete the connection from the listen queue without an accept. The result
    // is only stored here, because an assertion failing now would leave the test with the limit
    // still lowered.
    const int connected =
        ::connect(client.fd(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    const milliseconds cpuBefore = processCpuTime();
    std::this_thread::sleep_for(milliseconds{500});
    const milliseconds cpuUsed = processCpuTime() - cpuBefore;
    // Restored before the checks that follow, so that their failure cannot starve later tests of
    // descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    ASSERT_EQ(connected, 0);
    // Waiting for a descriptor blocks; a loop retrying at once would use the whole pause.
    EXPECT_LT(cpuUsed, milliseconds{250});
    const Bytes frame = nodeRequest(0, 1, kNodeRead, 1);
    // The same connection is used without reconnecting, so an answer means it was kept waiting and
    // not lost.
    ASSERT_TRUE(client.write(frame));
    EXPECT_TRUE(answersRequest(client.readReply(), frame));
}

TEST(SimTransport, RefusesAnAddressThatIsNotIpv4) {
    Simulator sim;
    // Port 0 is the sign of failure, as no listening endpoint has that number.
    EXPECT_EQ(sim.listenTcp("not-an-address"), 0);
}

}  // namespace
}  // namespace cynor::sim
