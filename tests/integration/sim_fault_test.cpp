// Faults the simulator injects into its replies, observed as raw bytes on the wire.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fault_text.h"
#include "frame/crc.h"
#include "reply_builder.h"
#include "simulator.h"
#include "support/faults.h"
#include "support/frame_bytes.h"
#include "support/streams.h"
#include "support/timing.h"

namespace cynor::sim {
namespace {

using std::chrono::milliseconds;
using test::answersRequest;
using test::Bytes;
using test::Clock;
using test::gcuRequest;
using test::nodeRequest;
using test::rawFault;
using test::Stream;

// Sequence 4 to node 1, command 0x01. Most fault rules below match this request, and knownReply()
// copies its header fields.
const Bytes kNodeRequest = nodeRequest(4, 1, kNodeRead, 0x01);
const Bytes kGcuRequest = gcuRequest(4, 1, kGcuSet, 0x04, {0x10, 0x20}, true);

// A well-formed reply to kNodeRequest with a known data area; faults that spoil bytes are
// combined with it as a raw reply so that the spoiled bytes are known exactly.
Bytes knownReply(std::size_t dataSize = 4) {
    // The header fields come out of the request frame itself: byte 1 is the sequence, byte 2 the
    // node address and byte 6 the frame type. If kNodeRequest changes, the known reply follows it.
    Request request;
    request.sequence = kNodeRequest[1];
    request.address = kNodeRequest[2];
    request.frameType = kNodeRequest[6];
    Reply reply;
    // The data bytes count up from 0, so the default size gives 00 01 02 03. With the 13 bytes
    // around the data, that makes a 17-byte reply.
    for (std::size_t i = 0; i < dataSize; ++i) reply.data.push_back(static_cast<std::uint8_t>(i));
    return buildReply(request, reply);
}

// googletest builds a new fixture for each test, so fault rules and recorded frames do not carry
// over from one test to the next.
class SimFault : public testing::Test {
protected:
    // The terminals must exist before a request is sent: a request that no terminal answers has no
    // reply for a fault to change.
    void SetUp() override {
        // The terminals kNodeRequest and kGcuRequest address.
        sim_.node(1);
        sim_.gcu(1);
        port_ = sim_.listenTcp();
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to
        // connect to port 0.
        ASSERT_NE(port_, 0);
    }

    Stream connect() { return Stream::connectTcp(port_); }

    // Sends the request on a new connection and collects the reply bytes.
    Bytes exchange(const Bytes& request, std::size_t expected) {
        // Each call uses its own connection, so bytes left over from an earlier exchange cannot
        // mix with this reply. The write is checked with EXPECT because ASSERT macros need a
        // function that returns void.
        Stream client = connect();
        EXPECT_TRUE(client.write(request));
        return client.readAtLeast(expected, milliseconds{1000});
    }

