// The node-addressed engine through its exports, against the simulator over loopback TCP and a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "cynor.h"
#include "frame/crc.h"
#include "support/faults.h"
#include "support/frame_bytes.h"
#include "support/session.h"
#include "support/timing.h"

namespace cynor::test {
namespace {

using sim::Family;
using sim::Fault;
using namespace std::chrono_literals;

// The simulator's echo command: its reply carries the command byte and the payload.
constexpr std::uint8_t kCommand = sim::NodeTerminal::kEchoCommand;
// The node the calls address: not the sessions' kNode, so that a frame shows which it carries.
// Every session here makes its terminal.
constexpr int kAddressedNode = 5;
// Payloads count up from here.
constexpr std::uint8_t kPayloadStart = 0x30;

// The reply the simulated node terminal sends to a frame without payload: status 0 and the
// command byte echoed as the whole data area.
constexpr std::size_t kEchoReplySize = 14;

// Sends a read without data to kAddressedNode. On entry *replyLength is the capacity of reply, and
// 0 or less selects the engine's default of 276, so such callers pass 277 bytes to leave room for
// the NUL after the data.
int readCommand(int handle, unsigned char* reply, int* replyLength, unsigned timeoutMs = kTimeoutMs,
                std::uint8_t command = kCommand) {
    return qelHWReadCommand(handle, kAddressedNode, command, nullptr, 0, reply, replyLength,
                            timeoutMs);
}

// ---- Both transports ---------------------------------------------------------------------

class NodeEngineOverTransport : public SessionOverTransport<Family::Node> {
protected:
    void SetUp() override {
        // The base comes first, so that the session and its simulator are there when the second
        // node is added.
        SessionOverTransport::SetUp();
        sim().node(kAddressedNode);
    }
};

TEST_P(NodeEngineOverTransport, ReadSendsFrameAndReturnsReply) {
    std::array<unsigned char, 277> reply{};
    int length = 0;
    // Only the low 8 bits of node and command count; data is ignored by a read.
    const unsigned char ignored[] = {1, 2, 3};
    // 0x105 must go out as node 5, and 0x300 + kCommand as kCommand. The three ignored bytes would
    // make the frame longer than the 13 bytes expected below.
    ASSERT_EQ(qelHWReadCommand(handle(), 0x100 + kAddressedNode, 0x300 + kCommand, ignored, 3,
                               reply.data(), &length, kTimeoutMs),
              0);
    const Bytes frame = lastFrame();
    ASSERT_EQ(frame.size(), 13u);
    EXPECT_EQ(frame,
              withSequence(nodeRequest(0, kAddressedNode, sim::kNodeRead, kCommand), frame[1]));

    // The layout of the 14 bytes: status at 7, data length at 9, data from 10, then two CRC bytes
    // and the end byte at 13. The command byte is the only data, so the length byte is 1.
    ASSERT_EQ(length, static_cast<int>(kEchoReplySize));
    EXPECT_EQ(reply[7], 0);
    EXPECT_EQ(reply[9], 1);
    EXPECT_EQ(reply[10], kCommand);
    EXPECT_EQ(reply[13], 0x03);
    // The CRC is checked over exactly the reported length, so a length off by one would fail here
    // even if the bytes in the buffer were right.
    EXPECT_TRUE(cynor::frame::frameCrcMatches(Bytes(reply.begin(), reply.begin() + length)));
}

TEST_P(NodeEngineOverTransport, WriteCarriesPayload) {
    const Bytes payload = counting(5, kPayloadStart);
    std::array<unsigned char, 277> reply{};
    int length = 0;
    ASSERT_EQ(qelHWWriteCommand(handle(), kAddressedNode, kCommand, payload.data(), 5, reply.data(),
                                &length, kTimeoutMs),
              0);
    const Bytes frame = lastFrame();
    EXPECT_EQ(
        frame,
        withSequence(nodeRequest(0, kAddressedNode, sim::kNodeWrite, kCommand, payload), frame[1]));
    // The echo returns the payload after the command byte: 14 + 5 = 19.
    EXPECT_EQ(length, static_cast<int>(kEchoReplySize + payload.size()));
}

TEST_P(NodeEngineOverTransport, ReplyInThreePiecesIsGathered) {
    // One piece before the first read, one for each of two further reads.
    spoilReplies(kCommand, piecesFault(3, 150ms));
    std::array<unsigned char, 277> reply{};
    // A negative length selects the default capacity, just as 0 does.
    int length = -1;
    EXPECT_EQ(readCommand(handle(), reply.data(), &length), 0);
    EXPECT_EQ(length, static_cast<int>(kEchoReplySize));
}

TEST_P(NodeEngineOverTransport, RestartSendsTypeElevenAfterLongerPause) {
    const auto start = Clock::now();
    ASSERT_EQ(qelRestart(handle(), kAddressedNode, kTimeoutMs), 0);
    // Reply pacing waits the gap before the request, not the pause after it.
    EXPECT_GE(millisecondsSince(start), leastMsUnderPacing(210, 10));
    const Bytes frame = lastFrame();
    EXPECT_EQ(frame,
              withSequence(nodeRequest(0, kAddressedNode, sim::kNodeRestart, 0x00), frame[1]));
}

TEST_P(NodeEngineOverTransport, ReadExReturnsDataArea) {
    spoilReplies(kCommand, rawFault(shortReply(sim::kNodeRead, 0, {kCommand, 1, 2, 3, 4, 5})));
    GuardedBuffer out(254);
    int outLength = -1;
    ASSERT_EQ(qelHWReadCommandEX(handle(), kAddressedNode, kCommand, nullptr, 0, out.data(),
                                 &outLength, kTimeoutMs),
              0);
    // The data area has six bytes, but the command byte at its front is dropped, so five are
    // reported. The plain read would return the whole reply, header and trailer included.
    ASSERT_EQ(outLength, 5);
    EXPECT_EQ(out.first(5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_TRUE(out.untouchedFrom(5));
}

INSTANTIATE_TEST_SUITE_P(Transports, NodeEngineOverTransport, ::testing::ValuesIn(kTransports),
                         transportTestName);

// ---- Loopback TCP ------------------------------------------------------------------------

TEST(NodeEngine, StatusBytes) {
    struct Case {
        std::uint8_t status;
        int result;
    };
    // Status 1 to 4 map to results of their own; the remaining values tried here, 5, 7 and 255,
    // pass as success.
    const Case cases[] = {{0, 0},    {1, 1001}, {2, 1006}, {3, 1007},
                          {4, 1008}, {5, 0},    {7, 0},    {255, 0}};
    Session t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    t.sim().node(kAddressedNode);
    for (const auto& c : cases) {
        t.spoilReplies(kCommand, statusFault(c.status));
        std::array<unsigned char, 277> reply{};
        int length = 0;
        EXPECT_EQ(readCommand(t.handle(), reply.data(), &length), c.result) << int(c.status);
        EXPECT_EQ(length, static_cast<int>(kEchoReplySize)) << "stored before the status check";
        EXPECT_EQ(reply[7], c.status);
    }
}

TEST(NodeEngine, MalformedReplies) {
    struct Case {
        const char* name;
        Fault fault;
        int result;
        int length;  // after the call; the caller passed 77
    };
    Bytes noEndByte = replyOfSize(20);
    // Because the CRC still matches, the reply gets past that check and fails only at the end
    // byte, with 1005.
    noEndByte.back() = 0x55;  // the CRC does not cover the end byte
    // This reply breaks two rules at once, so its result, 1003, tells which of them is tested
    // first.
    Bytes shortNoEnd = replyOfSize(12);
    shortNoEnd.back() = 0x55;
    // The cases follow the order of the checks: CRC (1006), then the minimum length of 13 (1003),
    // then the end byte (1005). The reply length is stored once the CRC matches, so 1003 and 1005
    // come with the real length while 1006 leaves the caller's 77.
    const Case cases[] = {
        {"12 bytes, CRC matches", rawFault(replyOfSize(12)), 1003, 12},
        {"length is checked before end byte", rawFault(shortNoEnd), 1003, 12},
        {"end byte missing, CRC matches", rawFault(noEndByte), 1005, 20},
        {"wrong CRC", wrongCrcFault(), 1006, 77},
        {"end byte dropped", dropEndFault(), 1006, 77},
        {"truncated", truncateFault(9), 1006, 77},
        {"two bytes", truncateFault(2), 1006, 77},
    };
    for (const auto& c : cases) {
        Session t(Transport::Tcp);
        ASSERT_TRUE(t.ready());
        t.sim().node(kAddressedNode);
        t.spoilReplies(kCommand, c.fault);
        std::array<unsigned char, 277> reply{};
        // Works both as a marker for an unwritten length and as the capacity, so it has to exceed
        // the longest reply here, 20 bytes.
        int length = 77;
        // A short time-out: the further reads of an incomplete reply wait for nothing.
        EXPECT_EQ(readCommand(t.handle(), reply.data(), &length, 50), c.result) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
    }
}

TEST(NodeEngine, PiecesBeyondTheAllowance) {
    struct Case {
        const char* name;
        bool polling;
        int pieces;
        std::chrono::milliseconds delay;
        int result;
    };
    // Pieces further apart than the gather delay arrive one per further read.
    const Case cases[] = {
        {"read: 12 pieces, 6 reads", false, 12, 250ms, 1006},
        {"polling: 8 pieces, within 10 further reads", true, 8, 60ms, 0},
        {"polling: 20 pieces, 11 reads", true, 20, 150ms, 1006},
    };
    for (const auto& c : cases) {
        Session t(Transport::Tcp);
        ASSERT_TRUE(t.ready());
        t.sim().node(kAddressedNode);
        // At one piece per read, 12 pieces of 5 bytes give 30 of the 60 bytes after 6 reads, and
        // 20 pieces of 3 bytes give 33 after 11, so the CRC cannot match. Eight pieces need at
        // most 7 of the 10 further reads.
        const Bytes whole = replyOfSize(60);
        t.spoilReplies(kCommand, piecesFault(c.pieces, c.delay, rawFault(whole)));
        std::array<unsigned char, 277> reply{};
        int length = 77;
        const int result = c.polling ? qelPollingCommand(t.handle(), kAddressedNode, kCommand,
                                                         reply.data(), &length, kTimeoutMs)
                                     : readCommand(t.handle(), reply.data(), &length);
        EXPECT_EQ(result, c.result) << c.name;
        // An incomplete reply leaves the stated length in place. The 77 is also the capacity, wide
        // enough for all 60 bytes, so only the number of reads limits these cases.
        EXPECT_EQ(length, c.result == 0 ? 60 : 77) << c.name;
    }
}

TEST(NodeEngine, CapacityBoundsTheReply) {
    struct Case {
        const char* name;
        bool polling;
        int stated;            // replyLength passed in
        std::size_t capacity;  // what the engine may fill
        std::size_t replySize;
        int result;
    };
    // The same 270-byte reply fits the default of a read, 276, but not that of a poll, 256. A
    // reply beyond the capacity is cut off, so its CRC fails and the result is 1006 rather than a
    // code for a full buffer.
    const Case cases[] = {
        {"read default 276 holds 270", false, 0, 276, 270, 0},
        {"read default 276, reply 300", false, -5, 276, 300, 1006},
        {"polling default 256, reply 270", true, 0, 256, 270, 1006},
        {"polling default 256 holds 256", true, 0, 256, 256, 0},
        {"stated 20, reply 50", false, 20, 20, 50, 1006},
    };
    for (const auto& c : cases) {
        Session t(Transport::Tcp);
        ASSERT_TRUE(t.ready());
        t.sim().node(kAddressedNode);
        t.spoilReplies(kCommand, rawFault(replyOfSize(c.replySize)));
        // One byte more than the capacity, for the NUL after the data. The check at the end of the
        // loop finds writes beyond that.
        GuardedBuffer reply(c.capacity + 1);
        int length = c.stated;
        const int result = c.polling ? qelPollingCommand(t.handle(), kAddressedNode, kCommand,
                                                         reply.data(), &length, kTimeoutMs)
                                     : readCommand(t.handle(), reply.data(), &length, 50);
        EXPECT_EQ(result, c.result) << c.name;
        // After a failure the stated value must still be there, even the negative one.
        EXPECT_EQ(length, c.result == 0 ? static_cast<int>(c.replySize) : c.stated) << c.name;
        EXPECT_TRUE(reply.untouchedFrom(c.capacity + 1)) << c.name;
    }
}

TEST(NodeEngine, TimeoutIsRaisedToTenMilliseconds) {
    Session t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    t.sim().node(kAddressedNode);
    t.spoilReplies(kCommand, silentFault());
    // Both values lie below the minimum of 10 ms: 0 must not mean an immediate return, and 9 is
    // the largest value that is raised.
    for (const unsigned timeout : {0u, 9u}) {
        std::array<unsigned char, 277> reply{};
        int length = 33;
        const auto start = Clock::now();
        EXPECT_EQ(readCommand(t.handle(), reply.data(), &length, timeout), CYNOR_E_TIMEOUT);
        // 10 + 100 ms pass before the first read, and the raised time-out adds its 10 ms, so 120
        // ms is the least a silent terminal can cost.
        EXPECT_GE(millisecondsSince(start), 10 + 100 + 10);
        // A time-out leaves the length alone here, whereas a GCU set stores the number of bytes
        // received, even 0.
        EXPECT_EQ(length, 33);
    }
}

TEST(NodeEngine, RefusedCallsSendNothingAndTakeNoSequenceNumber) {
    Session t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    t.sim().node(kAddressedNode);
    std::array<unsigned char, 277> reply{};
    int length = 0;
    ASSERT_EQ(readCommand(t.handle(), reply.data(), &length), 0);
    // The number of the one frame sent so far; the last check of this test compares against it.
    const std::uint8_t first = t.lastFrame()[1];

    const Bytes big(268, 0x11);
    // 268 bytes is one above the limit. 267 is accepted, as LargestPayloadFillsTheWorkBuffer
    // shows.
    EXPECT_EQ(qelHWWriteCommand(t.handle(), kAddressedNode, 1, big.data(), 268, reply.data(),
                                &length, kTimeoutMs),
              CYNOR_E_PAYLOAD_TOO_LONG);
    EXPECT_EQ(qelHWWriteCommand(t.handle(), kAddressedNode, 1, big.data(), -1, reply.data(),
                                &length, kTimeoutMs),
              CYNOR_E_PAYLOAD_TOO_LONG);
    // A null pointer is refused because the length is 4; with length 0 null data is fine, as in
    // readCommand.
    EXPECT_EQ(qelHWWriteCommand(t.handle(), kAddressedNode, 1, nullptr, 4, reply.data(), &length,
                                kTimeoutMs),
              CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(readCommand(t.handle(), nullptr, &length), CYNOR_E_STATUS1_OR_BAD_NAME);
    EXPECT_EQ(
        qelHWReadCommandEX(t.handle(), kAddressedNode, 1, nullptr, 0, nullptr, &length, kTimeoutMs),
        CYNOR_E_STATUS1_OR_BAD_NAME);
    // A handle that names no channel fails at the purge.
    EXPECT_EQ(
        qelHWReadCommand(1279, kAddressedNode, 1, nullptr, 0, reply.data(), &length, kTimeoutMs),
        CYNOR_E_BAD_HANDLE);
    // Restart takes no reply buffer, so the handle is the only argument that can be refused here.
    // 0 is as invalid as 1279.
    EXPECT_EQ(qelRestart(0, kAddressedNode, kTimeoutMs), CYNOR_E_BAD_HANDLE);
    EXPECT_EQ(qelPollingCommand(1279, kAddressedNode, 1, reply.data(), &length, kTimeoutMs),
              CYNOR_E_BAD_HANDLE);
    // Still only the first read, so neither the refused arguments nor the bad handles put a frame
    // on the wire.
    EXPECT_EQ(t.frames().size(), 1u);

    // GCU-addressed frames count on their own.
    vqSetGcuID(1);
    // The capacity the buffer holds, the NUL after the data allowed for.
    int gcuLength = 276;
    std::array<unsigned char, 277> gcuReply{};
    EXPECT_EQ(
        vqQEL412Set(t.handle(), 0x7E, nullptr, 0, gcuReply.data(), &gcuLength, nullptr, kTimeoutMs),
        0);

    // The earlier calls used length for their results, and the poll would read it as its capacity;
    // 0 selects the default again.
    length = 0;
    ASSERT_EQ(
        qelPollingCommand(t.handle(), kAddressedNode, kCommand, reply.data(), &length, kTimeoutMs),
        0);
    ASSERT_EQ(t.frames().size(), 3u);
    // The three frames are the read, the GCU set and this poll. The poll's number follows the
    // read's, so neither the set nor the refused calls used one up. The cast covers the wrap from
    // 255 to 0.
    EXPECT_EQ(t.lastFrame()[1], static_cast<std::uint8_t>(first + 1));
}

TEST(NodeEngine, LargestPayloadFillsTheWorkBuffer) {
    Session t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    t.sim().node(kAddressedNode);
    // Command 1 gets a fixed short reply, so the outcome does not depend on how the terminal would
    // answer so large a write.
    t.spoilReplies(1, rawFault(shortReply(sim::kNodeRead, 0, {1})));
    const Bytes payload = counting(267, kPayloadStart);
    std::array<unsigned char, 277> reply{};
    int length = 0;
    ASSERT_EQ(qelHWWriteCommand(t.handle(), kAddressedNode, 1, payload.data(), 267, reply.data(),
                                &length, kTimeoutMs),
              0);
    const Bytes frame = t.lastFrame();
    // 10 bytes up to and including the command byte, 267 of payload and 3 of trailer.
    ASSERT_EQ(frame.size(), 280u);
    // The length counts the command byte too: 267 + 1 = 268 = 0x10C, of which one byte holds 0x0C.
    // Node frames do not switch to a long form as GCU frames do.
    EXPECT_EQ(frame[8], 0x0C);  // low 8 bits of 268
    EXPECT_EQ(Bytes(frame.begin() + 10, frame.end() - 3), payload);
}

TEST(NodeEngine, ReadExEdgeCases) {
    struct Case {
        const char* name;
        Bytes reply;
        int result;
        int outLength;
        Bytes data;  // expected start of out
        std::size_t untouchedFrom;
    };
    // A length byte of 255 on a reply that carries 3 data bytes after the first: only those 3
    // are reported, never the CRC, the end byte or the engine's zeroed buffer.
    Bytes claimsMore{0x19, 0,    kAddressedNode, 0,        0,    0,    0,
                     0,    0x00, 0xFF,           kCommand, 0xD1, 0xD2, 0xD3};
    // The trailer is added after the false length byte, so the CRC covers it and matches. The
    // reply thus gets as far as the step that copies the data.
    claimsMore = withTrailer(claimsMore);
    const Bytes claimsMoreData{0xD1, 0xD2, 0xD3};
    // With a length byte of 0 or 1 nothing follows the command byte, so the call succeeds with no
    // data and the first four bytes of out are zero. Status 3 gives the same output with 1007: the
    // five bytes of 9 are not passed on.
    const Case cases[] = {
        {"length byte 0", shortReply(sim::kNodeRead, 0, {}), 0, 0, {0, 0, 0, 0}, 4},
        {"length byte 1", shortReply(sim::kNodeRead, 0, {kCommand}), 0, 0, {0, 0, 0, 0}, 4},
        {"status 3",
         shortReply(sim::kNodeRead, 3, {kCommand, 9, 9, 9, 9, 9}),
         1007,
         0,
         {0, 0, 0, 0},
         4},
        {"length byte 255, 3 data bytes", claimsMore, 0, 3, claimsMoreData, 4},
    };
    for (const auto& c : cases) {
        Session t(Transport::Tcp);
        ASSERT_TRUE(t.ready());
        t.sim().node(kAddressedNode);
        t.spoilReplies(kCommand, rawFault(c.reply));
        // The largest length byte, 255, less the command byte leaves 254 data bytes, so a buffer
        // of this size fits whatever a reply can claim.
        GuardedBuffer out(254);
        // -1 is no valid count, so the 0 expected in three of the cases must have been written by
        // the engine.
        int outLength = -1;
        EXPECT_EQ(qelHWReadCommandEX(t.handle(), kAddressedNode, kCommand, nullptr, 0, out.data(),
                                     &outLength, kTimeoutMs),
                  c.result)
            << c.name;
        EXPECT_EQ(outLength, c.outLength) << c.name;
        EXPECT_EQ(out.first(c.data.size()), c.data) << c.name;
        EXPECT_TRUE(out.untouchedFrom(c.untouchedFrom)) << c.name;
    }
}

TEST(NodeEngine, ReadExWithoutLengthPointer) {
    Session t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    t.sim().node(kAddressedNode);
    // The echo holds only the command byte, so there is no data to report; the call must still
    // succeed when it has nowhere to store the count.
    std::array<unsigned char, 254> out{};
    EXPECT_EQ(qelHWReadCommandEX(t.handle(), kAddressedNode, kCommand, nullptr, 0, out.data(),
                                 nullptr, kTimeoutMs),
              0);
}

TEST(NodeEngine, RestartAllowances) {
    struct Case {
        const char* name;
        Fault fault;
        int result;
    };
    // 13 bytes is the shortest length accepted, so this reply passes the length check and fails at
    // the end byte.
    Bytes noEndByte = replyOfSize(13);
    noEndByte.back() = 0x00;
    // A restart reads up to 30 bytes twice. At 61 bytes the last one stays unread, so the CRC is
    // taken over a cut reply and fails, while 60 bytes just fit.
    const Case cases[] = {
        {"50 bytes: 30 then 20", rawFault(replyOfSize(50)), 0},
        {"60 bytes: 30 then 30", rawFault(replyOfSize(60)), 0},
        {"61 bytes exceed both allowances", rawFault(replyOfSize(61)), 1006},
        {"status 4", statusFault(4), 1008},
        {"13 bytes without end byte", rawFault(noEndByte), 1005},
    };
    for (const auto& c : cases) {
        Session t(Transport::Tcp);
        ASSERT_TRUE(t.ready());
        t.sim().node(kAddressedNode);
        // The fault is matched by the command byte, and a restart frame carries 0x00 there.
        t.spoilReplies(0x00, c.fault);
        EXPECT_EQ(qelRestart(t.handle(), kAddressedNode, 50), c.result) << c.name;
    }
}

// Frames on the wire carry one sequence number after the other; the wrap from 255 to 0 after
// 256 frames is checked over the in-memory seam (tests/seam/sequence_wrap_test.cpp).
TEST(NodeEngine, SequenceCountsUpOnTheWire) {
    Session t(Transport::Tcp);
    ASSERT_TRUE(t.ready());
    t.sim().node(kAddressedNode);
    std::array<unsigned char, 277> reply{};
    for (int i = 0; i < 5; ++i) {
        // Set anew for each poll, since the reply length left by one would become the capacity of
        // the next.
        int length = 0;
        ASSERT_EQ(qelPollingCommand(t.handle(), kAddressedNode, kCommand, reply.data(), &length,
                                    kTimeoutMs),
                  0);
    }
    const auto frames = t.frames();
    // Checked before the sequence numbers, so that a missing or repeated frame shows up as a wrong
    // count and not as a gap in the numbering.
    ASSERT_EQ(frames.size(), 5u);
    expectSequenceCountsOn(frames);
}

}  // namespace
}  // namespace cynor::test
