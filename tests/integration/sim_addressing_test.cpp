// Strict addressing, over loopback TCP and pseudo-terminals: a request reaches only the terminal
// of its own family and address, a request for an address with no terminal is recorded and
// gets no reply, and a polling frame is answered only by a terminal of the family the endpoint
// reads polling frames as.
//
// Silence is shown without a time limit: after the request under test the host sends a probe
// that a terminal answers, and the first reply to arrive must be the probe's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator.h"
#include "support/faults.h"
#include "support/frame_bytes.h"
#include "support/streams.h"

namespace cynor::sim {
namespace {

using test::answersRequest;
using test::Bytes;
using test::gcuRequest;
using test::nodeRequest;
using test::Stream;

enum class Way { Tcp, Pty };

const char* wayName(Way way) { return way == Way::Tcp ? "tcp" : "pty"; }

// The terminals of every case: node 1 and GCU unit 1 share a number, node 5 has no GCU twin,
// GCU unit 7 no node twin, unit 0x0203 is above 255; nothing answers 9 or 0x0204.
void makeTerminals(Simulator& sim) {
    sim.node(1);
    sim.node(5);
    sim.gcu(1);
    sim.gcu(7);
    sim.gcu(0x0203);
}

// A host's end of a new endpoint of the simulator.
Stream openEndpoint(Simulator& sim, Way way, Family polling) {
    if (way == Way::Tcp) return Stream::connectTcp(sim.listenTcp("127.0.0.1", 0, polling));
    return Stream::openTerminal(sim.openPty(polling));
}

// Cuts the replies that arrive on a stream one by one. Every reply here is in the short form:
// its data count in byte 9, 13 bytes around the data.
class Replies {
public:
    explicit Replies(Stream& stream) : stream_(stream) {}

    // The next reply; empty when the stream brings none.
    Bytes next() {
        constexpr std::size_t kCountOffset = 9;
        constexpr std::size_t kFraming = 13;
        while (pending_.size() <= kCountOffset ||
               pending_.size() < pending_[kCountOffset] + kFraming) {
            const Bytes more = stream_.readOnce(test::kStreamWait);
            if (more.empty()) return {};
            pending_.insert(pending_.end(), more.begin(), more.end());
        }
        const auto end = pending_.begin() + pending_[kCountOffset] + kFraming;
        Bytes reply(pending_.begin(), end);
        pending_.erase(pending_.begin(), end);
        return reply;
    }

private:
    Stream& stream_;
    Bytes pending_;
};

constexpr std::uint8_t kSequence = 0x10;
constexpr std::uint8_t kProbeSequence = 0xEE;
constexpr std::uint8_t kEcho = NodeTerminal::kEchoCommand;
// Node 1 answers it on every endpoint with 14 bytes: the echo of the command byte.
const Bytes kProbe = nodeRequest(kProbeSequence, 1, kNodeRead, kEcho);

struct Case {
    const char* name;
    Family polling;  // the family the endpoint reads polling frames as
    Bytes request;
    Family recordedAs;
    std::size_t replySize;  // 0: no reply
};

// Reply sizes: a node echo of the command byte alone 14, a GCU echo of nothing 13, a node
// polling reply with its empty log (8 data bytes) 21, a GCU polling reply with no event 14, a
// dump's end block 16.
const Case kCases[] = {
    {"node read, node terminal", Family::Node, nodeRequest(kSequence, 5, kNodeRead, kEcho),
     Family::Node, 14},
    {"node read, only a GCU terminal of that number", Family::Node,
     nodeRequest(kSequence, 7, kNodeRead, kEcho), Family::Node, 0},
    {"node write, no terminal", Family::Node, nodeRequest(kSequence, 9, kNodeWrite, kEcho, {1}),
     Family::Node, 0},
    {"node restart, no terminal", Family::Node, nodeRequest(kSequence, 9, kNodeRestart, 0),
     Family::Node, 0},
    {"GCU set, GCU terminal", Family::Node, gcuRequest(kSequence, 7, kGcuSet, kEcho, {}, true),
     Family::Gcu, 13},
    {"GCU set, only a node terminal of that number", Family::Node,
     gcuRequest(kSequence, 5, kGcuSet, kEcho, {}, true), Family::Gcu, 0},
    {"GCU dump, unit above 255", Family::Node,
     gcuRequest(kSequence, 0x0203, kGcuDump, 0, {0x02}, true), Family::Gcu, 16},
    {"GCU dump, no terminal", Family::Node,
     gcuRequest(kSequence, 0x0204, kGcuDump, 0, {0x02}, true), Family::Gcu, 0},
    {"node polling endpoint, node terminal", Family::Node,
     nodeRequest(kSequence, 5, kNodePolling, 1), Family::Node, 21},
    {"node polling endpoint, both terminals: the node answers", Family::Node,
     gcuRequest(kSequence, 1, kGcuPolling, 1, {}, true), Family::Node, 21},
    {"node polling endpoint, only a GCU terminal", Family::Node,
     gcuRequest(kSequence, 7, kGcuPolling, 1, {}, true), Family::Node, 0},
    {"node polling endpoint, no terminal", Family::Node, nodeRequest(kSequence, 9, kNodePolling, 1),
     Family::Node, 0},
    {"node polling endpoint, unit above 255", Family::Node,
     gcuRequest(kSequence, 0x0203, kGcuPolling, 1, {}, true), Family::Gcu, 14},
    {"node polling endpoint, unit above 255 without terminal", Family::Node,
     gcuRequest(kSequence, 0x0204, kGcuPolling, 1, {}, true), Family::Gcu, 0},
    {"GCU polling endpoint, GCU terminal", Family::Gcu,
     gcuRequest(kSequence, 7, kGcuPolling, 1, {}, true), Family::Gcu, 14},
    {"GCU polling endpoint, both terminals: the GCU answers", Family::Gcu,
     nodeRequest(kSequence, 1, kNodePolling, 1), Family::Gcu, 14},
    {"GCU polling endpoint, only a node terminal", Family::Gcu,
     nodeRequest(kSequence, 5, kNodePolling, 1), Family::Gcu, 0},
    {"GCU polling endpoint, node read still reaches the node", Family::Gcu,
     nodeRequest(kSequence, 5, kNodeRead, kEcho), Family::Node, 14},
};

class SimAddressing : public testing::TestWithParam<Way> {};

TEST_P(SimAddressing, ARequestReachesOnlyItsOwnTerminal) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Simulator sim;
        makeTerminals(sim);
        Stream host = openEndpoint(sim, GetParam(), c.polling);
        ASSERT_TRUE(host.valid());
        ASSERT_TRUE(host.write(c.request));
        ASSERT_TRUE(host.write(kProbe));
        Replies replies(host);
        const Bytes first = replies.next();
        if (c.replySize == 0) {
            EXPECT_TRUE(answersRequest(first, kProbe)) << "the first reply is the probe's";
        } else {
            EXPECT_TRUE(answersRequest(first, c.request));
            EXPECT_EQ(first.size(), c.replySize);
            EXPECT_TRUE(answersRequest(replies.next(), kProbe));
        }
        // Answered or not, the request is recorded as its family read it.
        const auto requests = sim.receivedRequests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].raw, c.request);
        EXPECT_EQ(requests[0].family, c.recordedAs);
    }
}