    Simulator sim_;
    std::uint16_t port_ = 0;
};

TEST_F(SimFault, PiecesArriveAsSeparateReadsWithTheDelayBetweenThem) {
    // 17 data bytes and 13 around them give a 30-byte reply to cut into three pieces.
    const Bytes whole = knownReply(17);
    Fault fault = rawFault(whole);
    fault.pieces = 3;
    fault.pieceDelay = milliseconds{80};
    sim_.addFault({Family::Node, 0x01, std::nullopt}, fault);
    Stream client = connect();
    ASSERT_TRUE(client.write(kNodeRequest));
    std::vector<Bytes> pieces;
    std::vector<Clock::time_point> arrivals;
    std::size_t received = 0;
    // TCP keeps no message boundaries. Only the pause between the pieces lets each one show up as
    // a read of its own, so every read is stored with its arrival time. An empty read fails the
    // test and thereby ends the loop.
    while (received < whole.size()) {
        Bytes piece = client.readOnce(milliseconds{2000});
        ASSERT_FALSE(piece.empty());
        arrivals.push_back(Clock::now());
        received += piece.size();
        pieces.push_back(std::move(piece));
    }
    ASSERT_EQ(pieces.size(), 3u);
    Bytes joined;
    for (const Bytes& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    EXPECT_EQ(joined, whole);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        // The limit is 20 ms below the 80 ms pause, because a piece that the client notices late
        // shortens the measured gap to the next one.
        EXPECT_GE(arrivals[i] - arrivals[i - 1], milliseconds{60});
    }
}

TEST_F(SimFault, FirstByteDelayHoldsTheWholeReply) {
    Fault fault;
    fault.firstByteDelay = milliseconds{150};
    // Empty command and frame type match any value, so this rule covers every request to a node.
    sim_.addFault({Family::Node, {}, {}}, fault);
    Stream client = connect();
    // The clock is read before the write, so the measured span includes the whole delay. Reading
    // it afterwards could miss part of it.
    const auto sent = Clock::now();
    ASSERT_TRUE(client.write(kNodeRequest));
    const Bytes reply = client.readReply();
    EXPECT_GE(Clock::now() - sent, milliseconds{140});
    EXPECT_TRUE(answersRequest(reply, kNodeRequest));
}

// One kind of damage, described twice: spoil switches it on in the fault, and expected applies the
// same damage by hand to an unspoiled reply. Lambdas without captures convert to these function
// pointers.
struct ByteFaultCase {
    const char* name;
    void (*spoil)(Fault&);
    Bytes (*expected)(Bytes plain);
};

TEST_F(SimFault, SpoilsTheReplyBytesAsAsked) {
    const ByteFaultCase cases[] = {
        {"wrong crc", [](Fault& f) { f.wrongCrc = true; },
         [](Bytes b) {
             // A reply ends with two CRC bytes and the end byte, so size - 3 is the first CRC
             // byte: index 14 of the 17. The fault inverts that byte and leaves the second one
             // alone.
             b[b.size() - 3] ^= 0xFF;
             return b;
         }},
        {"no end byte", [](Fault& f) { f.dropEndByte = true; },
         [](Bytes b) {
             b.pop_back();
             return b;
         }},
        {"truncated", [](Fault& f) { f.truncateTo = 5; },
         [](Bytes b) {
             b.resize(5);
             return b;
         }},
        {"stray bytes",
         [](Fault& f) {
             // 0x19 is also the byte a frame begins with, so the second stray byte looks like the
             // start of a frame.
             f.strayBefore = {0xEE, 0x19};
         },
         [](Bytes b) {
             b.insert(b.begin(), {0xEE, 0x19});
             return b;
         }},
        {"no end byte and stray bytes",
         [](Fault& f) {
             f.dropEndByte = true;
             f.strayBefore = {0x00};
         },
         [](Bytes b) {
             // One byte goes at the end and one is added in front, so the length stays 17 and only
             // the content shows the damage.
             b.pop_back();
             b.insert(b.begin(), 0x00);
             return b;
         }},
    };
    for (const ByteFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first matching rule with times left wins. Without this call the first case's rule
        // would go on answering for the later ones.
        sim_.clearFaults();
        Fault fault = rawFault(knownReply());
        c.spoil(fault);
        sim_.addFault({Family::Node, 0x01, kNodeRead}, fault);
        const Bytes expected = c.expected(knownReply());
        EXPECT_EQ(exchange(kNodeRequest, expected.size()), expected);
    }
}

TEST_F(SimFault, StatusOverrideKeepsTheReplyWellFormed) {
    for (std::uint8_t status : {1, 2, 3, 4, 0x55}) {
        sim_.clearFaults();
        Fault fault;
        fault.status = status;
        sim_.addFault({Family::Node, {}, {}}, fault);
        Stream client = connect();
        ASSERT_TRUE(client.write(kNodeRequest));
        const Bytes reply = client.readReply();
        EXPECT_TRUE(answersRequest(reply, kNodeRequest));
        // 13 bytes is a reply without data. The check also keeps the index 7 below within the
        // reply.
        ASSERT_GE(reply.size(), 13u);
        EXPECT_EQ(reply[7], status);
    }
}

TEST_F(SimFault, GcuStatusOneCarriesTheGivenErrorDetail) {
    Fault fault;
    fault.status = 1;
    fault.errorDetail = 0xBEEF;
    sim_.addFault({Family::Gcu, 0x04, {}}, fault);
    // 13 bytes around the data plus the two bytes of the error detail make 15.
    const Bytes reply = exchange(kGcuRequest, 15);
    ASSERT_EQ(reply.size(), 15u);
    EXPECT_EQ(reply[7], 1);
    EXPECT_EQ(reply[9], 2);
    // The detail travels low byte first: 0xBEEF arrives as EF in byte 10 and BE in byte 11.
    EXPECT_EQ(reply[10], 0xEF);
    EXPECT_EQ(reply[11], 0xBE);
    EXPECT_TRUE(frame::frameCrcMatches(reply));
}

TEST_F(SimFault, SilenceAnswersNothingAndTheConnectionStaysUsable) {
    Fault fault;
    fault.silent = true;
    fault.times = 1;
    sim_.addFault({Family::Node, {}, {}}, fault);
    Stream client = connect();
    ASSERT_TRUE(client.write(kNodeRequest));
    // Starts as true so that the later check proves the read cleared it. An empty read alone could
    // mean either a timeout or a closed connection.
    bool eof = true;
    EXPECT_TRUE(client.readOnce(milliseconds{300}, &eof).empty());
    EXPECT_FALSE(eof);
    ASSERT_TRUE(client.write(kNodeRequest));
    EXPECT_TRUE(answersRequest(client.readReply(), kNodeRequest));
}

TEST_F(SimFault, CloseEndsTheTcpConnection) {
    Fault fault;
    fault.closeConnection = true;
    sim_.addFault({Family::Gcu, std::nullopt, kGcuSet}, fault);
    Stream client = connect();
    ASSERT_TRUE(client.write(kGcuRequest));
    // Starts as false, the opposite of the silence test, so true can only come from the read
    // seeing the end of the connection.
    bool eof = false;
    EXPECT_TRUE(client.readOnce(milliseconds{2000}, &eof).empty());
    EXPECT_TRUE(eof);
    // The request is recorded even though its only answer was the closing of the connection.
    EXPECT_EQ(sim_.receivedFrames().size(), 1u);
}

TEST(SimFaultPty, CloseOnAPseudoTerminalIsSilence) {
    Simulator sim;
    sim.node(1);
    const std::string path = sim.openPty();
    Fault fault;
    fault.closeConnection = true;
    // Only the first request meets the fault. The second shows that the same open terminal still
    // gets normal replies.
    fault.times = 1;
    sim.addFault({Family::Node, {}, {}}, fault);
    Stream host = Stream::openTerminal(path);
    ASSERT_TRUE(host.write(kNodeRequest));
    EXPECT_TRUE(host.readOnce(milliseconds{300}).empty());
    ASSERT_TRUE(host.write(kNodeRequest));
    EXPECT_TRUE(answersRequest(host.readReply(), kNodeRequest));
}

TEST_F(SimFault, MatchesFamilyCommandAndTypeAndCountsItsTimes) {
    const Bytes marker{0xEE, 0xEE, 0xEE};
    Fault fault = rawFault(marker);
    fault.times = 2;
    sim_.addFault({Family::Node, 0x01, kNodeRead}, fault);
    Stream client = connect();
    // The next two requests go to the same node as kNodeRequest, one with another command and one
    // with another frame type, so each misses the rule on one field.
    const Bytes otherCommand = nodeRequest(0, 1, kNodeRead, 0x02);
    const Bytes otherType = nodeRequest(0, 1, kNodePolling, 0x01);
    const struct {
        const Bytes& request;
        // The three requests that do not match come first. If they used up the rule's two times,
        // the first kNodeRequest would get a normal reply and fail its step. The last kNodeRequest
        // finds no times left.
        bool spoiled;
    } steps[] = {{otherCommand, false}, {otherType, false},   {kGcuRequest, false},
                 {kNodeRequest, true},  {kNodeRequest, true}, {kNodeRequest, false}};
    for (const auto& step : steps) {
        ASSERT_TRUE(client.write(step.request));
        if (step.spoiled) {
            EXPECT_EQ(client.readAtLeast(marker.size()), marker);
        } else {
            EXPECT_TRUE(answersRequest(client.readReply(), step.request));
        }
    }
}

TEST_F(SimFault, TheFirstMatchingFaultWithTimesLeftApplies) {
    Fault first = rawFault({0xA1});
    first.times = 1;
    sim_.addFault({Family::Node, {}, {}}, first);
    sim_.addFault({Family::Node, {}, {}}, rawFault({0xB2}));
    Stream client = connect();
    // The first rule is spent after one reply, A1. The second has no limit set and gives B2 for
    // both remaining requests.
    for (std::uint8_t expected : {0xA1, 0xB2, 0xB2}) {
        ASSERT_TRUE(client.write(kNodeRequest));
        EXPECT_EQ(client.readAtLeast(1), Bytes{expected});
    }
}

TEST(SimFaultStop, StopInterruptsAReplyThatIsStillDelayed) {
    Simulator sim;
    Fault fault;
    fault.firstByteDelay = milliseconds{600000};
    sim.addFault({Family::Node, {}, {}}, fault);
    Stream client = Stream::connectTcp(sim.listenTcp());
    ASSERT_TRUE(client.write(kNodeRequest));
    ASSERT_TRUE(sim.waitForFrames(1, milliseconds{2000}));
    sim.stop();  // would hang for ten minutes if the pause ignored the stop
    bool eof = false;
    client.readOnce(milliseconds{2000}, &eof);
    EXPECT_TRUE(eof);
}

TEST(SimFaultText, ParsesEverySetting) {
    std::string error;
    const auto rule = parseFaultText(
        "family=gcu,command=0x12,type=2,status=1,detail=4660,wrong-crc,no-end,truncate=9,"
        "stray=aa:BB,silent,close,first-delay=15,pieces=3,piece-delay=60,times=2,raw=190203",
        error);
    ASSERT_TRUE(rule) << error;
    EXPECT_EQ(rule->match.family, Family::Gcu);
    EXPECT_EQ(rule->match.command, 0x12);
    EXPECT_EQ(rule->match.frameType, 2);
    EXPECT_EQ(rule->fault.status, 1);
    // Numbers may be decimal or hexadecimal: detail=4660 is 0x1234, and command above is given as
    // 0x12.
    EXPECT_EQ(rule->fault.errorDetail, 0x1234);
    EXPECT_TRUE(rule->fault.wrongCrc);
    EXPECT_TRUE(rule->fault.dropEndByte);
    EXPECT_EQ(rule->fault.truncateTo, 9u);
    // Hex digits may be upper or lower case, with colons between bytes as here or without them as
    // in raw.
    EXPECT_EQ(rule->fault.strayBefore, (Bytes{0xAA, 0xBB}));
    EXPECT_TRUE(rule->fault.silent);
    EXPECT_TRUE(rule->fault.closeConnection);
    EXPECT_EQ(rule->fault.firstByteDelay, milliseconds{15});
    EXPECT_EQ(rule->fault.pieces, 3);
    EXPECT_EQ(rule->fault.pieceDelay, milliseconds{60});
    EXPECT_EQ(rule->fault.times, 2);
    EXPECT_EQ(rule->fault.rawReply, (Bytes{0x19, 0x02, 0x03}));
}

TEST(SimFaultText, DefaultsToEveryNodeReply) {
    std::string error;
    const auto rule = parseFaultText("pieces=2", error);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->match.family, Family::Node);
    EXPECT_FALSE(rule->match.command);
    EXPECT_FALSE(rule->match.frameType);
    // Without a times setting the value is -1, which sets no limit on how often the rule applies.
    EXPECT_EQ(rule->fault.times, -1);
}

TEST(SimFaultText, RefusesMalformedSettings) {
    // Among the refused forms are a number too big for one byte (256), an odd count of hex digits
    // (ABC), zero pieces, a negative delay and a value given to a plain switch (silent=1).
    for (const char* text : {"family=other", "command=256", "status=x", "stray=ABC", "pieces=0",
                             "bogus=1", "silent=1", "first-delay=-5", "raw=zz"}) {
        std::string error;
        EXPECT_FALSE(parseFaultText(text, error)) << text;
        // A refusal must also leave a message in error, so that the caller has something to show.
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
}  // namespace cynor::sim