// A fault spoils a terminal's reply; a request that no terminal answers has none to spoil.
TEST_P(SimAddressing, FaultsApplyOnlyToRequestsATerminalAnswers) {
    Simulator sim;
    makeTerminals(sim);
    sim.addFault({Family::Node, kEcho, kNodeWrite}, test::rawFault({0xAB, 0xCD}));
    Stream host = openEndpoint(sim, GetParam(), Family::Node);
    ASSERT_TRUE(host.write(nodeRequest(kSequence, 9, kNodeWrite, kEcho)));
    ASSERT_TRUE(host.write(kProbe));
    EXPECT_TRUE(answersRequest(Replies(host).next(), kProbe));
    ASSERT_TRUE(host.write(nodeRequest(kSequence, 5, kNodeWrite, kEcho)));
    EXPECT_EQ(host.readAtLeast(2), (Bytes{0xAB, 0xCD}));
}

INSTANTIATE_TEST_SUITE_P(Ways, SimAddressing, testing::Values(Way::Tcp, Way::Pty),
                         [](const testing::TestParamInfo<Way>& info) {
                             return std::string(wayName(info.param));
                         });

// The set of terminals is what node() and gcu() made, never what traffic named.
TEST(SimTerminalSet, TerminalsAreMadeOnlyByNodeAndGcu) {
    Simulator sim;
    EXPECT_TRUE(sim.nodeNumbers().empty());
    EXPECT_TRUE(sim.gcuIds().empty());
    sim.node(1);  // answers the probe
    Stream host = Stream::connectTcp(sim.listenTcp());
    Replies replies(host);
    const Bytes read = nodeRequest(kSequence, 9, kNodeRead, kEcho);
    ASSERT_TRUE(host.write(read));
    ASSERT_TRUE(host.write(kProbe));
    EXPECT_TRUE(answersRequest(replies.next(), kProbe));
    EXPECT_EQ(sim.findNode(9), nullptr);
    EXPECT_EQ(sim.nodeNumbers(), std::vector<std::uint8_t>{1});

    // Once made, the terminal answers the same request.
    NodeTerminal& made = sim.node(9);
    EXPECT_EQ(sim.findNode(9), &made);
    EXPECT_EQ(&sim.node(9), &made) << "made once";
    ASSERT_TRUE(host.write(read));
    EXPECT_TRUE(answersRequest(replies.next(), read));

    sim.gcu(0x0300);
    sim.gcu(2);
    sim.node(3);
    EXPECT_EQ(sim.nodeNumbers(), (std::vector<std::uint8_t>{1, 3, 9}));
    EXPECT_EQ(sim.gcuIds(), (std::vector<std::uint16_t>{2, 0x0300}));
    EXPECT_EQ(sim.findGcu(1), nullptr);
    EXPECT_NE(sim.findGcu(0x0300), nullptr);
}

}  // namespace
}  // namespace cynor::sim
